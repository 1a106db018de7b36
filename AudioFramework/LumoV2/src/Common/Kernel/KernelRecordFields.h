#pragma once
// The parameter record fields that the kernel itself reads or writes by index (commands address
// fields by number), named by the record member that holds them.
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"

#include <cstddef>
#include <cstdint>

namespace Sylo
{
constexpr int kSettingsTempoField = offsetof(GlobalKernelSettingsParameters, mTempo) / 4;
constexpr int kSettingsTuningRatioField = offsetof(GlobalKernelSettingsParameters, mTuningRatio) / 4;
constexpr int kSettingsFollowHostTempoField = offsetof(GlobalKernelSettingsParameters, mFollowHostTempo) / 4;
constexpr int kLevelsFirstField = offsetof(GlobalKernelLevelsParameters, mLevels) / 4;
constexpr int kMultiVoiceWordField = offsetof(MultiParameters, mVoiceWord) / 4;
constexpr int kArpeggioFlagsField = offsetof(ArpeggioParameters, mFlags) / 4;
constexpr int kProgInputsModeField = offsetof(ProgInputsParameters, mModeWord) / 4;
// Any write to the zones' first field (their mode) resets the slot.
constexpr int kZonesConfigModeField = offsetof(ZonesConfigParameters, mWords4To9) / 4;

// ProgInputs mode word: bits 0-2 the bend mode, bits 19-20 the touch mode. Bend mode 2 (bend
// follows the note) only works with touch mode 1, which the kernel forces when it stores the word.
constexpr uint32_t kProgInputsBendModeMask = 0x7u;
constexpr uint32_t kProgInputsBendFollowsNote = 2u;
constexpr uint32_t kProgInputsTouchModeMask = 3u << 19;
constexpr uint32_t kProgInputsTouchModeOne = 1u << 19;

// Arpeggio flags: bit 0 switches the arpeggiator on.
constexpr uint32_t kArpeggioOnBit = 1u;

static_assert(kSettingsTempoField == 4 && kSettingsFollowHostTempoField == 8);
static_assert(kMultiVoiceWordField == 8 && kArpeggioFlagsField == 6 && kProgInputsModeField == 4);
static_assert(kZonesConfigModeField == 4);
} // namespace Sylo
