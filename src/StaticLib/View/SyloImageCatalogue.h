#pragma once
// Every image the editor draws, by role, with the size and frame count its code relies on.
// The art tool draws exactly these and the registry hands them out; no toolkit needed here.
#include <cstdint>

namespace Sylo
{
enum class SyloImageId : int32_t
{
    // Look and feel: text-button faces and the dialog window's close button.
    kButtonNormal, kButtonOver, kButtonDown,
    kCloseNormal, kCloseOver, kCloseDown,
    // Toolbar.
    kToolbarBackground, kToolbarSeparator,
    kSavePressed, kSaveOver, kSaveNormal,
    kSaveAsPressed, kSaveAsOver, kSaveAsNormal,
    kImportPressed, kImportOver, kImportNormal,
    kExportPressed, kExportOver, kExportNormal,
    kMidiAssignPressed, kMidiAssignOver, kMidiAssignNormal,
    kMonoPolyPressed, kMonoPolyOver, kMonoPolyNormal,
    kTopPanelTogglePressed, kTopPanelToggleOver, kTopPanelToggleNormal,
    kPreviousPressed, kPreviousOver, kPreviousNormal,
    kNextPressed, kNextOver, kNextNormal,
    kComboPressed, kComboOver, kComboNormal,
    kComboArrow, kComboArrowAlt1, kComboArrowAlt2,
    kLoadMeter,
    // Root component: seam shadows and the plates that slide while the top panel moves.
    kSeamStrip760, kSeamStrip909, kSlidePlate889, kSlidePlate899,
    // Panels.
    kMainBackground, kTopPanelBackground, kTopPanelOverlay, kAboutBox,
    // Knob strips (95 frames) and effect knob strips (65 frames of 35x39).
    kKnobBig, kKnobLarge, kKnobBandPass, kKnobSmall,
    kFxKnob, kMatrixKnob,
    // Slide switches, fader, chorus shape, lamps, small toggle.
    kSwitch2, kSwitch3, kArpSwitch3, kArpSwitch2, kSwitch4, kPortamentoRocker,
    kFaderCap,
    kChorusShapeUp, kChorusShapeDown,
    kLampLit, kLampUnlit,
    kSmallToggleOn, kSmallToggleOff,
    // Top panel: effect pages, accordion title strips, modulation editor backgrounds.
    kDistoPage, kChorusPage, kDelayPage,
    kModulationsTitleStrip, kFxTitleStrip,
    kKbFollowBackground, kVoiceProgrammerBackground, kMatrixBackground,
    // On-screen keyboard: one image per key (note - 48) and state.
    kKeyReleasedFirst,
    kKeyPressedFirst = kKeyReleasedFirst + 37,
    // Keyboard-follow octave buttons: direction 1 steps down (points left), direction 0 up.
    kOctaveDownPressed = kKeyPressedFirst + 37, kOctaveDownNormal, kOctaveDownOver,
    kOctaveUpPressed, kOctaveUpNormal, kOctaveUpOver,
    // Voice-programmer board buttons (the number is drawn by code).
    kBoardOn, kBoardOff, kBoardSpare,
    kMatrixHeader,
    kCount
};

constexpr int32_t kSyloImageCount = static_cast<int32_t>(SyloImageId::kCount);
constexpr int32_t kSyloKeyboardKeyCount = 37;
constexpr int32_t kSyloKeyboardFirstNote = 48;

struct SyloImageSpec
{
    const char* mName;   // role name, also the file name of the drawn PNG
    int32_t mWidth;
    int32_t mHeight;     // whole image; a strip is mFrames frames of mHeight / mFrames
    int32_t mFrames;     // 1 for a single image
};

namespace SyloImageCatalogue
{
const SyloImageSpec& Spec(SyloImageId id);
inline const SyloImageSpec& Spec(int32_t index) { return Spec(static_cast<SyloImageId>(index)); }
inline int32_t FrameHeight(SyloImageId id) { return Spec(id).mHeight / Spec(id).mFrames; }

inline SyloImageId KeyImage(int32_t keyIndex, bool pressed)
{
    return static_cast<SyloImageId>(
        static_cast<int32_t>(pressed ? SyloImageId::kKeyPressedFirst : SyloImageId::kKeyReleasedFirst) + keyIndex);
}
} // namespace SyloImageCatalogue
} // namespace Sylo
