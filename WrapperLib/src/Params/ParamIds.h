#pragma once
// Parameter identifiers: the 290 host-visible parameters 0..289 and the 345 internal parameters
// 0x80000000 | index. Bit 31 alone tells an internal identifier from a host one.
#include <cstdint>

namespace Sylo
{
using ParamId = uint32_t;

namespace VstParamIds
{
enum : uint32_t
{
    kMasterVolume = 0,
    kMasterTune = 1,
    kPitchBend = 155,
    kModWheel = 156,
    kAftertouch = 157,
    kSustain = 158,
    kFirstMidiCcHelper = 159, // 159..286: forwarding parameters of MIDI controllers 0..127
    kLastMidiCcHelper = 286,
    kAllSoundsOff = 287,
    kAllNotesOff = 288,
    kBypass = 289,
    kNumParams = 290,
};
} // namespace VstParamIds

// The groups in which parameter values are stored, versioned and exchanged.
namespace ParamBlockKinds
{
enum Kind : int32_t
{
    kVst = 0,
    kProcessed = 1,
    kPresetUiParam = 2,
    kStateUiParam = 3,
    kPrefsUiParam = 4,
    kShared = 5,
    kProcessedNonSaved = 6,
    kTransientUiParam = 7,
};
constexpr int32_t kNumKinds = 8;
} // namespace ParamBlockKinds

namespace InternalParamIds
{
enum : uint32_t
{
    kFirstInternalParamId = 0x80000000u,
    kPresetType = 0x80000000u,
    kKeyboardFollow_param_1_GUI_save = 0x80000001u, // and the five after it
    kLastLoadedPresetName = 0x80000007u,
    kLastLoadedPresetBank = 0x80000008u,
    kPresetModified = 0x80000009u,
    kSoundDesignMode = 0x8000000Au,
    kFirstMidiCcAssignment = 0x8000000Bu, // + n, n = 0..129 (128 aftertouch, 129 pitch bend)
    kTopPanelOpen = 0x8000008Du,
    kCurrentlyOpenFx = 0x8000008Eu,
    kProgramTrigger = 0x8000008Fu,
    kMidiAssignMode = 0x80000090u,
    kMidiAssignmentChanged = 0x80000091u,
    kMidiAssignSelectedParam = 0x80000092u,
    kVoiceProgrammerAssignParam = 0x80000093u, // + k, k = 0..5
    kVoiceProgrammerParamMin = 0x80000099u,
    kVoiceProgrammerParamMax = 0x8000009Fu,
    kKbdFollowAssignParam = 0x800000A5u,
    kKbdFollowParamMin = 0x800000ABu,
    kKbdFollowParamMax = 0x800000B1u,
    kKbdFollowValues = 0x800000B7u,
    kMatrixSource = 0x800000BDu,      // + k, k = 0..7
    kMatrixDestination = 0x800000C5u, // + k, k = 0..7
    kMonoPoly = 0x800000CDu,
    kPolyphonyLimit = 0x800000CEu,
    kFirstBoardTriggered = 0x800000CFu, // + b, b = 0..7
    kAudioCallback = 0x800000D7u,
    kFirstNoteStatus = 0x800000D8u, // + key, key = 0..127
    kDummy = 0x80000158u,
    kLastInternalParamId = 0x80000158u,
};

constexpr uint32_t kNumInternalParams = 345;
constexpr uint32_t kNumMidiCcAssignments = 130;
constexpr uint32_t kAdvKbdFollow_ModulableParamsNb = 6;
constexpr uint32_t kNumVoiceProgrammerParams = 6;
constexpr uint32_t kNumMatrixSlots = 8;
constexpr uint32_t kNumBoards = 8;

constexpr bool IsInternal(ParamId id) { return (id & kFirstInternalParamId) != 0; }
constexpr uint32_t IndexOf(ParamId id) { return id & ~kFirstInternalParamId; }

// Byte size of an internal parameter of the current list; 0 (with a report) for an identifier
// outside the list.
int32_t GetParamSize(ParamId id);

// First and last identifier of an internal block kind (1..7); any other kind reports and yields 0.
ParamId GetFirstParamId(int32_t kind);
ParamId GetLastParamId(int32_t kind);
bool IsInternalParamKind(int32_t kind, ParamId id);
} // namespace InternalParamIds

namespace VstParamIds
{
constexpr bool IsVst(ParamId id) { return (id & InternalParamIds::kFirstInternalParamId) == 0; }
constexpr bool IsValid(ParamId id) { return id < kNumParams; }
} // namespace VstParamIds

// The origin passed with every parameter change. 5 and above: one number per editor listener.
namespace ChangeSources
{
enum : uint32_t
{
    kHost = 0,
    kStateRestore = 1,
    kController = 2,
    kPresetLoad = 3,
    kMidiController = 4,
    kFirstGuiListener = 5,
};

// The next listener number after `current`: advances by one and wraps from 0xFFFFFFFF back to 5.
constexpr uint32_t NextListenerId(uint32_t current)
{
    return current == 0xFFFFFFFFu ? static_cast<uint32_t>(kFirstGuiListener) : current + 1;
}
} // namespace ChangeSources
} // namespace Sylo
