#include "SharedSources/SyloAssert.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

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
