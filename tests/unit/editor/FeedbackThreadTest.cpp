// Feedback values from the processor arrive on the thread that delivers its messages (the audio
// thread with a direct connection). They must reach parameters, listeners and widgets on the GUI
// thread only, while editors open and close.
#include "EditorRig.h"

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace Sylo::TestSupport
{
namespace
{
TEST_F(EditorTest, FeedbackFromAnotherThreadReachesListenersOnTheGuiThreadOnly)
{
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
        float mLast = -1.0f;
    } recorder;
    const ParamId note = InternalParamIds::kFirstNoteStatus + 60;
    mController->AddListener(note, &recorder);

    constexpr int kValues = 10000;
    std::atomic<bool> started{false};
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
    while (!started)
        std::this_thread::yield();
    for (int cycle = 0; cycle < 100; ++cycle)
    {
        SyloView& view = OpenView();
        view.RefreshWidgets();
        JucedMessageThread::DispatchPendingMessages();
        mController->ApplyPendingFeedback();
        CloseView();
    }
    audio.join();
    mController->ApplyPendingFeedback();
    const float expected = static_cast<float>(kValues % 128) / 127.0f;
    EXPECT_FLOAT_EQ(expected, mController->GetParameter(note)->GetValue().GetFloat()) << "the latest value wins";
    {
        std::lock_guard<std::mutex> lock(recorder.mMutex);
        EXPECT_EQ(std::set<std::thread::id>{std::this_thread::get_id()}, recorder.mThreads)
            << "listeners run on the GUI thread only";
        EXPECT_FLOAT_EQ(expected, recorder.mLast);
    }
    EXPECT_FALSE(mController->HasPendingFeedback());
    mController->RemoveListener(note, &recorder);
}
} // namespace
} // namespace Sylo::TestSupport
