#pragma once
// Module parameter ids: the numbers that a module-parameter change names and that the module's
// parameter mapper turns into words of the module's record (ModuleParameterRecords.h). One enum
// per module kind, so that the product's mapper and the module mappers agree on a name instead of
// a number, and an id of one kind cannot be sent to a module of another.
//
// The ids are not word numbers: id 5 of the filter is its cutoff, which lives in word 4
// (MultiModeFilterParameters::mCutoff). Ids that the module mappers refuse are not listed.
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleKinds.h"

#include <cstdint>

namespace Sylo
{
enum class SyloOscillatorParamId : uint32_t
{
    kPulseWidth = 3,
    kFine = 4,     // semitones; also updates the base frequency
    kSemitone = 5, // integer; also updates the base frequency
    kOctave = 6,   // integer; also updates the base frequency
    kMix = 7,
    kWaveform = 8,
    kHardSync = 9,
};

// Ids kFirstLevel .. kFirstLevel + 4: the levels of inputs 0-4.
enum class MiniMixerParamId : uint32_t
{
    kFirstLevel = 7,
};

enum class EnvelopeParamId : uint32_t
{
    kAttack = 8,
    kDecay = 9,
    kRelease = 10,
    kSustain = 11,       // dB
    kAttackCurve = 12,
    kBreakLevel = 13,
    kBreakTime = 14,
    kReleaseCurve = 16,
    kDecayCurve = 19,
};

enum class LfoParamId : uint32_t
{
    kRate = 8,           // Hz
    kWaveform = 9,       // Lfo::Waveform
    kTempoSync = 11,
    kSyncRatio = 12,     // index into the LFO sync ratios
    kFadeTime = 14,      // s
    kFreeRun = 15,
};

enum class GlobalKernelSettingsParamId : uint32_t
{
    kTransposition = 5,  // semitones
    kMasterTune = 6,     // Hz
};

enum class MultiModeFilterParamId : uint32_t
{
    kFilterSwitch = 3,   // 0 band-pass, 1 the morph
    kMorph = 4,
    kCutoff = 5,         // Hz
    kResonance = 6,
};

// Bit fields of the program header's flag word, and the glide time.
enum class ProgramHeaderParamId : uint32_t
{
    kFlagBits0To2 = 4,
    kFlagBit10 = 6,
    kFlagBits11To15 = 7,
    kGlideOn = 11,
    kGlideTime = 12,
};

// Bit fields of the program inputs' mode word, and the four controls.
enum class ProgInputsParamId : uint32_t
{
    kBendMode = 5,
    kModeBits3To10 = 6,
    kNoteOffset = 7,
    kBendRange = 8,
    kBendRounding = 9,
    kTouchMode = 10,
    kReleaseMode = 11,
    kTakeRecordValues = 12,
    kModWheel = 13,
    kAftertouch = 14,
    kPitchBend = 15,
    kSpareControl = 16,
};

// Bit fields of the arpeggiator's flag word, and its two rates.
enum class ArpeggioParamId : uint32_t
{
    kOn = 7,
    kHold = 8,
    kMode = 9,
    kOctaves = 10,
    kSyncedRate = 12,    // index into the arpeggiator sync rates
    kSync = 13,
    kFreeRate = 14,
};

enum class SynthOutputParamId : uint32_t
{
    kOutputGain = 3,     // linear
    kLimiter = 4,
    kClip = 5,
    kLimiterVariant = 6,
};

enum class DistortionParamId : uint32_t
{
    kDryWet = 3,
    kOutputGain = 4,     // dB
    kDamping = 5,
    kDrive = 6,
    kMode = 7,
};

enum class ChorusParamId : uint32_t
{
    kDryWet = 7,
    kRate = 9,
    kDepth = 10,
    kShape = 11,
    kSpread = 12,
    kBaseDelay = 13,
    kFeedback = 14,
    kTempoSync = 15,
    kSyncFactor = 16,    // index into the chorus sync table
};

enum class DelayParamId : uint32_t
{
    kDryWet = 7,
    kTimeLeft = 9,       // ms
    kTimeRight = 10,     // ms
    kFeedbackLeft = 11,
    kFeedbackRight = 12,
    kDamping = 16,
    kLink = 18,
    kTempoSync = 19,
    kPingPong = 20,
    kSyncFactorLeft = 21, // index into the delay sync table
    kSyncFactorRight = 22,
};

// kFirstOutputOn + o switches output o (0-15).
enum class KbdFollowTransformerParamId : uint32_t
{
    kOn = 3,
    kFirstOutputOn = 2052,
};

// kFirstValue + 16 b + r is row r of board b; kFirstBoardOn + b and kFirstRowOn + r the switches.
enum class VoiceModulatorParamId : uint32_t
{
    kFirstValue = 3,
    kFirstBoardOn = 131,
    kFirstRowOn = 139,
    kPlayingMode = 155,
    kOn = 156,
};

// Each program slot s has fourteen ids from 4 + 14 s; these are the offsets within them.
enum class MultiParamId : uint32_t
{
    kVoiceCount = 3,
    kPlayMode = 10,
    kVoiceCountOverride = 11,
    kBendOn = 12,
    kBendRange = 13,
};

// kFirstValue + i is value i (0-63).
enum class TuningParamId : uint32_t
{
    kFirstValue = 3,
};

constexpr uint32_t kMultiFirstProgramSlotId = 4;
constexpr uint32_t kMultiIdsPerProgramSlot = 14;

// The module kind whose ids an enum holds: a module address built for one kind takes only that
// kind's ids.
template <typename Id>
struct ModuleKindOfParamIds;
#define SYLO_PARAM_IDS_OF(Id, Kind)                                                                          \
    template <>                                                                                              \
    struct ModuleKindOfParamIds<Id>                                                                          \
    {                                                                                                        \
        static constexpr ModuleKind kKind = ModuleKind::Kind;                                                \
    };
SYLO_PARAM_IDS_OF(SyloOscillatorParamId, kSyloOscillator)
SYLO_PARAM_IDS_OF(MiniMixerParamId, kMiniMixer)
SYLO_PARAM_IDS_OF(EnvelopeParamId, kEnvelope)
SYLO_PARAM_IDS_OF(LfoParamId, kLfo)
SYLO_PARAM_IDS_OF(GlobalKernelSettingsParamId, kGlobalKernelSettings)
SYLO_PARAM_IDS_OF(MultiModeFilterParamId, kMultiModeFilter)
SYLO_PARAM_IDS_OF(ProgramHeaderParamId, kProgramHeader)
SYLO_PARAM_IDS_OF(ProgInputsParamId, kProgInputs)
SYLO_PARAM_IDS_OF(ArpeggioParamId, kArpeggio)
SYLO_PARAM_IDS_OF(SynthOutputParamId, kSynthOutput)
SYLO_PARAM_IDS_OF(DistortionParamId, kDistortion)
SYLO_PARAM_IDS_OF(ChorusParamId, kChorus)
SYLO_PARAM_IDS_OF(DelayParamId, kDelay)
SYLO_PARAM_IDS_OF(KbdFollowTransformerParamId, kKbdFollowTransformer)
SYLO_PARAM_IDS_OF(VoiceModulatorParamId, kVoiceModulator)
SYLO_PARAM_IDS_OF(MultiParamId, kMulti)
SYLO_PARAM_IDS_OF(TuningParamId, kTuning)
#undef SYLO_PARAM_IDS_OF

// The number an id travels as.
template <typename Id>
constexpr uint32_t ParamIdNumber(Id id)
{
    return static_cast<uint32_t>(id);
}

// An id past the first of a range (a board's row, an output's switch, a program slot's field).
template <typename Id>
constexpr Id ParamIdAt(Id first, uint32_t offset)
{
    return static_cast<Id>(static_cast<uint32_t>(first) + offset);
}

constexpr VoiceModulatorParamId VoiceModulatorValueId(uint32_t board, uint32_t row)
{
    return ParamIdAt(VoiceModulatorParamId::kFirstValue, board * 16u + row);
}
constexpr VoiceModulatorParamId VoiceModulatorRowOnId(uint32_t row)
{
    return ParamIdAt(VoiceModulatorParamId::kFirstRowOn, row);
}
constexpr VoiceModulatorParamId VoiceModulatorBoardOnId(uint32_t board)
{
    return ParamIdAt(VoiceModulatorParamId::kFirstBoardOn, board);
}
constexpr KbdFollowTransformerParamId KbdFollowOutputOnId(uint32_t output)
{
    return ParamIdAt(KbdFollowTransformerParamId::kFirstOutputOn, output);
}
constexpr MultiParamId MultiParamIdOf(uint32_t programSlot, MultiParamId field)
{
    return static_cast<MultiParamId>(kMultiFirstProgramSlotId + kMultiIdsPerProgramSlot * programSlot
                                     + static_cast<uint32_t>(field));
}
} // namespace Sylo
