#pragma once
// The editor under test: the controller suite's TestController with its recording component
// handler, the test thread made the toolkit's message thread as a host run loop would, the view
// made by createView, a recording host frame, image substitution and pixel probes.
#include "JuceMelvoraLib/src/JucedMessageThread.h"
#include "JuceMelvoraLib/src/JucedPresetManager.h"
#include "src/StaticLib/View/SyloImages.h"
#include "src/StaticLib/View/SyloView.h"
#include "tests/unit/controller/ControllerFixture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace Sylo::TestSupport
{
// A host frame that records every resize request and then resizes the view, as a host does.
class RecordingFrame : public Steinberg::IPlugFrame
{
public:
    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* rect) SMTG_OVERRIDE
    {
        mRequests.push_back(*rect);
        return view->onSize(rect);
    }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE
    {
        QUERY_INTERFACE(iid, obj, Steinberg::FUnknown::iid, Steinberg::IPlugFrame)
        QUERY_INTERFACE(iid, obj, Steinberg::IPlugFrame::iid, Steinberg::IPlugFrame)
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }

    std::vector<Steinberg::ViewRect> mRequests;
};

// A host's run loop that the test thread pumps, as a host's GUI thread does.
class FakeRunLoop : public Steinberg::Linux::IRunLoop
{
public:
    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) SMTG_OVERRIDE
    {
        mHandler = handler;
        mFds.push_back(fd);
        ++mRegistrations;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) SMTG_OVERRIDE
    {
        if (handler == mHandler)
            mFds.clear();
        ++mUnregisters;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler*, Steinberg::Linux::TimerInterval)
        SMTG_OVERRIDE
    {
        return Steinberg::kNotImplemented;
    }
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler*) SMTG_OVERRIDE
    {
        return Steinberg::kNotImplemented;
    }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE
    {
        QUERY_INTERFACE(iid, obj, Steinberg::FUnknown::iid, Steinberg::Linux::IRunLoop)
        QUERY_INTERFACE(iid, obj, Steinberg::Linux::IRunLoop::iid, Steinberg::Linux::IRunLoop)
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }

    // Runs the host loop once: every registered descriptor is reported as readable.
    void Pump()
    {
        const auto fds = mFds;
        for (auto fd : fds)
            mHandler->onFDIsSet(fd);
    }

    Steinberg::Linux::IEventHandler* mHandler = nullptr;
    std::vector<Steinberg::Linux::FileDescriptor> mFds;
    int mRegistrations = 0;
    int mUnregisters = 0;
};

class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mController = Steinberg::owned(new TestController());
        ASSERT_EQ(mController->initialize(nullptr), Steinberg::kResultOk);
        mController->setComponentHandler(&mHandler);
        // The labels and captions need a font.
        ASSERT_FALSE(juce::Font::findAllTypefaceNames().isEmpty()) << "no font installed";
        JucedMessageThread::SuspendForHostRunLoop();
        mSuspended = true;
    }

    void TearDown() override
    {
        CloseView();
        SyloImages::RestoreAllDefaults();
        if (mSuspended)
            JucedMessageThread::ResumeOwnThread();
        mController->terminate();
        mController = nullptr;
    }

    SyloView& OpenView(bool withFrame = true)
    {
        mPlugView = mController->createView(Steinberg::Vst::ViewType::kEditor);
        mView = dynamic_cast<SyloView*>(mPlugView);
        EXPECT_NE(nullptr, mView);
        if (withFrame)
            mPlugView->setFrame(&mFrame);
        return *mView;
    }

    // A view on a work area taller than the editor, with its top panel closed or, settled, open.
    SyloView& OpenViewOnTallScreen(bool topPanelOpen)
    {
        SetTopPanel(0.0f);
        SyloView& view = OpenView();
        view.SetWorkAreaHeightForTest(1200);
        if (topPanelOpen)
        {
            SetTopPanel(1.0f);
            Root().FinishMovements();
        }
        return view;
    }

    // The preset list's first rebuild ends with a UI message of its own (the toolbar waits for
    // it); tests that count those messages start once it has been handled.
    void SettlePresetList()
    {
        IPresetListCache** holder = mController->GetPresetManager()->GetPresetListCacheHolder();
        for (int i = 0; i < 10000 && *holder != nullptr && !(*holder)->IsReady(); ++i)
        {
            JucedMessageThread::DispatchPendingMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int i = 0; i < 20; ++i)
        {
            JucedMessageThread::DispatchPendingMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        mController->mPresetDisplayUpdates = 0;
    }

    void CloseView()
    {
        if (mPlugView != nullptr)
            mPlugView->release();
        mPlugView = nullptr;
        mView = nullptr;
    }

    void SetTopPanel(float value)
    {
        mController->SetParamValue(ChangeSources::kController, InternalParamIds::kTopPanelOpen, ParamValue(value));
    }

    SyloViewComponent& Root() { return *mView->GetRoot(); }

    // Waits (dispatching) for the display update that the preset manager's first library scan
    // posts by itself after initialize, then starts the count of display updates from 0.
    void WaitForFirstPresetScan()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (mController->mPresetDisplayUpdates.load() == 0 && std::chrono::steady_clock::now() < deadline)
        {
            JucedMessageThread::DispatchPendingMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        mController->mPresetDisplayUpdates.store(0);
    }

    void Tick(int timerId, int count = 1)
    {
        for (int i = 0; i < count; ++i)
            Root().timerCallback(timerId);
    }

    // Renders a component (and its children) with the software renderer.
    static juce::Image Render(juce::Component& component)
    {
        juce::Image image(juce::Image::ARGB, component.getWidth(), component.getHeight(), true,
                          juce::SoftwareImageType());
        juce::Graphics g(image);
        component.paintEntireComponent(g, true);
        return image;
    }

    // A flat image of one colour, PNG-encoded, kept alive for a substitution.
    const juce::MemoryBlock& FlatPng(int width, int height, juce::Colour colour)
    {
        juce::Image image(juce::Image::ARGB, width, height, true);
        image.clear(image.getBounds(), colour);
        juce::MemoryOutputStream stream;
        juce::PNGImageFormat().writeImageToStream(image, stream);
        mPngs.push_back(std::make_unique<juce::MemoryBlock>(stream.getData(), stream.getDataSize()));
        return *mPngs.back();
    }

    void Substitute(SyloImageId id, const juce::MemoryBlock& png)
    {
        SyloImages::Substitute(id, png.getData(), png.getSize());
    }

    RecordingComponentHandler mHandler;
    RecordingFrame mFrame;
    Steinberg::IPtr<TestController> mController;
    Steinberg::IPlugView* mPlugView = nullptr;
    SyloView* mView = nullptr;
    bool mSuspended = false;
    std::vector<std::unique_ptr<juce::MemoryBlock>> mPngs;
};
} // namespace Sylo::TestSupport
