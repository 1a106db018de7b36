// The default program through the real processor: its constructor loads the program and leaves
// the constructing thread's floating-point modes alone.
#include "src/StaticLib/SyloProcessor.h"

#include <gtest/gtest.h>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace Sylo
{
namespace
{
constexpr unsigned kDefaultControl = 0x1F80u;

TEST(DefaultProgramProcessor, ConstructionLoadsTheProgramAndRestoresTheThreadState)
{
#if defined(__SSE__)
    _mm_setcsr(kDefaultControl);
#endif
    SyloProcessor* processor = new SyloProcessor();
#if defined(__SSE__)
    const unsigned control = _mm_getcsr();
    _mm_setcsr(kDefaultControl);
    // The low six bits are sticky exception flags that any arithmetic may raise; the modes are above.
    EXPECT_EQ(control & ~0x3Fu, kDefaultControl) << "the constructing thread's floating-point modes changed";
#endif
    ASSERT_NE(processor->GetPresetLoader(), nullptr);
    const PresetLoader::Report& report = processor->GetPresetLoader()->LastReport();
    EXPECT_EQ(report.mStatus, PresetLoader::Status::kLoaded) << PresetLoader::StatusText(report.mStatus);
    EXPECT_LE(report.mStopPumps + report.mStartPumps, 2 * PresetLoader::kMaxPumpsPerStep);
    ASSERT_NE(processor->GetKernel(), nullptr);
    EXPECT_TRUE(processor->GetKernel()->SlotIsPlaying());
    processor->release();
}

} // namespace
} // namespace Sylo
