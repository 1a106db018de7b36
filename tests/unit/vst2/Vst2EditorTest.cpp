// The editor half of the VST 2.4 adaptor with a stand-in view: the rectangle, attaching to the
// host's window, the run loop that effEditIdle serves (file descriptors and timers), resizing and
// closing.
#include "PlatformLayers/vst2/Vst2Wrapper.h"
#include "PlatformLayers/vst3/PluginFactory.h"
#include "src/StaticLib/SyloController.h"
#include "src/StaticLib/SyloFactory.h"
#include "src/StaticLib/SyloProcessor.h"
#include "tests/unit/vst2/Vst2HostRig.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <thread>

namespace Sylo
{
namespace
{
using namespace Steinberg;
using TestSupport::Dispatch;
using TestSupport::Vst2HostRig;

// Counters shared by every FakeView and the test; a global because the wrapper makes and destroys
// views itself, so the test only sees them through this log.
struct ViewLog
{
    int mMade = 0;
    int mAttached = 0;
    int mRemoved = 0;
    int mReleased = 0;
    void* mParent = nullptr;
    int mFdCalls = 0;
    int mTimerCalls = 0;
    IPlugFrame* mFrame = nullptr;
    IPlugView* mLastView = nullptr;
};
// Reset to a fresh ViewLog at the start of the test, since views from earlier runs would add to
// it.
ViewLog sLog;

// A view that registers a pipe and a timer with the run loop it finds on its frame.
class FakeView final : public IPlugView, public Linux::IEventHandler, public Linux::ITimerHandler
{
public:
    // Each view counts itself, becomes mLastView and opens a pipe; if pipe fails both ends stay
    // -1.
    FakeView()
    {
        ++sLog.mMade;
        sLog.mLastView = this;
        if (pipe(mPipe) != 0)
            mPipe[0] = mPipe[1] = -1;
    }
    // Counts the release that brought mRefs to zero and closes both pipe ends.
    ~FakeView()
    {
        ++sLog.mReleased;
        close(mPipe[0]);
        close(mPipe[1]);
    }
    // One byte in the pipe makes the read end readable, so the run loop should call onFDIsSet at
    // the next idle.
    void Poke() { (void)!write(mPipe[1], "x", 1); }

    // Only an X11 embed window id is accepted as the parent type.
    tresult PLUGIN_API isPlatformTypeSupported(FIDString type) SMTG_OVERRIDE
    {
        return std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
    }
    // Records the parent, then asks the frame for an IRunLoop; the query fills mLoop with a
    // reference that removed releases. The pipe's read end and a 5 ms timer are registered only
    // when a frame was set and offers a run loop.
    tresult PLUGIN_API attached(void* parent, FIDString) SMTG_OVERRIDE
    {
        ++sLog.mAttached;
        sLog.mParent = parent;
        if (mFrame != nullptr && mFrame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&mLoop)) == kResultOk)
        {
            mLoop->registerEventHandler(this, mPipe[0]);
            mLoop->registerTimer(this, 5);
        }
        return kResultTrue;
    }
    // Unregisters both handlers before dropping the run-loop reference, so the loop holds no
    // pointer to this view once it is deleted.
    tresult PLUGIN_API removed() SMTG_OVERRIDE
    {
        ++sLog.mRemoved;
        if (mLoop != nullptr)
        {
            mLoop->unregisterEventHandler(this);
            mLoop->unregisterTimer(this);
            mLoop->release();
            mLoop = nullptr;
        }
        return kResultTrue;
    }
    tresult PLUGIN_API onWheel(float) SMTG_OVERRIDE { return kResultFalse; }
    tresult PLUGIN_API onKeyDown(char16, int16, int16) SMTG_OVERRIDE { return kResultFalse; }
    tresult PLUGIN_API onKeyUp(char16, int16, int16) SMTG_OVERRIDE { return kResultFalse; }
    // Reports mSize, 640 by 420 until onSize changes it, which the test's first effEditGetRect
    // expects.
    tresult PLUGIN_API getSize(ViewRect* size) SMTG_OVERRIDE
    {
        *size = mSize;
        return kResultTrue;
    }
    tresult PLUGIN_API onSize(ViewRect* newSize) SMTG_OVERRIDE
    {
        // Stored so that the next getSize reports the size the frame settled on.
        mSize = *newSize;
        return kResultTrue;
    }
    tresult PLUGIN_API onFocus(TBool) SMTG_OVERRIDE { return kResultTrue; }
    tresult PLUGIN_API setFrame(IPlugFrame* frame) SMTG_OVERRIDE
    {
        // The frame is also put in sLog so the test can call resizeView as the view itself would.
        mFrame = frame;
        sLog.mFrame = frame;
        return kResultTrue;
    }
    tresult PLUGIN_API canResize() SMTG_OVERRIDE { return kResultTrue; }
    tresult PLUGIN_API checkSizeConstraint(ViewRect*) SMTG_OVERRIDE { return kResultTrue; }

