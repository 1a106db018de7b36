#pragma once
// The one assertion facility of the system. An assertion that fails reports its expression, the
// source file and the line on standard output and execution continues (shipped builds included).
// SYLO_ASSERT yields the condition's truth, so that code that guards memory can act on it:
//     if (!SYLO_ASSERT(index < kCount)) return;
//
// A report made on a real-time thread (one inside a RealtimeThreadScope, e.g. the host's audio
// thread inside process) is not printed there: printing takes locks and makes system calls. It is
// copied into a fixed lock-free buffer instead and printed by the next FlushDeferredReports, or by
// the next report made on an ordinary thread. When the buffer is full the report is counted and the
// count is printed with the next flush.

namespace Sylo
{
using AssertHook = void (*)(const char* expression, const char* file, int line);

// Writes the report (and calls the installed hook, if any). On a real-time thread the report is
// queued for printing instead.
void ReportAssertion(const char* expression, const char* file, int line) noexcept;

// Installs a hook that sees every report (tests count and capture them); returns the previous one.
// The hook runs on the reporting thread, real-time threads included. With a hook installed the
// report is still written unless SetAssertQuiet(true).
AssertHook SetAssertHook(AssertHook hook) noexcept;
void SetAssertQuiet(bool quiet) noexcept;

// Marks the calling thread as real-time for the scope's lifetime (scopes nest). Neither the
// constructor nor the destructor allocates, locks or makes a system call. At most
// kMaxRealtimeThreads threads are marked at once; further ones report as ordinary threads.
class RealtimeThreadScope
{
public:
    static constexpr int kMaxRealtimeThreads = 64;
    RealtimeThreadScope() noexcept;
    ~RealtimeThreadScope();
    RealtimeThreadScope(const RealtimeThreadScope&) = delete;
    RealtimeThreadScope& operator=(const RealtimeThreadScope&) = delete;

private:
    int mSlot;
};

// True inside a RealtimeThreadScope of the calling thread.
bool IsRealtimeThread() noexcept;

// Prints the reports that real-time threads queued (never call it on a real-time thread: it
// prints). Returns the number printed, dropped ones not included.
int FlushDeferredReports() noexcept;
// Reports waiting to be printed, and reports lost because the buffer was full (since the start).
int DeferredReportCount() noexcept;
unsigned DroppedDeferredReports() noexcept;
} // namespace Sylo

#define SYLO_ASSERT(cond) \
    (static_cast<bool>(cond) ? true : (::Sylo::ReportAssertion(#cond, __FILE__, __LINE__), false))
