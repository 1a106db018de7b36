#pragma once
// Captures the assertion reports made while an instance lives (tests only; not real-time safe).
#include <string>
#include <vector>

namespace Sylo::TestSupport
{
struct AssertReport
{
    std::string mExpression;
    std::string mFile;
    int mLine = 0;
};

class AssertCapture
{
public:
    explicit AssertCapture(bool quiet = true);
    ~AssertCapture();
    AssertCapture(const AssertCapture&) = delete;
    AssertCapture& operator=(const AssertCapture&) = delete;

    int Count() const;
    std::vector<AssertReport> Reports() const;
    // Number of reports whose expression is exactly the given text.
    int CountOf(const std::string& expression) const;
    void Clear();
};
} // namespace Sylo::TestSupport
