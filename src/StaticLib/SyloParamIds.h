/*
 * Gives the host parameter ids their names. Single controls take consecutive ids 2..70, and
 * repeated controls occupy blocks addressed by a first id plus an offset. Ids shared with the
 * wrapper are taken from VstParamIds rather than restated. VoiceProgrammerCell turns a board and
 * parameter pair into an id inside the cell block.
 */
#pragma once
// Names of the product's host-visible parameters (titles in the descriptor table). The first few
// and the MIDI/performance block are also in VstParamIds; repeated rows are given by their first
// identifier and an accessor.
#include "WrapperLib/src/Params/ParamIds.h"

#include <cstdint>

namespace Sylo::SyloParamIds
{
enum : uint32_t
{
    kMasterVolume = VstParamIds::kMasterVolume,
    kMasterTune = VstParamIds::kMasterTune,
    kVco1FreqFine = 2,
    kVco1FreqCoarse = 3,
    kVco1Pw = 4,
    kVco1ModAmount = 5,
    kVco2FreqFine = 6,
    kVco2FreqCoarse = 7,
    kVco2Pw = 8,
    kVco2ModAmount = 9,
    kVcoHardSync = 10,
    kEnv1Attack = 11,
    kEnv1Decay = 12,
    kEnv1Sustain = 13,
    kEnv2Attack = 14,
    kEnv2Decay = 15,
    kEnv2Sustain = 16,
    kVcfFreq = 17,
    kVcfMode = 18,
    kVcfRes = 19,
    kVcfModAmount = 20,
    kVco1Mix = 21,
    kVco2Mix = 22,
    kSubOscNoiseMix = 23,
    kLfo1Freq = 24,
    kLfo1Sync = 25,
    kLfo1FreqRatio = 26,
    kVco1ModSource = 27,
    kVco2ModSource = 28,
    kVcfModSource = 29,
    kSubOscPulseWidth = 30,
    kSubOscWaveshape = 31,
    kSubOscOctave = 32,
    kLfo2Freq = 33,
    kLfo2FreqRatio = 34,
    kLfo2Waveshape = 35,
    kLfo2Sync = 36,
    kTranspose = 37,
    kPortamentoOnOff = 38,
    kPortamentoTime = 39,
    kArpeggiator = 40,
    kArpeggiatorSync = 41,
    kArpeggiatorRate = 42,
    kArpeggiatorRateSync = 43,
    kArpeggiatorMode = 44,
    kArpeggiatorOctave = 45,
    kOverdriveDrive = 46,
    kOverdriveDryWet = 47,
    kOverdriveOnOff = 48,
    kChorusRate = 49,
    kChorusRateSync = 50,
    kChorusShape = 51,
    kChorusFeedback = 52,
    kChorusDelay = 53,
    kChorusDepth = 54,
    kChorusSpread = 55,
    kChorusTempoSync = 56,
    kChorusDryWet = 57,
    kChorusOnOff = 58,
    kDelayTimeLeft = 59,
    kDelayTimeLeftSync = 60,
    kDelayTimeRight = 61,
    kDelayTimeRightSync = 62,
    kDelayFeedbackLeft = 63,
    kDelayFeedbackRight = 64,
    kDelayPingPong = 65,
    kDelayLink = 66,
    kDelayDamping = 67,
    kDelayTempoSync = 68,
    kDelayDryWet = 69,
    kDelayOnOff = 70,
    // The blocks follow each other without gaps: 71 + 48 = 119 for boards, 119 + 8 = 127, 127 + 6
    // = 133, and 133 + 6 = 139 for kPlayingModes.
    kFirstVoiceProgrammerCell = 71,       // 48 cells: board 0..7, param 0..5 (VoiceProgrammerCell)
    kFirstBoardOnOff = 119,               // 8 boards
    kFirstVoiceProgrammerParamOnOff = 127, // 6 params
    kFirstKbdFollowParamOnOff = 133,      // 6 rows
    kPlayingModes = 139,
    kVoiceProgrammerOnOff = 140,
    kKbdFollowOnOff = 141,
    kClipOnOff = 142,
    kModulationMatrixOnOff = 143,
    // The slots use ids 144..151, so kLfo2FadeIn follows at 152.
    kFirstModulationAmount = 144, // 8 matrix slots
    kLfo2FadeIn = 152,
    kLfo2Retrig = 153,
    kOverdriveDamping = 154,
    kPitchBend = VstParamIds::kPitchBend,
    kModWheel = VstParamIds::kModWheel,
    kAftertouch = VstParamIds::kAftertouch,
    kSustain = VstParamIds::kSustain,
    kFirstMidiCcHelper = VstParamIds::kFirstMidiCcHelper,
    kAllSoundsOff = VstParamIds::kAllSoundsOff,
    kAllNotesOff = VstParamIds::kAllNotesOff,
    kBypass = VstParamIds::kBypass,
};

constexpr uint32_t kNumBoards = 8;
constexpr uint32_t kNumVoiceProgrammerParams = 6;
constexpr uint32_t kNumMatrixSlots = 8;

// The voice-programmer cell of board 0..7 and parameter 0..5.
constexpr ParamId VoiceProgrammerCell(uint32_t board, uint32_t param)
{
    // Cells are stored board-major: board 2, param 3 gives 71 + 12 + 3 = 86, and board 7, param 5
    // gives 118, the last cell before kFirstBoardOnOff. The arguments are not range-checked.
    return kFirstVoiceProgrammerCell + kNumVoiceProgrammerParams * board + param;
}
} // namespace Sylo::SyloParamIds
