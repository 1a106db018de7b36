#include "SharedSources/SyloAssert.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace Sylo
{
TEST(SyloAssert, FailedAssertionReportsExpressionFileAndLineAndContinues)
{
    TestSupport::AssertCapture capture;
    const int line = __LINE__ + 1;
    const bool ok = SYLO_ASSERT(1 + 1 == 3);
    EXPECT_FALSE(ok);
    ASSERT_EQ(capture.Count(), 1);
    const auto report = capture.Reports().front();
    EXPECT_EQ(report.mExpression, "1 + 1 == 3");
    EXPECT_NE(report.mFile.find("AssertTest.cpp"), std::string::npos);
    EXPECT_EQ(report.mLine, line);
    EXPECT_TRUE(SYLO_ASSERT(2 > 1));
    EXPECT_EQ(capture.Count(), 1);
}
} // namespace Sylo

namespace Sylo
{
namespace
{
// Standard output of this process while the object lives, as text.
class StdoutCapture
{
public:
    StdoutCapture() { testing::internal::CaptureStdout(); }
    std::string Finish() { return testing::internal::GetCapturedStdout(); }
};
} // namespace

// On a real-time thread a report is queued, not printed; it is printed by the next flush (or the
// next report of an ordinary thread), in order; the hook sees it at once.
TEST(SyloAssert, ReportsOfRealtimeThreadsArePrintedLaterByAnotherThread)
{
    FlushDeferredReports();
    TestSupport::AssertCapture capture(false);
    StdoutCapture out;
    std::thread audio([] {
        EXPECT_FALSE(IsRealtimeThread());
        const RealtimeThreadScope realtime;
        EXPECT_TRUE(IsRealtimeThread());
        {
            const RealtimeThreadScope nested;
            SYLO_ASSERT(1 == 2);
        }
        EXPECT_TRUE(IsRealtimeThread());
        SYLO_ASSERT(2 == 3);
    });
    audio.join();
    EXPECT_EQ(capture.Count(), 2);
    EXPECT_EQ(DeferredReportCount(), 2);
    const std::string beforeFlush = out.Finish();
    EXPECT_EQ(beforeFlush.find("Assertion failed"), std::string::npos);

    StdoutCapture again;
    EXPECT_EQ(FlushDeferredReports(), 2);
    const std::string printed = again.Finish();
    const size_t first = printed.find("Assertion failed: 1 == 2");
    const size_t second = printed.find("Assertion failed: 2 == 3");
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_EQ(DeferredReportCount(), 0);
}

// A full buffer loses reports (counted, and the count printed), never blocks or allocates.
TEST(SyloAssert, FullReportBufferCountsWhatItLoses)
{
    FlushDeferredReports();
    TestSupport::AssertCapture capture(true);
    SetAssertQuiet(false);
    const unsigned droppedBefore = DroppedDeferredReports();
    std::thread audio([] {
        const RealtimeThreadScope realtime;
        for (int i = 0; i < 300; ++i)
            ReportAssertion("flood", __FILE__, i);
    });
    audio.join();
    EXPECT_EQ(DroppedDeferredReports() - droppedBefore, 300u - 256u);
    StdoutCapture out;
    EXPECT_EQ(FlushDeferredReports(), 256);
    EXPECT_NE(out.Finish().find("44 assertion reports of real-time threads were lost"), std::string::npos);
}
} // namespace Sylo
