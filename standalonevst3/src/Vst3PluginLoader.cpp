/*
 * Loads a VST3 plug-in library with dlopen, runs its optional start hooks before asking it for a
 * factory, and then builds the component and controller pair from that factory. Vst3PluginModule
 * owns the library handle and one factory reference. Vst3PluginLoader borrows that factory and
 * holds one reference to each object it creates. Load has to succeed before a loader can use its
 * factory. The objects' code lives in the library, so ReleaseInstances belongs before Unload,
 * because Unload closes the library.
 */
#include "standalonevst3/src/Vst3PluginLoader.h"

#include "standalonevst3/src/StandalonePaths.h"

#include "SharedSources/SyloAssert.h"

#include <dlfcn.h>

#include <cstdio>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Sylo
{
namespace
{
using GetFactoryProc = IPluginFactory* (*)();
using BoolProc = bool (*)();
using ModuleEntryProc = bool (*)(void*);

// Looks up an export and casts it to the expected function type. A missing export yields null, and
// each caller below reads null as "hook absent".
template <class Proc>
Proc Symbol(void* module, const char* name)
{
    return reinterpret_cast<Proc>(dlsym(module, name));
}
} // namespace

bool Vst3PluginModule::Load()
{
    // A second Load first unloads the library already held, so its handle and factory are not
    // lost.
    if (mModule != nullptr)
        Unload();
    mError.clear();
    if (mPath.empty())
    {
        mError = "no module path was given";
        return false;
    }
    const std::string binary = StandalonePaths::ResolveModuleBinary(mPath);
    // Clears any earlier dlerror text, so the message read after a failed dlopen belongs to this
    // call.
    dlerror();
    // RTLD_NOW resolves every symbol at once, so a library with a missing dependency fails here
    // rather than on a later call into it.
    mModule = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (mModule == nullptr)
    {
        const char* reason = dlerror();
        mError = reason != nullptr ? reason : "the system could not load " + binary;
        return false;
    }
    // An absent InitDll counts as success; only a present hook that returns false stops the load.
    // No ExitDll runs on this path because InitDll never succeeded.
    if (auto initDll = Symbol<BoolProc>(mModule, "InitDll"); initDll != nullptr && !initDll())
    {
        dlclose(mModule);
        mModule = nullptr;
        mError = "its InitDll entry point refused to start";
        return false;
    }
    // ModuleEntry receives the dlopen handle. When it refuses, ExitDll undoes the InitDll that did
    // succeed before the library is closed.
    if (auto moduleEntry = Symbol<ModuleEntryProc>(mModule, "ModuleEntry");
        moduleEntry != nullptr && !moduleEntry(mModule))
    {
        if (auto exitDll = Symbol<BoolProc>(mModule, "ExitDll"))
            exitDll();
        dlclose(mModule);
        mModule = nullptr;
        mError = "its ModuleEntry entry point refused to start";
        return false;
    }
    // A factory obtained here carries one reference that belongs to this module until Unload.
    auto getFactory = Symbol<GetFactoryProc>(mModule, "GetPluginFactory");
    mFactory = getFactory != nullptr ? getFactory() : nullptr;
    if (mFactory == nullptr)
    {
        // With mFactory null, Unload releases nothing but still runs the exit hooks and closes the
        // library; mError is written afterwards, and Unload leaves it alone.
        Unload();
        mError = getFactory != nullptr ? "its GetPluginFactory entry point gave no factory"
                                       : "it has no GetPluginFactory entry point (not a VST3 plug-in)";
        return false;
    }
    return true;
}

void Vst3PluginModule::Unload()
{
    // The factory is released while the library is still open, since its release code lives there.
    if (mFactory != nullptr)
    {
        mFactory->release();
        mFactory = nullptr;
    }
    if (mModule != nullptr)
    {
        // ModuleExit runs before ExitDll, the reverse of the order in which Load ran InitDll and
        // ModuleEntry.
        if (auto moduleExit = Symbol<BoolProc>(mModule, "ModuleExit"))
            moduleExit();
        if (auto exitDll = Symbol<BoolProc>(mModule, "ExitDll"))
            exitDll();
        dlclose(mModule);
        mModule = nullptr;
    }
}

Vst3PluginLoader::Vst3PluginLoader(IPluginFactory* factory, const PClassInfo& classInfo, FUnknown* hostContext)
    : mFactory(factory), mClassInfo(classInfo), mHostContext(hostContext)
{
}

Vst3PluginLoader::~Vst3PluginLoader()
{
    ReleaseInstances();
}

bool Vst3PluginLoader::CreateInstances()
{
    // Refuses to run again while a component exists, so held references are never overwritten.
    if (mFactory == nullptr || mComponent != nullptr)
        return false;
    bool ok = true;
    void* object = nullptr;
    if (mFactory->createInstance(mClassInfo.cid, IComponent::iid, &object) == kResultOk && object != nullptr)
    {
        mComponent = static_cast<IComponent*>(object);
        if (mComponent->initialize(mHostContext) != kResultOk)
        {
            // Never initialised, so not terminated either.
            mComponent->release();
            mComponent = nullptr;
        }
    }
    if (mComponent != nullptr)
    {
        IEditController* controller = nullptr;
        if (mComponent->queryInterface(IEditController::iid, reinterpret_cast<void**>(&controller)) == kResultOk
            && controller != nullptr)
        {
            // One object with both faces: the component's reference keeps it.
            mController = controller;
            mControllerIsComponent = true;
            // queryInterface added a reference; dropping it leaves only the one mComponent holds,
            // which is why ReleaseInstances skips the controller for a shared object.
            controller->release();
        }
        else
        {
            TUID controllerId = {};
            // A TUID left all zero is not valid, so a component that names no controller class
            // leaves mController null.
            if (mComponent->getControllerClassId(controllerId) == kResultOk && FUID::fromTUID(controllerId).isValid())
            {
                object = nullptr;
                if (mFactory->createInstance(controllerId, IEditController::iid, &object) == kResultOk
                    && object != nullptr)
                {
                    mController = static_cast<IEditController*>(object);
                    if (mController->initialize(mHostContext) != kResultOk)
                    {
                        mController->release();
                        mController = nullptr;
                    }
                }
            }
        }
    }
    // Both asserts run, and each reports its own missing half; ok ends false if either is null. A
    // half that was created stays set, for ReleaseInstances to clean up.
    ok = SYLO_ASSERT(mComponent != 0);
    ok = SYLO_ASSERT(mController != 0) && ok;
    return ok;
}

void Vst3PluginLoader::ReleaseInstances()
{
    // Both halves are terminated before either is released. A shared object is terminated and
    // released only through mComponent.
    if (mComponent != nullptr)
        mComponent->terminate();
    if (mController != nullptr && !mControllerIsComponent)
        mController->terminate();
    if (mComponent != nullptr)
        mComponent->release();
    if (mController != nullptr && !mControllerIsComponent)
        mController->release();
    mComponent = nullptr;
    mController = nullptr;
    mControllerIsComponent = false;
}
} // namespace Sylo
