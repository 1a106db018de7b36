#pragma once
// Receives every change of a parameter with the change source that made it. Listeners run on the
// thread that made the change: the controller's thread, or for processor feedback the thread that
// delivers the processor's messages (the audio thread with a direct connection), so they only
// store values or ask for repaints.
#include "WrapperLib/src/Params/ParamIds.h"
#include "WrapperLib/src/Params/ParamValue.h"

#include <cstdint>

namespace Sylo
{
class ParameterListener
{
public:
    virtual ~ParameterListener() = default;
    virtual void OnParamChanged(ParamId id, const ParamValue& value, uint32_t source) = 0;
};
} // namespace Sylo
