#pragma once
// What the host linker needs of the RTAS process that owns it: its controls (by the library's
// 1-based numbering), touch and release, the library's idle, the sample rate and the tempo.
#include <cstdint>

namespace Sylo
{
class ILinkerProcess
{
public:
    virtual ~ILinkerProcess() = default;
    // The control that stands for a VST parameter; 0 when the parameter has none.
    virtual int32_t ControlOfParameter(int32_t parameterIndex) = 0;
    // Sets a control from a value in 0.0 .. 1.0 (the library's conversion to a control value).
    virtual void SetControlValueFromNormalized(int32_t control, double value) = 0;
    virtual int32_t TouchControl(int32_t control) = 0;
    virtual int32_t ReleaseControl(int32_t control) = 0;
    // The library's idle, which also idles an open editor.
    virtual void LibraryIdle() = 0;
    virtual int32_t GetIntegerSampleRate() = 0;
    // The session tempo in beats per minute; false when the host knows none.
    virtual bool GetTempo(double* tempo) = 0;
};
} // namespace Sylo
