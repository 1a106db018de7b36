/*
 * Loads a VST3 module's shared object directly with dlopen, creates the first edit-controller
 * class its factory lists, and asks it for an editor view attached to a frame that has no run
 * loop. The view's test-access interface then refreshes the view, applies internal float settings,
 * finishes movements and renders into a pixel buffer, which is copied into a JUCE image.
 * ModuleSession owns everything taken from the module and gives it back in reverse order in its
 * destructor, so every failure path can simply return. DoSnapshot parses the command line, calls
 * RenderEditorHeadless and writes the picture as PNG.
 */
#include "EditorSnapshot.h"

#include "src/StaticLib/View/ISyloViewTestAccess.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

using namespace Steinberg;

namespace Sylo::TestHost
{
namespace
{
// A host context that only has a name.
class MinimalHost final : public Vst::IHostApplication
{
public:
    // Copies the name with its terminating zero: 13 UTF-16 units, 26 bytes, well inside the 128
    // units of a String128.
    tresult PLUGIN_API getName(Vst::String128 name) override
    {
        const char16_t text[] = u"SyloTestHost";
        std::memcpy(name, text, sizeof text);
        return kResultOk;
    }
    // The host creates no objects for the plug-in; every request gets a null object and
    // kResultFalse.
    tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kResultFalse;
    }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(iid, Vst::IHostApplication::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // Reference counts stay fixed because host and frame are members of ModuleSession and live
    // exactly as long as it does.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// A frame without run loop that resizes the view as a host window would.
class MinimalFrame final : public IPlugFrame
{
public:
    // Passes the requested size straight to the view's onSize, as a host window would after
    // resizing, and counts each accepted request in mResizes.
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* rect) override
    {
        if (view == nullptr || rect == nullptr)
            return kInvalidArgument;
        ++mResizes;
        return view->onSize(rect);
    }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    int mResizes = 0;
};

juce::File FindBinary(const juce::String& bundle)
{
    // Looks only in the Linux x86-64 folder of the bundle and takes the first shared object found;
    // an empty File when there is none.
    const juce::File dir = juce::File(bundle).getChildFile("Contents").getChildFile("x86_64-linux");
    const auto found = dir.findChildFiles(juce::File::findFiles, false, "*.so");
    return found.isEmpty() ? juce::File() : found[0];
}

// Everything the module gives out, taken apart in reverse order.
class ModuleSession
{
public:
    // View first, then the controller (terminated before its release), then the factory, and last
    // the library, whose ModuleExit runs before dlclose because its code lives in that library.
    // Each step is skipped for what Open never obtained, so a session whose Open failed part way
    // is taken apart too.
    ~ModuleSession()
    {
        if (mView != nullptr)
            mView->release();
        if (mController != nullptr)
        {
            mController->terminate();
            mController->release();
        }
        if (mFactory != nullptr)
            mFactory->release();
        if (mHandle != nullptr)
        {
            if (auto exit = reinterpret_cast<bool (*)()>(dlsym(mHandle, "ModuleExit")))
                exit();
            dlclose(mHandle);
        }
    }

    bool Open(const juce::String& bundle, juce::String& error)
    {
        const juce::File binary = FindBinary(bundle);
        // RTLD_NOW resolves every symbol at load, so an unresolved one fails here with dlerror's
        // text; RTLD_LOCAL keeps the module's symbols out of the global namespace.
        mHandle = dlopen(binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (mHandle == nullptr)
        {
            error = "cannot load " + binary.getFullPathName() + ": " + juce::String(dlerror());
            return false;
        }
        // ModuleEntry is called only when the module exports it, and its result is not examined.
        if (auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(mHandle, "ModuleEntry")))
            entry(mHandle);
        auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(mHandle, "GetPluginFactory"));
        mFactory = getFactory != nullptr ? getFactory() : nullptr;
        if (mFactory == nullptr)
        {
            error = "no plug-in factory";
            return false;
        }
        // Only the first class in the controller category is tried; the loop ends there whether or
        // not creating it succeeded.
        for (int32 i = 0; i < mFactory->countClasses(); ++i)
        {
            PClassInfo info{};
            if (mFactory->getClassInfo(i, &info) != kResultOk
                || std::strcmp(info.category, kVstComponentControllerClass) != 0)
                continue;
            void* obj = nullptr;
            if (mFactory->createInstance(info.cid, Vst::IEditController::iid, &obj) == kResultOk)
                mController = static_cast<Vst::IEditController*>(obj);
            break;
        }
        if (mController == nullptr || mController->initialize(&mHost) != kResultOk)
        {
            error = "no controller";
            return false;
        }
        mView = mController->createView(Vst::ViewType::kEditor);
        if (mView == nullptr)
        {
            error = "createView gave no view";
            return false;
        }
        // The frame lets the view's own resize requests reach its onSize.
        mView->setFrame(&mFrame);
        return true;
    }

