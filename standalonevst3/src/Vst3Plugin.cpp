#include "standalonevst3/src/Vst3Plugin.h"

#include "standalonevst3/src/StandalonePaths.h"

#include "SharedSources/SyloAssert.h"
#include "SharedSources/SyloIdentity.h"

#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/base/smartpointer.h"
#include "public.sdk/source/common/memorystream.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Sylo
{
namespace
{
constexpr const char* kViewName = Identity::kProductName;

// A stream over a copy of a file's bytes, or null when the file cannot be read.
IPtr<MemoryStream> OpenStateFile(const std::string& path)
{
    std::vector<char> bytes;
    if (!StandalonePaths::ReadWholeFile(path, bytes))
    {
        std::printf("Cannot read the last state file %s\n", path.c_str());
        return nullptr;
    }
    auto stream = owned(new MemoryStream());
    int32 written = 0;
    if (!bytes.empty())
        stream->write(bytes.data(), static_cast<int32>(bytes.size()), &written);
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    return stream;
}

// Writes what a getState call produced; the previous file stays when anything fails.
void WriteStateFile(const std::string& path, MemoryStream& stream)
{
    std::string error;
    if (!StandalonePaths::ReplaceFileContents(path, stream.getData(), static_cast<size_t>(stream.getSize()), error))
    {
        std::printf("Cannot write the last state file %s: %s\n", path.c_str(), error.c_str());
        ReportAssertion("last state file written", __FILE__, __LINE__);
    }
}
} // namespace

Vst3Plugin::Vst3Plugin(Vst3PluginLoader* loader) : mLoader(loader)
{
    mHandler = new Vst3PluginHandler();
    if (mLoader != nullptr)
    {
        if (mLoader->mComponent == nullptr)
            mInstancesCreated = mLoader->CreateInstances();
        else
            mInstancesCreated = mLoader->mController != nullptr;
        mProcessor = mLoader->mComponent;
        mController = mLoader->mController;
    }
    if (mProcessor != nullptr)
    {
        // The plug-in declares no audio input; the host asks for it anyway and ignores the answers.
        mProcessor->activateBus(kAudio, kInput, 0, true);
        mProcessor->activateBus(kEvent, kInput, 0, true);
        mProcessor->activateBus(kAudio, kOutput, 0, true);
    }
    mCommunicationThread = std::make_unique<Vst3PrivateCommunicationThread>();
}

Vst3Plugin::~Vst3Plugin()
{
    // No message may reach an object that is being saved or taken apart.
    mCommunicationThread->Stop();
    if (mSaveStateAtEnd)
        SaveLastState();
    DetachView();
    mHandler->SetController(nullptr);
    if (mLoader != nullptr)
        mLoader->ReleaseInstances();
    mProcessor = nullptr;
    mController = nullptr;
    mHandler->release();
    mHandler = nullptr;
    // Deletes the proxies with any message that was sent during termination.
    mCommunicationThread.reset();
    mLoader.reset();
}

tresult PLUGIN_API Vst3Plugin::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPlugFrame::iid))
    {
        addRef();
        *obj = static_cast<IPlugFrame*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid))
        return mRunLoop.queryInterface(iid, obj);
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API Vst3Plugin::addRef()
{
    return static_cast<uint32>(++mRefCount);
}

uint32 PLUGIN_API Vst3Plugin::release()
{
    return static_cast<uint32>(--mRefCount);
}

bool Vst3Plugin::initController()
{
    if (!isValid())
        return false;
    bool result = mController->setComponentHandler(mHandler) == kResultOk;

    IConnectionPoint* componentPoint = nullptr;
    IConnectionPoint* controllerPoint = nullptr;
    mProcessor->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&componentPoint));
    mController->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&controllerPoint));
    result = result && componentPoint != nullptr && controllerPoint != nullptr;
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        // Controller -> proxy A -> component; component -> proxy B -> controller.
        auto* proxyA = new Vst3ConnectionPointProxy(componentPoint);
        auto* proxyB = new Vst3ConnectionPointProxy(controllerPoint);
        mCommunicationThread->AddConnectionPointProxy(proxyA);
        mCommunicationThread->AddConnectionPointProxy(proxyB);
        if (controllerPoint->connect(proxyA) != kResultOk)
            result = false;
        if (componentPoint->connect(proxyB) != kResultOk)
            result = false;
    }
    // The proxies point at the connection points without counting; the objects live until the
    // delivery thread has stopped.
    if (componentPoint != nullptr)
        componentPoint->release();
    if (controllerPoint != nullptr)
        controllerPoint->release();

    RestoreLastState();
    mSaveStateAtEnd = true;
    mHandler->SetController(mController);
    return result;
}

