#pragma once
// A gate that threads of a test wait at until the test opens it, as they would wait in a read that
// the file system does not answer. The test learns how many wait and how many have passed.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Sylo::TestSupport
{
struct Gate
{
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mOpen = false;
    int mWaiting = 0;
    int mPassed = 0;

    void Pass()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        ++mWaiting;
        mChanged.notify_all();
        mChanged.wait(lock, [this] { return mOpen; });
        ++mPassed;
        mChanged.notify_all();
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen = true;
        mChanged.notify_all();
    }
    // Waits (at most 10 s: a hang, not slowness) until the counter reaches count.
    bool WaitFor(int& counter, int count)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::seconds(10), [&] { return counter >= count; });
    }
};
} // namespace Sylo::TestSupport
