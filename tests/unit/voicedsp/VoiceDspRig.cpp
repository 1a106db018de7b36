/*
 * Defines the DenormalsOn guard: it saves MXCSR, clears flush-to-zero and denormals-are-zero, and
 * restores the saved value on destruction.
 */
#include "tests/unit/voicedsp/VoiceDspRig.h"

#include <xmmintrin.h>

namespace Sylo::VoiceDspTest
{
namespace
{
constexpr unsigned kFlushToZero = 0x8000;
constexpr unsigned kDenormalsAreZero = 0x0040;
} // namespace

DenormalsOn::DenormalsOn() : mSaved(_mm_getcsr())
{
    _mm_setcsr(mSaved & ~(kFlushToZero | kDenormalsAreZero));
}

DenormalsOn::~DenormalsOn()
{
    _mm_setcsr(mSaved);
}
} // namespace Sylo::VoiceDspTest
