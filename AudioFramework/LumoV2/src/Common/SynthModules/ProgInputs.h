#pragma once
// The program's performance inputs (module kind 47, program slot 22): smooths pitch bend,
// aftertouch, modulation wheel and a spare control once per block, offers them as control
// outputs, and writes the pitch-bend offset in semitones (ProgramHeader words 8 and 9) that every
// Keyboard of the program adds. A small event machine (touch, value, return steps from the
// kernel) drives a further bend source whose use depends on the bend mode.
//
// Outputs: 0 bend, 1 aftertouch, 2 modulation wheel, 3 spare control (all smoothed); 4 the bend
// mode's output (-2.0 = none).
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleHeader.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ModuleIo.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/SegmentGenerator.h"
#include "AudioFramework/generated/SyloModulePoolTable.h"

#include <cstdint>

namespace Sylo
{
struct ProgInputs
{
    static constexpr int kOutputCount = 5;
    static constexpr float kNoValue = -2.0f;      // output 4 when the bend mode offers nothing

    // The four controls, in the order of the outputs.
    enum Control : int
    {
        kBend = 0,
        kAftertouch = 1,
        kModWheel = 2,
        kSpare = 3,
        kControlCount = 4,
    };
    enum EventState : int32_t
    {
        kActive = 0,
        kReturning = 1,
        kWaitingForOffset = 2,
        kReleased = 3,
    };
    enum EventType : int
    {
        kEventTouch = 0,    // v zero: released; otherwise touched
        kEventValue = 1,
        kEventStep = 2,     // one step of the return segment
    };

    // Mode word (record word 4).
    static constexpr uint32_t kBendModeMask = 0x7u;
    static constexpr int kTouchModeShift = 19;
    static constexpr int kReleaseModeShift = 21;
    static constexpr uint32_t kRoundBendBit = 1u << 23;
    static constexpr int kBendRangeShift = 24;
    static constexpr uint32_t kTakeRecordValuesBit = 1u << 31;
    // Multi word 9: bit 24 enables the slot's bend, bits 25-31 its range in semitones.
    static constexpr uint32_t kSlotBendOnBit = 1u << 24;
    static constexpr int kSlotBendRangeShift = 25;

    ModuleHeader mHeader;
    float mRaw[kControlCount];
    float mSmoothed[kControlCount];
    float mEventValue;
    float mSmoothedEvent;
    float mOffset;                 // captured offset of a touch
    int32_t mEventState;
    uint8_t mFlagByte;
    uint8_t mNoteByte;             // bend mode 2's note, kept for the program's other readers
    uint8_t mSpareBytes[2];
    float mBendModeOutput;         // output 4
    RateCoefficient mSmoothing;
    SegmentGenerator mReturn;

    // Called when the program is set up. Unless keeping state, the controls start at their lowest
    // (-0.5), the bend at centre (0), the event machine released.
    void Init(KernelGlobals* globals, ProgInputsParameters* parameters, int instance);
    // The per-block step.
    void Process(const ModuleInputs& inputs, ModuleOutputs& outputs);
    // An event from the kernel.
    void Event(int type, float value);
    // A control value from the kernel (used while the record's take-values bit is clear).
    void SetRawValue(Control control, float value);
};
static_assert(sizeof(ProgInputs) <= kModulePoolRecordBytes[3], "program inputs fit their pool element");
} // namespace Sylo