void Vst3Plugin::RestoreLastState()
{
    namespace fs = std::filesystem;
    const StandalonePaths::LastStatePaths paths = StandalonePaths::GetLastStatePaths();
    std::error_code error;
    if (!fs::is_regular_file(paths.mController, error) || !fs::is_regular_file(paths.mProcessor, error))
        return;
    IPtr<MemoryStream> processorStream = OpenStateFile(paths.mProcessor);
    IPtr<MemoryStream> controllerStream = OpenStateFile(paths.mController);
    if (processorStream == nullptr || controllerStream == nullptr)
        return;
    SYLO_ASSERT(Steinberg::kResultOk == mProcessor->setState(processorStream));
    processorStream->seek(0, IBStream::kIBSeekSet, nullptr);
    SYLO_ASSERT(Steinberg::kResultOk== mController->setComponentState(processorStream));
    SYLO_ASSERT(Steinberg::kResultOk== mController->setState(controllerStream));
}

void Vst3Plugin::SaveLastState()
{
    const StandalonePaths::LastStatePaths paths = StandalonePaths::GetLastStatePaths();
    // Each state is taken whole into memory first, so a failing getState leaves the old file.
    auto processorStream = owned(new MemoryStream());
    if (SYLO_ASSERT((mProcessor->getState(processorStream) == Steinberg::kResultOk)))
        WriteStateFile(paths.mProcessor, *processorStream);
    auto controllerStream = owned(new MemoryStream());
    if (SYLO_ASSERT((mController->getState(controllerStream) == Steinberg::kResultOk)))
        WriteStateFile(paths.mController, *controllerStream);
}

void Vst3Plugin::AttachView(Vst3ViewWindow* window)
{
    if (!isValid() || window == nullptr)
        return;
    mWindow = window;
    mView = mController->createView(kViewName);
    if (mView == nullptr)
        return;
    ViewRect rect{};
    mView->getSize(&rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top + window->GetExtraHeight();
    window->SetWindowSize(width, height, true);
    // The frame comes first: the editor asks it for the run loop when it is attached.
    mView->setFrame(this);
    if (mView->attached(window->GetNativeEditorParent(), kPlatformTypeX11EmbedWindowID) != kResultOk)
        ReportAssertion("mView->attached(...) == kResultOk", __FILE__, __LINE__);
    window->ShowWindow();
    window->SetPlugin(this);
}

void Vst3Plugin::DetachView()
{
    if (mView == nullptr)
        return;
    SYLO_ASSERT(Steinberg::kResultOk == mView->removed());
    mView->setFrame(nullptr);
    mView->release();
    mView = nullptr;
    if (mWindow != nullptr)
        mWindow->SetPlugin(nullptr);
    mWindow = nullptr;
}

tresult PLUGIN_API Vst3Plugin::resizeView(IPlugView* view, ViewRect* newSize)
{
    if (view == nullptr || newSize == nullptr)
        return kInvalidArgument;
    ViewRect present{};
    view->getSize(&present);
    if (mWindow != nullptr)
    {
        const int width = present.right - present.left;
        const int height = newSize->bottom - newSize->top + mWindow->GetExtraHeight();
        mWindow->SetWindowSize(width, height, false);
    }
    view->onSize(newSize);
    return kResultOk;
}

IParameterChanges* Vst3Plugin::GetInputParameterChanges()
{
    mHandler->SwapParameterChanges();
    return mHandler->GetReadParameterChanges();
}

void Vst3Plugin::SetMidiControllerValue(int16 channel, CtrlNumber controller, float value)
{
    if (mController == nullptr)
        return;
    IMidiMapping* mapping = nullptr;
    if (!SYLO_ASSERT(mController->queryInterface(IMidiMapping::iid, reinterpret_cast<void**>(&mapping)) == kResultOk
                     && mapping != nullptr))
        return;
    ParamID id = 0;
    const tresult assigned = mapping->getMidiControllerAssignment(0, channel, controller, id);
    mapping->release();
    if (assigned != kResultOk)
        return;
    SYLO_ASSERT(value >= 0.f && value <= 1.f);
    mHandler->beginEdit(id);
    mHandler->performEdit(id, value);
    mHandler->endEdit(id);
    mController->setParamNormalized(id, value);
}
} // namespace Sylo
