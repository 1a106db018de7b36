// Loads the built VST 2.4 module with dlopen and enters it through VSTPluginMain, as a host does.
#include "PlatformLayers/vst3/HostSupport.h"
#include "tests/support/AudioAnalysis.h"
#include "tests/unit/vst2/Vst2HostRig.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdio>

namespace
{
using namespace Sylo;
using namespace Sylo::TestSupport;

class LoadedVst2Module
{
public:
    // RTLD_NOW resolves every symbol at load, so a missing one fails here with mHandle null and
    // dlerror explaining why.
    LoadedVst2Module() { mHandle = dlopen(SYLO_VST2_BINARY, RTLD_NOW | RTLD_LOCAL); }
    ~LoadedVst2Module()
    {
        if (mHandle != nullptr)
            dlclose(mHandle);
    }
    Vst2::PluginMainProc Main() const
    {
        // Looked up on each call; null if the module does not export the entry.
        return reinterpret_cast<Vst2::PluginMainProc>(dlsym(mHandle, "VSTPluginMain"));
    }
    void* mHandle = nullptr;
};

TEST(Vst2Module, ExportsTheVst2EntryBesideTheVst3Ones)
{
    LoadedVst2Module module;
    ASSERT_NE(module.mHandle, nullptr) << dlerror();
    EXPECT_NE(module.Main(), nullptr);
    // Each VST3 entry name must be exported beside the VST 2.4 one.
    for (const char* name : {"GetPluginFactory", "InitDll", "ExitDll", "ModuleEntry", "ModuleExit"})
        EXPECT_NE(dlsym(module.mHandle, name), nullptr) << name;
}

TEST(Vst2Module, AHostThatAnswersNoVersionGetsNothing)
{
    LoadedVst2Module module;
    ASSERT_NE(module.mHandle, nullptr) << dlerror();
    Vst2HostRig host;
    // A version answer of 0 must make the entry refuse to build an effect.
    host.mVersionAnswer = 0;
    EXPECT_EQ(module.Main()(&Vst2HostRig::Callback), nullptr);
    // The version question was the only call: nothing was built that could have asked more.
    ASSERT_EQ(host.mCalls.size(), 1u);
    EXPECT_EQ(host.mCalls[0].mOpcode, Vst2::audioMasterVersion);
    // A null host callback also gets no effect.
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
    // The identity is also checked as a plain integer, so a change in how FourCC packs its
    // characters would show.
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
    // A note on (status 0x90), key 69, velocity 100, at frame 0 of the next block.
    SendMidi(e, {{0, {0x90, 69, 100}}});
    std::vector<float> left, right;
    // 40 blocks of 512 frames: 20480 frames, about 0.43 s at 48 kHz.
    RenderBlocks(e, 512, 40, left, right);
    double energy = 0.0;
    for (float v : left)
    {
        // Every sample must be finite before its square is added to the energy.
        ASSERT_TRUE(std::isfinite(v));
        energy += static_cast<double>(v) * v;
    }
    EXPECT_GT(energy, 0.0) << "the note made no sound";
    Dispatch(e, Vst2::effMainsChanged, 0, 0);
    EXPECT_EQ(Dispatch(e, Vst2::effClose), 1);
}
} // namespace

