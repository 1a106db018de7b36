/*
 * Defines the two shared view constants, each computed once in single-precision arithmetic.
 */
#include "src/StaticLib/View/SyloColours.h"

namespace Sylo
{
namespace SyloViewConstants
{
const float kKbFollowKeyboardWidth = 49.0f * (128.0f / 12.0f);
const float kFilterModeAngleFactor = 2.1991148f * 0.35f / 0.825f;
} // namespace SyloViewConstants
} // namespace Sylo
