// The exported entry points of the mock plug-in module. Built three times: with every export,
// without "InitDll" and "ExitDll" (MOCK_NO_INIT_DLL), and without "GetPluginFactory"
// (MOCK_NO_FACTORY).
#include "MockVst3Objects.h"

#define MOCK_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
__attribute__((constructor)) void OnLoad()
{
    MockVst3::Log("module.loaded");
}
__attribute__((destructor)) void OnUnload()
{
    MockVst3::Log("module.unloaded");
}
} // namespace

#ifndef MOCK_NO_INIT_DLL
MOCK_EXPORT bool InitDll()
{
    MockVst3::Log("InitDll");
    return MockVst3::Config() == nullptr || MockVst3::Config()->mInitDllResult;
}

MOCK_EXPORT bool ExitDll()
{
    MockVst3::Log("ExitDll");
    return true;
}
#endif

#ifndef MOCK_NO_FACTORY
MOCK_EXPORT Steinberg::IPluginFactory* GetPluginFactory()
{
    MockVst3::Log("GetPluginFactory");
    if (MockVst3::Config() != nullptr && MockVst3::Config()->mNullFactory)
        return nullptr;
    // One object per load; each call hands out one reference.
    if (MockVst3::gFactory == nullptr)
        MockVst3::gFactory = new MockVst3::MockFactory();
    else
        MockVst3::gFactory->addRef();
    return MockVst3::gFactory;
}
#endif
