// Feedback values from the processor arrive on the thread that delivers its messages. They must
// reach parameters, listeners and widgets on the GUI thread only, while editors open and close.
#include "EditorRig.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace Sylo::TestSupport
{
namespace
{
// Runs a simulated audio thread that keeps sending note and load feedback while the test thread
// opens, refreshes and closes the editor 100 times, then checks where listeners ran and which
// value was left.
TEST_F(EditorTest, FeedbackFromAnotherThreadReachesListenersOnTheGuiThreadOnly)
{
    // Every call's thread id goes into a set under a mutex, so a listener called on a second
    // thread would add a second id and not race on the fields.
    struct Recorder : ParameterListener
    {
        void OnParamChanged(ParamId, const ParamValue& value, uint32_t) override
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mThreads.insert(std::this_thread::get_id());
            mLast = value.GetFloat();
        }
        std::mutex mMutex;
        std::set<std::thread::id> mThreads;
        // -1 cannot come from the sender, whose values stay in 0..1, so it shows the listener was
        // never called.
        float mLast = -1.0f;
    } recorder;
    const ParamId note = InternalParamIds::kFirstNoteStatus + 60;
    mController->AddListener(note, &recorder);

    // 10000 % 128 is 16, so the last note value sent is 16/127, which the checks below expect.
    constexpr int kValues = 10000;
    std::atomic<bool> started{false};
    // Sends 4-byte floats as the processor would; the load writes on another id interleave with
    // the note writes.
    std::thread audio([&] {
        started = true;
        for (int i = 1; i <= kValues; ++i)
        {
            const float value = static_cast<float>(i % 128) / 127.0f;
            mController->SetInternalParamFromProcessor(&value, 4, note);
            const float load = static_cast<float>(i % 100) / 100.0f;
            mController->SetInternalParamFromProcessor(&load, 4, InternalParamIds::kAudioCallback);
        }
    });
    // Waiting for the flag makes the editor cycles overlap the sending instead of starting after
    // it has finished.
    while (!started)
        std::this_thread::yield();
    // Each cycle refreshes widgets, pumps messages and drains feedback while the sender is still
    // writing, then closes the view, so values can arrive on both sides of an editor's life.
    for (int cycle = 0; cycle < 100; ++cycle)
    {
        SyloView& view = OpenView();
        view.RefreshWidgets();
        JucedMessageThread::DispatchPendingMessages();
        mController->ApplyPendingFeedback();
        CloseView();
    }
    audio.join();
    // Values sent after the last cycle's drain are applied here; without this the final value
    // could still be pending.
    mController->ApplyPendingFeedback();
    const float expected = static_cast<float>(kValues % 128) / 127.0f;
    EXPECT_FLOAT_EQ(expected, mController->GetParameter(note)->GetValue().GetFloat()) << "the latest value wins";
    {
        std::lock_guard<std::mutex> lock(recorder.mMutex);
        // The set must hold exactly the test thread's id: any call from the sender thread would
        // add a second entry.
        EXPECT_EQ(std::set<std::thread::id>{std::this_thread::get_id()}, recorder.mThreads)
            << "listeners run on the GUI thread only";
        EXPECT_FLOAT_EQ(expected, recorder.mLast);
    }
    EXPECT_FALSE(mController->HasPendingFeedback());
    // The recorder is a local and goes out of scope at the end of the test, so it is unregistered
    // here.
    mController->RemoveListener(note, &recorder);
}
// An editor left open with nothing playing must not keep the message thread busy: once no value
// has come for a while the drain stops looking and waits, and the next value wakes it.
TEST_F(EditorTest, AnIdleFeedbackDrainWaitsAndTheNextValueWakesIt)
{
    // Pumps messages every 2 ms until done holds or 20 seconds pass, and returns done's final
    // result so a timeout becomes a failed assertion.
    const auto dispatchUntil = [](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline)
        {
            JucedMessageThread::DispatchPendingMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    };
    const ParamId note = InternalParamIds::kFirstNoteStatus + 64;
    BaseParameter* param = mController->GetParameter(note);
    ASSERT_NE(nullptr, param);
    // Rounds send 0.25, 0.5 and 0.75, so a value left from an earlier round cannot satisfy a later
    // round's wait.
    for (int round = 1; round <= 3; ++round)
    {
        ASSERT_TRUE(dispatchUntil([&] { return mController->IsFeedbackDrainWaiting(); }))
            << "round " << round << ": the drain still looks for values after a quiet while";
        const float value = static_cast<float>(round) / 4.0f;
        // The thread is joined at once, so value, captured by reference, is still alive and
        // already sent before the dispatch loop starts.
        std::thread([&] { mController->SetInternalParamFromProcessor(&value, 4, note); }).join();
        EXPECT_TRUE(dispatchUntil([&] { return param->GetValue().GetFloat() == value; }))
            << "round " << round << ": a value that came while the drain waited was not handed on";
    }
}
} // namespace
} // namespace Sylo::TestSupport
