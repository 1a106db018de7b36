/*
 * Defines the identifier that ISyloViewTestAccess's DECLARE_CLASS_IID declares.
 */
#include "src/StaticLib/View/ISyloViewTestAccess.h"

namespace Sylo
{
DEF_CLASS_IID(ISyloViewTestAccess)
} // namespace Sylo