    // Linux::IEventHandler
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor fd) SMTG_OVERRIDE
    {
        // Reading the byte empties the pipe; without it the descriptor would stay readable and
        // every idle would call again.
        char c;
        (void)!read(fd, &c, 1);
        ++sLog.mFdCalls;
    }
    // Linux::ITimerHandler
    void PLUGIN_API onTimer() SMTG_OVERRIDE { ++sLog.mTimerCalls; }

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) SMTG_OVERRIDE
    {
        // Only IPlugView and FUnknown are answered; a hit adds a reference the caller must
        // release.
        if (FUnknownPrivate::iidEqual(iid, IPlugView::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
        {
            addRef();
            *obj = static_cast<IPlugView*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return ++mRefs; }
    // mRefs starts at 1 for whoever called new, so the view is deleted when that last reference
    // goes.
    uint32 PLUGIN_API release() SMTG_OVERRIDE
    {
        const uint32 left = --mRefs;
        if (left == 0)
            delete this;
        return left;
    }

    ViewRect mSize{0, 0, 640, 420};

private:
    int mPipe[2] = {-1, -1};
    IPlugFrame* mFrame = nullptr;
    Linux::IRunLoop* mLoop = nullptr;
    uint32 mRefs = 1;
};

// Hands out a FakeView only for the editor view type and nullptr for any other name.
class ViewController final : public SyloController
{
public:
    IPlugView* PLUGIN_API createView(FIDString name) SMTG_OVERRIDE
    {
        return std::strcmp(name, Vst::ViewType::kEditor) == 0 ? new FakeView : nullptr;
    }
};

// Cast to the interface first so the returned FUnknown is that interface's base.
FUnknown* MakeProcessor(void*)
{
    return static_cast<Vst::IAudioProcessor*>(new SyloProcessor());
}

FUnknown* MakeController(void*)
{
    return static_cast<Vst::IEditController*>(new ViewController());
}

// Class info with the given id, category and subcategories; the fixed-size fields are filled with
// strcpy.
PClassInfo2 Info(const FUID& id, const char* category, const char* subCategories)
{
    PClassInfo2 info{};
    id.toTUID(info.cid);
    info.cardinality = PClassInfo::kManyInstances;
    std::strcpy(info.category, category);
    std::strcpy(info.name, "Editor Test");
    std::strcpy(info.subCategories, subCategories);
    return info;
}

TEST(Vst2Editor, OpensIdlesResizesAndCloses)
{
    sLog = ViewLog{};
    Vst2HostRig host;
    // A local factory with this processor and the ViewController, so the wrapper builds FakeViews.
    auto* factory = new PluginFactory(PFactoryInfo("Melvora", "", "", PFactoryInfo::kUnicode));
    factory->RegisterClass(Info(kSyloProcessorUID, kVstAudioEffectClass, "Instrument|Synth"), &MakeProcessor);
    factory->RegisterClass(Info(kSyloControllerUID, kVstComponentControllerClass, ""), &MakeController);
    TUID cid{};
    kSyloProcessorUID.toTUID(cid);
    Vst2::AEffect* e = Vst2Wrapper::Create(factory, cid, Vst2::FourCC('V', 't', 'Q', 'm'), 1, &Vst2HostRig::Callback);
    // The test drops its own reference right after Create.
    factory->release();
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->flags & Vst2::effFlagsHasEditor, 0);
    // Finding the editor flag cost one view, made and already released again.
    EXPECT_EQ(sLog.mMade, 1) << "the flag is found by asking for a view once";
    EXPECT_EQ(sLog.mReleased, 1);

    Vst2::ERect* rect = nullptr;
    // effEditGetRect writes a pointer to its rectangle into rect and returns 1.
    ASSERT_EQ(Dispatch(e, Vst2::effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->right, 640);
    EXPECT_EQ(rect->bottom, 420);

    // The handle is only passed on and compared with what the view receives; no window is made.
    void* const window = reinterpret_cast<void*>(static_cast<uintptr_t>(0x4200007));
    ASSERT_EQ(Dispatch(e, Vst2::effEditOpen, 0, 0, window), 1);
    EXPECT_EQ(sLog.mAttached, 1);
    EXPECT_EQ(sLog.mParent, window);
    auto* view = static_cast<FakeView*>(sLog.mLastView);

    // Idle serves the view's descriptor when it has data, and its timer when due.
    Dispatch(e, Vst2::effEditIdle);
    // Nothing was written yet, so the first idle must not call onFDIsSet.
    EXPECT_EQ(sLog.mFdCalls, 0);
    view->Poke();
    Dispatch(e, Vst2::effEditIdle);
    EXPECT_EQ(sLog.mFdCalls, 1);
    // 10 ms is past the 5 ms timer interval, so the next idle must find the timer due; GE because
    // earlier idles may have fired it too.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Dispatch(e, Vst2::effEditIdle);
    EXPECT_GE(sLog.mTimerCalls, 1);

    // The view asks its frame for a new size: the host hears of it, the rectangle follows.
    ViewRect bigger{0, 0, 800, 500};
    // Cleared so that only the calls caused by the resize are counted.
    host.ClearCalls();
    EXPECT_EQ(sLog.mFrame->resizeView(view, &bigger), kResultTrue);
    const auto sizes = host.CallsOf(Vst2::audioMasterSizeWindow);
    ASSERT_EQ(sizes.size(), 1u);
    // audioMasterSizeWindow carries the width in index and the height in value: 800 and 500.
    EXPECT_EQ(sizes[0].mIndex, 800);
    EXPECT_EQ(sizes[0].mValue, 500);
    ASSERT_EQ(Dispatch(e, Vst2::effEditGetRect, 0, 0, &rect), 1);
    EXPECT_EQ(rect->right, 800);
    EXPECT_EQ(rect->bottom, 500);

    // Closing removes and releases the view; its handlers are no longer served.
    Dispatch(e, Vst2::effEditClose);
    EXPECT_EQ(sLog.mRemoved, 1);
    // Two releases: the view made to find the flag, then this one.
    EXPECT_EQ(sLog.mReleased, 2);
    // The view is gone; idle must not call its handlers.
    Dispatch(e, Vst2::effEditIdle);

    // Open again (a fresh view), then close the plug-in with the editor still open.
    ASSERT_EQ(Dispatch(e, Vst2::effEditOpen, 0, 0, window), 1);
    EXPECT_EQ(sLog.mAttached, 2);
    // A null window returns 0, and mAttached stays at 2.
    EXPECT_EQ(Dispatch(e, Vst2::effEditOpen, 0, 0, nullptr), 0) << "no window, no editor";
    // Closing the plug-in while the editor is open must still remove and release the view, which
    // the two balances check.
    Dispatch(e, Vst2::effClose);
    EXPECT_EQ(sLog.mRemoved, sLog.mAttached);
    EXPECT_EQ(sLog.mReleased, sLog.mMade);
}
} // namespace
} // namespace Sylo
