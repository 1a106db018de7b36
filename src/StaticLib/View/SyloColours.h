#pragma once
// Colours and constants shared by the voice programmer, the keyboard-follow editor, the
// modulation matrix and the filter-mode knob, and by the art tool that draws their backgrounds.
#include <cstdint>

namespace Sylo
{
namespace SyloColours
{
constexpr int32_t kRowCount = 6;

// One (dark, light) pair per voice-programmer and keyboard-follow row, as 0xAARRGGBB.
constexpr uint32_t kRowDark[kRowCount] = {0xff2d5874, 0xff612d74, 0xff74732d, 0xff744b2d, 0xff742d2d, 0xff608e5c};
constexpr uint32_t kRowLight[kRowCount] = {0xff9fd4f6, 0xffb152d4, 0xffdad855, 0xffdf9057, 0xffdf5757, 0xffa7f69f};

// Grid dots and lines: RGB 0x9ed3f6 at alpha 0x4c.
constexpr uint32_t kGrid = 0x4c9ed3f6;
// Item text of the combo boxes and of the matrix slot buttons.
constexpr uint32_t kText = 0xff76abe0;
} // namespace SyloColours

namespace SyloViewConstants
{
// Keyboard-follow keyboard width: 49 pixels per octave over 128 / 12 octaves.
extern const float kKbFollowKeyboardWidth;   // 522.6667
// Filter-mode knob: (0.7 x pi) x 0.35 / 0.825, in single precision.
extern const float kFilterModeAngleFactor;   // 0.9329579
} // namespace SyloViewConstants
} // namespace Sylo
