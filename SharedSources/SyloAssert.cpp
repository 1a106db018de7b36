/*
 * Implements the assertion reporting declared in the header. Threads mark themselves real-time in
 * a fixed table of slots, and a report from such a thread is copied into a static lock-free ring
 * instead of being printed. Ordinary threads drain that ring before printing their own report, and
 * FlushDeferredReports drains it on demand, also announcing how many reports were lost to a full
 * ring since the previous announcement. The optional hook and the quiet flag are global atomics
 * read on every report.
 */
#include "SharedSources/SyloAssert.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstdio>

namespace Sylo
{
namespace
{
std::atomic<AssertHook> sAssertHook{nullptr};
std::atomic<bool> sAssertQuiet{false};

// --- Threads marked real-time: each slot holds a thread's id (0 = free) and that thread's nesting
// depth, which only the owning thread touches.
struct RealtimeSlot
{
    // A slot is claimed by swapping the thread's id into a zero, and freed by storing zero again.
    std::atomic<unsigned long> mThread{0};
    int mDepth = 0;
};
RealtimeSlot sRealtimeSlots[RealtimeThreadScope::kMaxRealtimeThreads];

unsigned long Self() noexcept
{
    return static_cast<unsigned long>(pthread_self());
}

// This is a linear scan of all kMaxRealtimeThreads slots, returning -1 when the calling thread
// holds none.
int FindRealtimeSlot(unsigned long self) noexcept
{
    for (int i = 0; i < RealtimeThreadScope::kMaxRealtimeThreads; ++i)
        if (sRealtimeSlots[i].mThread.load(std::memory_order_relaxed) == self)
            return i;
    return -1;
}

// --- The deferred reports: a bounded multi-producer multi-consumer ring (each slot carries a
// sequence number that tells whose turn it is), so any number of real-time threads may report and
// any ordinary thread may print.
constexpr uint32_t kReportSlots = 256;
// Text longer than 159 characters is cut, which leaves room for the terminator.
constexpr size_t kReportTextBytes = 160;

struct ReportSlot
{
    std::atomic<uint32_t> mSequence;
    char mText[kReportTextBytes];
    const char* mFile;
    int mLine;
};

// Zero-initialised (usable before any constructor runs): a slot's sequence number is its stored
// value plus its index.
struct ReportRing
{
    ReportSlot mSlots[kReportSlots];
    alignas(64) std::atomic<uint32_t> mEnqueue{0};
    alignas(64) std::atomic<uint32_t> mDequeue{0};
    std::atomic<unsigned> mDropped{0};
    std::atomic<unsigned> mDroppedPrinted{0};
};
ReportRing sReports;

void CopyText(char* to, const char* from) noexcept
{
    size_t i = 0;
    if (from != nullptr)
        for (; i + 1 < kReportTextBytes && from[i] != 0; ++i)
            to[i] = from[i];
    to[i] = 0;
}

// A producer may use position p when its slot's sequence equals p. It claims p by advancing
// mEnqueue, fills the slot and publishes sequence p + 1 for the consumer. For example, slot 3 at
// start stores 0, giving sequence 3, so position 3 matches; afterwards it stores 1, giving
// sequence 4.
void Defer(const char* expression, const char* file, int line) noexcept
{
    uint32_t position = sReports.mEnqueue.load(std::memory_order_relaxed);
    for (;;)
    {
        const uint32_t index = position % kReportSlots;
        ReportSlot& slot = sReports.mSlots[index];
        const uint32_t sequence = slot.mSequence.load(std::memory_order_acquire) + index;
        const int32_t difference = static_cast<int32_t>(sequence - position);
        if (difference == 0)
        {
            // On failure compare_exchange_weak reloads position, so the loop retries at the newer
            // enqueue position.
            if (sReports.mEnqueue.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
            {
                CopyText(slot.mText, expression);
                slot.mFile = file;
                slot.mLine = line;
                slot.mSequence.store(position + 1 - index, std::memory_order_release);
                return;
            }
        }
        else if (difference < 0)
        {
            // The sequence is below the position, so the slot still holds the unread report from
            // one lap earlier and the ring is full. The report is counted as dropped rather than
            // waited for.
            sReports.mDropped.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        else
        {
            // Another producer took this position meanwhile, so the loop starts again from the
            // current enqueue position.
            position = sReports.mEnqueue.load(std::memory_order_relaxed);
        }
    }
}

// Takes the oldest queued report; false when there is none.
bool TakeDeferred(char* text, const char*& file, int& line) noexcept
{
    // A consumer at position p waits for sequence p + 1, and after copying it sets sequence p +
    // 256, which readies the slot for the producer one lap later. Continuing the example, the
    // consumer at 3 finds 4, then stores 256, giving sequence 259.
    uint32_t position = sReports.mDequeue.load(std::memory_order_relaxed);
    for (;;)
    {
        const uint32_t index = position % kReportSlots;
        ReportSlot& slot = sReports.mSlots[index];
        const uint32_t sequence = slot.mSequence.load(std::memory_order_acquire) + index;
        const int32_t difference = static_cast<int32_t>(sequence - (position + 1));
        if (difference == 0)
        {
            if (sReports.mDequeue.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
            {
                // The text is copied out before the slot is released, while mFile stays the
                // pointer that was reported.
                CopyText(text, slot.mText);
                file = slot.mFile;
                line = slot.mLine;
                slot.mSequence.store(position + kReportSlots - index, std::memory_order_release);
                return true;
            }
        }
        else if (difference < 0)
        {
            // The sequence is below p + 1, so nothing has been published at this position yet and
            // the ring is empty.
            return false;
        }
        else
        {
            position = sReports.mDequeue.load(std::memory_order_relaxed);
        }
    }
}

void Print(const char* expression, const char* file, int line) noexcept
{
    std::printf("Assertion failed: %s, file %s, line %d\n", expression, file != nullptr ? file : "?", line);
}
} // namespace

RealtimeThreadScope::RealtimeThreadScope() noexcept : mSlot(-1)
{
    const unsigned long self = Self();
    // A thread that already holds a slot only deepens its nesting; otherwise it claims the first
    // free slot. When all slots are taken, mSlot stays -1, the destructor does nothing, and the
    // thread reports as an ordinary one.
    int slot = FindRealtimeSlot(self);
    if (slot < 0)
    {
        for (int i = 0; i < kMaxRealtimeThreads && slot < 0; ++i)
        {
            unsigned long expected = 0;
            if (sRealtimeSlots[i].mThread.compare_exchange_strong(expected, self, std::memory_order_acq_rel))
                slot = i;
        }
        if (slot < 0)
            return;
        sRealtimeSlots[slot].mDepth = 0;
    }
    ++sRealtimeSlots[slot].mDepth;
    mSlot = slot;
}

RealtimeThreadScope::~RealtimeThreadScope()
{
    if (mSlot < 0)
        return;
    RealtimeSlot& slot = sRealtimeSlots[mSlot];
    // The slot is freed only when the thread's outermost scope ends.
    if (--slot.mDepth == 0)
        slot.mThread.store(0, std::memory_order_release);
}

bool IsRealtimeThread() noexcept
{
    return FindRealtimeSlot(Self()) >= 0;
}

void ReportAssertion(const char* expression, const char* file, int line) noexcept
{
    // The quiet flag suppresses printing and queuing only; the hook below still runs.
    if (!sAssertQuiet.load(std::memory_order_relaxed))
    {
        if (IsRealtimeThread())
        {
            Defer(expression, file, line);
        }
        else
        {
            // What real-time threads reported before comes first.
            FlushDeferredReports();
            Print(expression, file, line);
            std::fflush(stdout);
        }
    }
    if (AssertHook hook = sAssertHook.load(std::memory_order_acquire))
        hook(expression, file, line);
}

int FlushDeferredReports() noexcept
{
    int printed = 0;
    char text[kReportTextBytes];
    const char* file = nullptr;
    int line = 0;
    while (TakeDeferred(text, file, line))
    {
        Print(text, file, line);
        ++printed;
    }
    const unsigned dropped = sReports.mDropped.load(std::memory_order_relaxed);
    // The exchange records how many losses have been announced, so a flush reports only those
    // since the previous one. For example, 5 dropped with 2 already printed prints 3.
    const unsigned alreadyPrinted = sReports.mDroppedPrinted.exchange(dropped, std::memory_order_relaxed);
    if (dropped != alreadyPrinted)
        std::printf("%u assertion reports of real-time threads were lost (report buffer full)\n", dropped - alreadyPrinted);
    if (printed > 0 || dropped != alreadyPrinted)
        std::fflush(stdout);
    return printed;
}

int DeferredReportCount() noexcept
{
    const uint32_t in = sReports.mEnqueue.load(std::memory_order_acquire);
    const uint32_t out = sReports.mDequeue.load(std::memory_order_acquire);
    // This counts positions claimed by producers and not yet taken, including a report still being
    // written; it is a snapshot while other threads report or flush.
    return static_cast<int>(in - out);
}

unsigned DroppedDeferredReports() noexcept
{
    return sReports.mDropped.load(std::memory_order_relaxed);
}

AssertHook SetAssertHook(AssertHook hook) noexcept
{
    // The previous hook is returned so a caller can restore it.
    return sAssertHook.exchange(hook, std::memory_order_acq_rel);
}

void SetAssertQuiet(bool quiet) noexcept
{
    sAssertQuiet.store(quiet, std::memory_order_relaxed);
}
} // namespace Sylo