// The two deliverables side by side: a note through the VST 2.4 build sounds as through the VST3
// build, at the same pitch and within 0.5 dB.
namespace
{
using namespace Steinberg;

// Loads the VST3 build, makes the first class its factory lists, and renders its left channel with
// the same note as the VST 2.4 path. If the module cannot be loaded the signal comes back empty,
// which the caller's size check catches.
TestSupport::Signal RenderThroughVst3Build(int frames, int blocks, double rate)
{
    TestSupport::Signal left;
    void* module = dlopen(SYLO_PLUGIN_BINARY, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        return left;
    auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(module, "GetPluginFactory"));
    IPluginFactory* factory = getFactory();
    PClassInfo info{};
    factory->getClassInfo(0, &info);
    Vst::IComponent* component = nullptr;
    factory->createInstance(info.cid, Vst::IComponent::iid, reinterpret_cast<void**>(&component));
    Vst::IAudioProcessor* processor = nullptr;
    component->queryInterface(Vst::IAudioProcessor::iid, reinterpret_cast<void**>(&processor));
    component->initialize(nullptr);
    component->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
    component->activateBus(Vst::kEvent, Vst::kInput, 0, true);
    // A maximum block of 4096 frames leaves room for the 480 the test asks for.
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, 4096, rate};
    processor->setupProcessing(setup);
    component->setActive(true);
    processor->setProcessing(true);
    Sylo::HostProcessData host(frames);
    host.mContext.sampleRate = rate;
    host.mContext.state = 0;
    for (int b = 0; b < blocks; ++b)
    {
        host.mInputChanges.Clear();
        host.mInputEvents.Clear();
        // The note comes in block 1 at offset 7 with velocity 100/127, matching the VST 2.4 path's
        // one silent block and then a note at offset 7.
        if (b == 1)
            host.mInputEvents.AddNoteOn(7, 0, 69, 100.0f / 127.0f);
        processor->process(host.Prepare(frames));
        left.insert(left.end(), host.Channel(0), host.Channel(0) + frames);
    }
    processor->setProcessing(false);
    component->setActive(false);
    component->terminate();
    processor->release();
    component->release();
    factory->release();
    dlclose(module);
    return left;
}

TEST(Vst2Module, RendersTheSameNoteAsTheVst3Build)
{
    // 60 blocks of 480 frames: 28800 frames, 0.6 s at 48 kHz.
    constexpr int kFrames = 480;
    constexpr int kBlocks = 60; // 0.6 s
    constexpr double kRate = 48000.0;
    const TestSupport::Signal vst3 = RenderThroughVst3Build(kFrames, kBlocks, kRate);
    ASSERT_EQ(vst3.size(), size_t(kFrames * kBlocks));

    TestSupport::Signal vst2;
    {
        LoadedVst2Module module;
        ASSERT_NE(module.mHandle, nullptr) << dlerror();
        Vst2HostRig host;
        Vst2::AEffect* e = module.Main()(&Vst2HostRig::Callback);
        ASSERT_NE(e, nullptr);
        Dispatch(e, Vst2::effOpen);
        Dispatch(e, Vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
        Dispatch(e, Vst2::effMainsChanged, 0, 1);
        std::vector<float> right;
        // One block without the note, so both builds start the note at the same frame.
        RenderBlocks(e, kFrames, 1, vst2, right);
        SendMidi(e, {{7, {0x90, 69, 100}}});
        RenderBlocks(e, kFrames, kBlocks - 1, vst2, right);
        Dispatch(e, Vst2::effMainsChanged, 0, 0);
        Dispatch(e, Vst2::effClose);
    }
    // 0.15 s at 48 kHz: both signals are compared from frame 7200 on.
    const size_t from = static_cast<size_t>(0.15 * kRate);
    const auto a = TestSupport::Slice(vst2, from, vst2.size());
    const auto b = TestSupport::Slice(vst3, from, vst3.size());
    const double db2 = TestSupport::ToDb(TestSupport::Rms(a));
    const double db3 = TestSupport::ToDb(TestSupport::Rms(b));
    EXPECT_GT(db3, -40.0);
    // The levels must agree within 0.5 dB, and the pitch, searched between 330 and 600 Hz, within
    // 0.5 percent of the VST3 build's.
    EXPECT_NEAR(db2, db3, 0.5);
    const double hz3 = TestSupport::FrequencyByFft(b, kRate, 330.0, 600.0);
    EXPECT_NEAR(TestSupport::FrequencyByFft(a, kRate, 330.0, 600.0), hz3, hz3 * 0.005);
    std::printf("VST 2.4 build %.2f dB, VST3 build %.2f dB, %.2f Hz\n", db2, db3, hz3);
}
} // namespace
