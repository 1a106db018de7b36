// Loads the built VST 2.4 module with dlopen and enters it through VSTPluginMain, as a host does.
#include "tests/unit/vst2/Vst2HostRig.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>

namespace
{
using namespace Sylo;
using namespace Sylo::TestSupport;

class LoadedVst2Module
{
public:
    LoadedVst2Module() { mHandle = dlopen(SYLO_VST2_BINARY, RTLD_NOW | RTLD_LOCAL); }
    ~LoadedVst2Module()
    {
        if (mHandle != nullptr)
            dlclose(mHandle);
    }
    Vst2::PluginMainProc Main() const
    {
        return reinterpret_cast<Vst2::PluginMainProc>(dlsym(mHandle, "VSTPluginMain"));
    }
    void* mHandle = nullptr;
};

TEST(Vst2Module, ExportsTheVst2EntryBesideTheVst3Ones)
{
    LoadedVst2Module module;
    ASSERT_NE(module.mHandle, nullptr) << dlerror();
    EXPECT_NE(module.Main(), nullptr);
    for (const char* name : {"GetPluginFactory", "InitDll", "ExitDll", "ModuleEntry", "ModuleExit"})
        EXPECT_NE(dlsym(module.mHandle, name), nullptr) << name;
}

TEST(Vst2Module, AHostThatAnswersNoVersionGetsNothing)
{
    LoadedVst2Module module;
    ASSERT_NE(module.mHandle, nullptr) << dlerror();
    Vst2HostRig host;
    host.mVersionAnswer = 0;
    EXPECT_EQ(module.Main()(&Vst2HostRig::Callback), nullptr);
    // The version question was the only call: nothing was built that could have asked more.
    ASSERT_EQ(host.mCalls.size(), 1u);
    EXPECT_EQ(host.mCalls[0].mOpcode, Vst2::audioMasterVersion);
    EXPECT_EQ(module.Main()(nullptr), nullptr);
}

TEST(Vst2Module, EffectCarriesTheInstrumentsIdentity)
{
    LoadedVst2Module module;
    ASSERT_NE(module.mHandle, nullptr) << dlerror();
    Vst2HostRig host;
    Vst2::AEffect* e = module.Main()(&Vst2HostRig::Callback);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->magic, Vst2::FourCC('V', 's', 't', 'P'));
    EXPECT_EQ(e->uniqueID, Vst2::FourCC('V', 't', 'Q', 'm'));
    EXPECT_EQ(e->uniqueID, 0x5674516D);
    EXPECT_EQ(e->numParams, 290);
    EXPECT_EQ(e->numInputs, 0);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_NE(e->flags & Vst2::effFlagsIsSynth, 0);
    EXPECT_NE(e->flags & Vst2::effFlagsProgramChunks, 0);
    EXPECT_NE(e->flags & Vst2::effFlagsCanReplacing, 0);
    EXPECT_NE(e->processReplacing, nullptr);

    char text[256] = {};
    EXPECT_EQ(Dispatch(e, Vst2::effGetEffectName, 0, 0, text), 1);
    EXPECT_STREQ(text, "Vantorin Qorm V");
    EXPECT_EQ(Dispatch(e, Vst2::effGetVendorString, 0, 0, text), 1);
    EXPECT_STREQ(text, "Melvora");
    EXPECT_EQ(Dispatch(e, Vst2::effGetPlugCategory), Vst2::kPlugCategSynth);
    EXPECT_EQ(Dispatch(e, Vst2::effGetVstVersion), 2400);
    EXPECT_EQ(Dispatch(e, Vst2::effCanDo, 0, 0, const_cast<char*>("receiveVstMidiEvent")), 1);

    // A short life through the module's own entry: open, play, close.
    Dispatch(e, Vst2::effOpen);
    Dispatch(e, Vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f);
    Dispatch(e, Vst2::effMainsChanged, 0, 1);
    SendMidi(e, {{0, {0x90, 69, 100}}});
    std::vector<float> left, right;
    RenderBlocks(e, 512, 40, left, right);
    double energy = 0.0;
    for (float v : left)
    {
        ASSERT_TRUE(std::isfinite(v));
        energy += static_cast<double>(v) * v;
    }
    EXPECT_GT(energy, 0.0) << "the note made no sound";
    Dispatch(e, Vst2::effMainsChanged, 0, 0);
    EXPECT_EQ(Dispatch(e, Vst2::effClose), 1);
}
} // namespace