    // Public so RenderEditorHeadless can query and size the view.
    IPlugView* mView = nullptr;

private:
    void* mHandle = nullptr;
    IPluginFactory* mFactory = nullptr;
    Vst::IEditController* mController = nullptr;
    MinimalHost mHost;
    MinimalFrame mFrame;
};

int Usage()
{
    std::cerr << "usage: SyloTestHost snapshot <bundle> <out.png> [--set ID=VALUE]..." << std::endl;
    return 2;
}
} // namespace

bool RenderEditorHeadless(const juce::String& bundle, const ParamSettings& settings, juce::Image& out,
                          juce::String& error)
{
    // With DISPLAY unset the process names no X display to connect to, so the editor is drawn only
    // through the test-access rendering below.
    unsetenv("DISPLAY");
    ModuleSession session;
    if (!session.Open(bundle, error))
        return false;
    ISyloViewTestAccess* access = nullptr;
    // The interface obtained here is given back by the release further down, on both the success
    // and the failure path.
    if (session.mView->queryInterface(ISyloViewTestAccess::iid, reinterpret_cast<void**>(&access)) != kResultOk
        || access == nullptr)
    {
        error = "the view has no test access";
        return false;
    }
    // Each step runs only while all earlier ones succeeded: refresh as if attached, apply each
    // id/value pair in order, finish movements so the values are final, then read the size.
    bool ok = access->RefreshAsAttached() == kResultOk;
    for (const auto& [id, value] : settings)
        ok = ok && access->SetInternalFloat(id, value) == kResultOk;
    ok = ok && access->FinishMovements() == kResultOk;
    ViewRect size;
    ok = ok && session.mView->getSize(&size) == kResultOk;
    if (ok)
    {
        // Created cleared, so pixels that are not copied stay transparent.
        out = juce::Image(juce::Image::ARGB, size.getWidth(), size.getHeight(), true, juce::SoftwareImageType());
        // One 32-bit pixel per point: an 800x600 view needs 480000 values, copied as 600 rows of
        // 3200 bytes, row by row because each image line is reached through getLinePointer.
        std::vector<uint32> pixels(static_cast<size_t>(size.getWidth() * size.getHeight()));
        ok = access->Render(pixels.data(), size.getWidth(), size.getHeight()) == kResultOk;
        const juce::Image::BitmapData data(out, juce::Image::BitmapData::writeOnly);
        for (int y = 0; ok && y < size.getHeight(); ++y)
            std::memcpy(data.getLinePointer(y), pixels.data() + static_cast<size_t>(y * size.getWidth()),
                        static_cast<size_t>(size.getWidth()) * 4u);
    }
    access->release();
    if (!ok)
        error = "the view did not render";
    return ok;
}

int DoSnapshot(int argc, char* argv[])
{
    if (argc < 4)
        return Usage();
    // Relative paths are resolved against the working directory; absolute ones stay as given.
    const juce::String bundle = juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]).getFullPathName();
    const juce::File png = juce::File::getCurrentWorkingDirectory().getChildFile(argv[3]);
    ParamSettings settings;
    for (int i = 4; i < argc; ++i)
    {
        // Options come only as "--set ID=VALUE" pairs; a stray word, or a --set without a
        // following pair, prints usage.
        if (juce::String(argv[i]) != "--set" || i + 1 >= argc)
            return Usage();
        const juce::String pair = argv[++i];
        const juce::String idText = pair.upToFirstOccurrenceOf("=", false, false).trim();
        const juce::String valueText = pair.fromFirstOccurrenceOf("=", false, false).trim();
        if (idText.isEmpty() || valueText.isEmpty())
            return Usage();
        // An id starting with 0x is read as hexadecimal, any other as decimal: "--set 0x1F=0.25"
        // and "--set 31=0.25" both give id 31 with value 0.25.
        const uint32_t id = idText.startsWithIgnoreCase("0x")
                                ? static_cast<uint32_t>(idText.substring(2).getHexValue64())
                                : static_cast<uint32_t>(idText.getLargeIntValue());
        settings.emplace_back(id, valueText.getFloatValue());
    }
    juce::Image image;
    juce::String error;
    if (!RenderEditorHeadless(bundle, settings, image, error))
    {
        std::cerr << "snapshot failed: " << error << std::endl;
        return 1;
    }
    // Deleted first because a JUCE FileOutputStream writes after any existing content, which would
    // leave old bytes behind.
    png.deleteFile();
    juce::FileOutputStream stream(png);
    if (!stream.openedOk() || !juce::PNGImageFormat().writeImageToStream(image, stream))
    {
        std::cerr << "could not write " << png.getFullPathName() << std::endl;
        return 1;
    }
    std::cout << "wrote " << png.getFullPathName() << ": " << image.getWidth() << "x" << image.getHeight() << std::endl;
    return 0;
}
} // namespace Sylo::TestHost
