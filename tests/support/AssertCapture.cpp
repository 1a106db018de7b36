/*
 * Installs a hook that records each assertion report into one shared list under a mutex, for as
 * long as the capture lives. The constructor empties the list first; the destructor puts back the
 * hook it replaced and turns quiet mode off. Count, Reports and CountOf read that list under the
 * same mutex.
 */
#include "tests/support/AssertCapture.h"

#include "SharedSources/SyloAssert.h"

#include <mutex>

namespace Sylo::TestSupport
{
namespace
{
std::mutex sMutex;
std::vector<AssertReport> sReports;
AssertHook sPreviousHook = nullptr;

void CaptureHook(const char* expression, const char* file, int line)
{
    std::lock_guard<std::mutex> lock(sMutex);
    sReports.push_back({expression, file, line});
}
} // namespace

AssertCapture::AssertCapture(bool quiet)
{
    Clear();
    sPreviousHook = SetAssertHook(&CaptureHook);
    SetAssertQuiet(quiet);
}

AssertCapture::~AssertCapture()
{
    SetAssertHook(sPreviousHook);
    SetAssertQuiet(false);
}

int AssertCapture::Count() const
{
    std::lock_guard<std::mutex> lock(sMutex);
    return static_cast<int>(sReports.size());
}

std::vector<AssertReport> AssertCapture::Reports() const
{
    std::lock_guard<std::mutex> lock(sMutex);
    return sReports;
}

int AssertCapture::CountOf(const std::string& expression) const
{
    std::lock_guard<std::mutex> lock(sMutex);
    int n = 0;
    for (const auto& r : sReports)
        n += (r.mExpression == expression) ? 1 : 0;
    return n;
}

void AssertCapture::Clear()
{
    std::lock_guard<std::mutex> lock(sMutex);
    sReports.clear();
}
} // namespace Sylo::TestSupport
