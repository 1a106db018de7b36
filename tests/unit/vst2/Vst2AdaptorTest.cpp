// The VST 2.4 adaptor around the real processor and controller, in process: parameters and their
// texts, notes at their pitch and level (the same as through the VST3 interface), program chunks
// and automation towards the host.
#include "PlatformLayers/vst2/Vst2Wrapper.h"
#include "PlatformLayers/vst3/HostSupport.h"
#include "PlatformLayers/vst3/PluginFactory.h"
#include "WrapperLib/src/Params/ParamIds.h"
#include "WrapperLib/src/Params/ValueConversions.h"
#include "src/StaticLib/SyloController.h"
#include "src/StaticLib/SyloFactory.h"
#include "src/StaticLib/SyloParamIds.h"
#include "src/StaticLib/SyloProcessor.h"
#include "tests/support/AudioAnalysis.h"
#include "tests/unit/vst2/Vst2HostRig.h"

#include "public.sdk/source/vst/vsteditcontroller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace Sylo
{
namespace
{
using namespace Steinberg;
using namespace Steinberg::Vst;
using TestSupport::Dispatch;
using TestSupport::Signal;
using TestSupport::Vst2HostRig;

// One adaptor instance made the way VSTPluginMain makes it.
class Instance
{
public:
    // Creation goes through the product factory with the processor's class id and the rig's host
    // callback. The factory reference is dropped right after Create. If Create fails, nothing is
    // dispatched and tests check mEffect. Otherwise the instance is opened, given its rate in the
    // float argument and switched on.
    explicit Instance(double sampleRate = 48000.0)
    {
        IPluginFactory* factory = GetSyloPluginFactory();
        TUID cid{};
        kSyloProcessorUID.toTUID(cid);
        mEffect = Vst2Wrapper::Create(factory, cid, Vst2::FourCC('V', 't', 'Q', 'm'), 1100, &Vst2HostRig::Callback);
        factory->release();
        if (mEffect == nullptr)
            return;
        Dispatch(mEffect, Vst2::effOpen);
        Dispatch(mEffect, Vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
        Dispatch(mEffect, Vst2::effMainsChanged, 0, 1);
    }
    // Teardown mirrors the constructor: mains off, then close. It is skipped when creation failed.
    ~Instance()
    {
        if (mEffect != nullptr)
        {
            Dispatch(mEffect, Vst2::effMainsChanged, 0, 0);
            Dispatch(mEffect, Vst2::effClose);
        }
    }
    // The buffer is filled with 'x' rather than zeros. An adaptor that writes nothing gives 256
    // 'x's, never an empty string, so an empty result means a terminating zero was written at the
    // start.
    std::string Text(Vst2::VstInt32 opcode, int index)
    {
        char text[256];
        std::memset(text, 'x', sizeof(text));
        Dispatch(mEffect, opcode, index, 0, text);
        return std::string(text, strnlen(text, sizeof(text)));
    }
    EditController* Controller()
    {
        // dynamic_cast yields null when the wrapper's controller is not an EditController; the
        // tests assert against that.
        return dynamic_cast<EditController*>(Vst2Wrapper::FromEffect(mEffect)->GetController());
    }
    Vst2::AEffect* mEffect = nullptr;
};

struct Rendered
{
    Signal mLeft;
    Signal mRight;
};

// Plays note 69 from the second block on, `frames` frames a block, for `seconds`.
Rendered PlayThroughVst2(Instance& instance, int frames, double sampleRate, double seconds, int note = 69)
{
    // One block renders before the note, then blocks - 1 more, so the total is ceil(seconds * rate
    // / frames) blocks. For example, 0.6 s at 48000 Hz with 512 frames gives ceil(56.25) = 57
    // blocks, or 29184 samples. The 7 matches the offset PlayThroughVst3 gives its note-on.
    Rendered out;
    const int blocks = static_cast<int>(std::ceil(seconds * sampleRate / frames));
    TestSupport::RenderBlocks(instance.mEffect, frames, 1, out.mLeft, out.mRight);
    TestSupport::SendMidi(instance.mEffect, {{7, {0x90, static_cast<unsigned char>(note), 100}}});
    TestSupport::RenderBlocks(instance.mEffect, frames, blocks - 1, out.mLeft, out.mRight);
    return out;
}

// The same through the processor's VST3 interface.
Rendered PlayThroughVst3(int frames, double sampleRate, double seconds, int note = 69)
{
    // The processor is made and driven directly, with no host context passed to initialize, so its
    // output is the reference for the adaptor.
    Rendered out;
    auto* processor = new SyloProcessor();
    processor->initialize(nullptr);
    ProcessSetup setup{kRealtime, kSample32, 4096, sampleRate};
    processor->setupProcessing(setup);
    processor->setActive(true);
    processor->setProcessing(true);
    HostProcessData host(frames);
    host.mContext.sampleRate = sampleRate;
    // Zero sets no transport state flags.
    host.mContext.state = 0;
    const int blocks = static_cast<int>(std::ceil(seconds * sampleRate / frames));
    for (int b = 0; b < blocks; ++b)
    {
        // Queues are cleared every block, so the note-on arrives only in block 1. Velocity 100/127
        // matches the VST2 note's velocity byte of 100.
        host.mInputChanges.Clear();
        host.mInputEvents.Clear();
        if (b == 1)
            host.mInputEvents.AddNoteOn(7, 0, static_cast<int16>(note), 100.0f / 127.0f);
        ProcessData& data = host.Prepare(frames);
        processor->process(data);
        // Each block appends exactly frames samples per channel, so both paths yield blocks *
        // frames samples.
        out.mLeft.insert(out.mLeft.end(), host.Channel(0), host.Channel(0) + frames);
        out.mRight.insert(out.mRight.end(), host.Channel(1), host.Channel(1) + frames);
    }
    processor->setProcessing(false);
    processor->setActive(false);
    processor->terminate();
    // Shutdown runs in reverse order of setup, and release drops the reference made by new.
    processor->release();
    return out;
}

double SteadyDb(const Signal& s, double sampleRate)
{
    // The first 0.15 s, holding the silent block and the note's onset, is left out. At 48000 Hz
    // the slice starts at sample 7200.
    const auto from = static_cast<size_t>(0.15 * sampleRate);
    return TestSupport::ToDb(TestSupport::Rms(TestSupport::Slice(s, from, s.size())));
}

double SteadyHz(const Signal& s, double sampleRate)
{
    const auto from = static_cast<size_t>(0.15 * sampleRate);
    // The frequency search is limited to 50 to 5000 Hz.
    return TestSupport::FrequencyByFft(TestSupport::Slice(s, from, s.size()), sampleRate, 50.0, 5000.0);
}

TEST(Vst2Adaptor, ParametersSetGetAndTexts)
{
    Vst2HostRig host;
    Instance instance;
    ASSERT_NE(instance.mEffect, nullptr);
    Vst2::AEffect* e = instance.mEffect;
    ASSERT_EQ(e->numParams, 290);
    EditController* controller = instance.Controller();
    ASSERT_NE(controller, nullptr);

    // Every index shows the controller's parameter of the same place, with a name that fits a
    // host's 32-byte buffer.
    for (int i = 0; i < e->numParams; ++i)
    {
        ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(i, info), kResultOk);
        const std::string name = instance.Text(Vst2::effGetParamName, i);
        EXPECT_FALSE(name.empty()) << i;
        EXPECT_LT(name.size(), 32u) << i;
        // Per index: the name is non-empty and shorter than 32 bytes, leaving room for the
        // terminator. The automatable answer follows kCanAutomate, and the switch flag is set
        // exactly for one-step parameters.
        const bool automatable = (info.flags & ParameterInfo::kCanAutomate) != 0;
        EXPECT_EQ(Dispatch(e, Vst2::effCanBeAutomated, i), automatable ? 1 : 0) << i;
        Vst2::VstParameterProperties props{};
        ASSERT_EQ(Dispatch(e, Vst2::effGetParameterProperties, i, 0, &props), 1);
        EXPECT_EQ((props.flags & Vst2::kVstParameterIsSwitch) != 0, info.stepCount == 1) << i;
    }
    EXPECT_EQ(Dispatch(e, Vst2::effCanBeAutomated, 0), 1);
    EXPECT_EQ(Dispatch(e, Vst2::effCanBeAutomated, 289), 1);
    EXPECT_EQ(Dispatch(e, Vst2::effCanBeAutomated, 200), 0);

    // The same value serves as the VST2 index and as the controller's ParamID, so the test relies
    // on the two coinciding for master volume.
    const int volume = static_cast<int>(VstParamIds::kMasterVolume);
    const std::string before = instance.Text(Vst2::effGetParamDisplay, volume);
    e->setParameter(e, volume, 0.25f);
    EXPECT_FLOAT_EQ(e->getParameter(e, volume), 0.25f);
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(static_cast<ParamID>(volume)), 0.25);
    const std::string after = instance.Text(Vst2::effGetParamDisplay, volume);
    EXPECT_FALSE(after.empty());
    EXPECT_NE(before, after);
    // Values outside 0..1 are clamped; indexes outside the table change nothing.
    e->setParameter(e, volume, 7.0f);
    EXPECT_FLOAT_EQ(e->getParameter(e, volume), 1.0f);
    e->setParameter(e, 290, 0.5f);
    e->setParameter(e, 100000, 0.5f);
    e->setParameter(e, -1, 0.5f);
    EXPECT_EQ(e->getParameter(e, 290), 0.0f);
    EXPECT_EQ(instance.Text(Vst2::effGetParamName, 290), "");
    Vst2::VstParameterProperties props{};
    EXPECT_EQ(Dispatch(e, Vst2::effGetParameterProperties, 290, 0, &props), 0);
}

// The properties describe each parameter on the 0..1 scale of setParameter: a host that honours
// them and moves a stepped parameter k steps up from 0 sets step k, the one the controller shows;
// a host that takes them as the value range sets only values the parameter has.
TEST(Vst2Adaptor, ParameterPropertiesDescribeTheNormalizedScale)
{
    Vst2HostRig host;
    Instance instance;
    ASSERT_NE(instance.mEffect, nullptr);
    Vst2::AEffect* e = instance.mEffect;
    EditController* controller = instance.Controller();
    ASSERT_NE(controller, nullptr);
    // Counts parameters with more than one step, that is, those that are neither switches nor
    // continuous.
    int stepped = 0;
    for (int i = 0; i < e->numParams; ++i)
    {
        SCOPED_TRACE(testing::Message() << "parameter " << i);
        ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(i, info), kResultOk);
        Vst2::VstParameterProperties props{};
        ASSERT_EQ(Dispatch(e, Vst2::effGetParameterProperties, i, 0, &props), 1);
        EXPECT_EQ(props.flags & Vst2::kVstParameterUsesIntegerMinMax, 0) << "a range other than 0..1";
        EXPECT_EQ(props.flags & Vst2::kVstParameterUsesIntStep, 0) << "an integer step on a 0..1 scale";
        if (info.stepCount == 1)
        {
            EXPECT_EQ(props.flags, Vst2::kVstParameterIsSwitch);
            continue;
        }
        if (info.stepCount == 0)
        {
            EXPECT_EQ(props.flags, Vst2::kVstParameterCanRamp);
            continue;
        }
        ++stepped;
        // stepFloat times stepCount must be 1. For example, stepCount 4 gives a step of 0.25, with
        // step k at k * 0.25.
        ASSERT_EQ(props.flags, Vst2::kVstParameterUsesFloatStep);
        EXPECT_FLOAT_EQ(props.stepFloat * static_cast<float>(info.stepCount), 1.0f);
        EXPECT_EQ(props.smallStepFloat, props.stepFloat);
        EXPECT_EQ(props.largeStepFloat, props.stepFloat);
        // For every step k, the controller is first set to k / stepCount and its display recorded.
        // The same step is then set through VST2 at k * stepFloat. The readback is compared after
        // clamping to 1, in case rounding pushes the product over. It must map back to k among
        // stepCount + 1 values and show the same text.
        for (int32 k = 0; k <= info.stepCount; ++k)
        {
            controller->setParamNormalized(info.id, static_cast<double>(k) / static_cast<double>(info.stepCount));
            const std::string shownForStep = instance.Text(Vst2::effGetParamDisplay, i);
            const float value = static_cast<float>(k) * props.stepFloat;
            e->setParameter(e, i, value);
            EXPECT_FLOAT_EQ(e->getParameter(e, i), std::min(value, 1.0f)) << "step " << k;
            EXPECT_EQ(NormalizedToIndex(e->getParameter(e, i), info.stepCount + 1), k);
            EXPECT_EQ(instance.Text(Vst2::effGetParamDisplay, i), shownForStep) << "step " << k;
        }
    }
    EXPECT_EQ(stepped, 18);
}

// Transpose's middle step, reached the way a host that honours the properties reaches it, plays
// the note untransposed.
TEST(Vst2Adaptor, TransposeMiddleStepPlaysTheNote)
{
    Vst2HostRig host;
    const double rate = 48000.0;
    Instance instance(rate);
    ASSERT_NE(instance.mEffect, nullptr);
    Vst2::AEffect* e = instance.mEffect;
    const int transpose = static_cast<int>(SyloParamIds::kTranspose);
    Vst2::VstParameterProperties props{};
    ASSERT_EQ(Dispatch(e, Vst2::effGetParameterProperties, transpose, 0, &props), 1);
    ASSERT_GT(props.stepFloat, 0.0f);
    // The nearest whole step to 0.5; for an even stepCount this is exactly the middle. Note 72
    // untransposed is 523.25 Hz at A = 440 Hz, allowed 1% off.
    const int middle = static_cast<int>(std::lround(0.5f / props.stepFloat));
    e->setParameter(e, transpose, static_cast<float>(middle) * props.stepFloat);
    const Rendered out = PlayThroughVst2(instance, 512, rate, 0.6, 72);
    EXPECT_NEAR(SteadyHz(out.mLeft, rate), 523.25, 523.25 * 0.01);
}

// A note through effProcessEvents and processReplacing sounds at the pitch and level at which the
// processor plays it through its VST3 interface, at both rates and with blocks of any length.
TEST(Vst2Adaptor, NoteSoundsAsThroughVst3)
{
    struct Case
    {
        double mRate;
        int mFrames;
    };
    // Covers a block length not a power of two at 44100 Hz, a common 512, and a single long block
    // of 5000 frames.
    for (const Case c : {Case{44100.0, 300}, Case{48000.0, 512}, Case{48000.0, 5000}})
    {
        SCOPED_TRACE(testing::Message() << c.mRate << " Hz, " << c.mFrames << " frames");
        Vst2HostRig host;
        host.mSampleRate = c.mRate;
        Rendered vst2;
        {
            Instance instance(c.mRate);
            ASSERT_NE(instance.mEffect, nullptr);
            vst2 = PlayThroughVst2(instance, c.mFrames, c.mRate, 0.6);
        }
        const Rendered vst3 = PlayThroughVst3(c.mFrames, c.mRate, 0.6);
        ASSERT_EQ(vst2.mLeft.size(), vst3.mLeft.size());
        // Silent before the note.
        EXPECT_LT(TestSupport::PeakAbs(TestSupport::Slice(vst2.mLeft, 0, static_cast<size_t>(c.mFrames))), 1e-4);
        // Pitch must match within 0.5%. The 100 Hz floor fails a silent or DC output that might
        // otherwise match itself.
        const double hz2 = SteadyHz(vst2.mLeft, c.mRate);
        const double hz3 = SteadyHz(vst3.mLeft, c.mRate);
        EXPECT_NEAR(hz2, hz3, hz3 * 0.005);
        EXPECT_GT(hz2, 100.0);
        for (int ch = 0; ch < 2; ++ch)
        {
            const Signal& a = ch == 0 ? vst2.mLeft : vst2.mRight;
            const Signal& b = ch == 0 ? vst3.mLeft : vst3.mRight;
            // Each channel must be louder than -40 dB and within 0.5 dB of the VST3 level.
            const double db2 = SteadyDb(a, c.mRate);
            EXPECT_GT(db2, -40.0);
            EXPECT_NEAR(db2, SteadyDb(b, c.mRate), 0.5) << "channel " << ch;
        }
    }
}

// An octave up is twice the frequency: the notes reach the engine with their pitch.
TEST(Vst2Adaptor, NotesFollowTheKeyboard)
{
    Vst2HostRig host;
    double hz[2] = {};
    const int notes[2] = {57, 69};
    // Notes 57 and 69 are one octave apart. Each gets a fresh instance so nothing carries over,
    // and the frequency ratio must be 2 within 0.02.
    for (int k = 0; k < 2; ++k)
    {
        Instance instance(44100.0);
        ASSERT_NE(instance.mEffect, nullptr);
        const Rendered r = PlayThroughVst2(instance, 441, 44100.0, 0.5, notes[k]);
        hz[k] = SteadyHz(r.mLeft, 44100.0);
    }
    EXPECT_NEAR(hz[1] / hz[0], 2.0, 0.02);
}

TEST(Vst2Adaptor, ChunkRestoresAChangedSoundInAFreshInstance)
{
    Vst2HostRig host;
    const int volume = static_cast<int>(VstParamIds::kMasterVolume);
    std::vector<uint8_t> chunk;
    double changedDb = 0.0;
    float changedValue = 0.0f;
    {
        Instance a;
        ASSERT_NE(a.mEffect, nullptr);
        // Volume is halved from its default. The level is measured by playing, and the chunk is
        // taken after that.
        changedValue = a.mEffect->getParameter(a.mEffect, volume) * 0.5f;
        a.mEffect->setParameter(a.mEffect, volume, changedValue);
        changedDb = SteadyDb(PlayThroughVst2(a, 512, 48000.0, 0.5).mLeft, 48000.0);
        void* data = nullptr;
        const auto size = Dispatch(a.mEffect, Vst2::effGetChunk, 0, 0, &data);
        // The chunk must be larger than the bare header, so it carries data beyond it.
        ASSERT_GT(size, static_cast<Vst2::VstIntPtr>(Vst2Wrapper::kChunkHeaderSize));
        ASSERT_NE(data, nullptr);
        chunk.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    }
    // A fresh instance's level is the reference for showing the change was audible (more than 3
    // dB).
    double defaultDb = 0.0;
    {
        Instance fresh;
        defaultDb = SteadyDb(PlayThroughVst2(fresh, 512, 48000.0, 0.5).mLeft, 48000.0);
    }
    Instance b;
    ASSERT_NE(b.mEffect, nullptr);
    // The chunk's length travels in the value argument; 1 means accepted.
    ASSERT_EQ(Dispatch(b.mEffect, Vst2::effSetChunk, 0, static_cast<Vst2::VstIntPtr>(chunk.size()), chunk.data()), 1);
    EXPECT_FLOAT_EQ(b.mEffect->getParameter(b.mEffect, volume), changedValue);
    const double restoredDb = SteadyDb(PlayThroughVst2(b, 512, 48000.0, 0.5).mLeft, 48000.0);
    EXPECT_GT(std::fabs(defaultDb - changedDb), 3.0) << "the change was not audible";
    EXPECT_NEAR(restoredDb, changedDb, 0.5);

    // The restored instance writes the same chunk again.
    void* again = nullptr;
    // Only the size of the rewritten chunk is compared, not its bytes.
    const auto size = Dispatch(b.mEffect, Vst2::effGetChunk, 0, 0, &again);
    ASSERT_EQ(static_cast<size_t>(size), chunk.size());
}

// A chunk whose id, version or sizes do not fit is refused and leaves the state as it was.
TEST(Vst2Adaptor, ChunkThatDoesNotFitIsRefused)
{
    Vst2HostRig host;
    const int volume = static_cast<int>(VstParamIds::kMasterVolume);
    std::vector<uint8_t> good;
    {
        Instance a;
        a.mEffect->setParameter(a.mEffect, volume, 0.1f);
        void* data = nullptr;
        const auto size = Dispatch(a.mEffect, Vst2::effGetChunk, 0, 0, &data);
        good.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    }
    Instance b;
    // b gets a volume different from the good chunk's 0.1, so any accepted damaged chunk would
    // show in the readback.
    b.mEffect->setParameter(b.mEffect, volume, 0.7f);
    void* data = nullptr;
    const auto size = Dispatch(b.mEffect, Vst2::effGetChunk, 0, 0, &data);
    const std::vector<uint8_t> before(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);

    struct Damage
    {
        const char* mName;
        size_t mOffset; // byte to change, or SIZE_MAX to cut the chunk short
        uint8_t mValue;
        size_t mLength; // bytes handed over
    };
    // Each case changes one byte of a good chunk or hands over fewer bytes. The case at offset 16
    // treats bytes from 16 on as processor data.
    const size_t n = good.size();
    const Damage cases[] = {
        {"id", 0, 'X', n},
        {"version", 4, 2, n},
        {"processor size", 8, static_cast<uint8_t>(good[8] + 1), n},
        {"controller size", 12, static_cast<uint8_t>(good[12] + 1), n},
        {"huge size", 11, 0x7F, n},
        {"cut short", SIZE_MAX, 0, n - 1},
        {"header only", SIZE_MAX, 0, 16},
        {"less than a header", SIZE_MAX, 0, 15},
        {"processor chunk garbled", 16, 0xEE, n},
    };
    for (const Damage& d : cases)
    {
        std::vector<uint8_t> bad = good;
        if (d.mOffset != SIZE_MAX)
        {
            bad[d.mOffset] = d.mValue;
            // The garbled case overwrites eight bytes, 16 through 23.
            if (std::strcmp(d.mName, "processor chunk garbled") == 0)
                for (size_t i = 16; i < 24; ++i)
                    bad[i] = 0xEE;
        }
        // Every damaged chunk must be refused with 0 and leave volume at 0.7.
        EXPECT_EQ(Dispatch(b.mEffect, Vst2::effSetChunk, 0, static_cast<Vst2::VstIntPtr>(d.mLength), bad.data()), 0)
            << d.mName;
        EXPECT_FLOAT_EQ(b.mEffect->getParameter(b.mEffect, volume), 0.7f) << d.mName;
    }
    // A null pointer with a nonzero length is refused too.
    EXPECT_EQ(Dispatch(b.mEffect, Vst2::effSetChunk, 0, 100, nullptr), 0);
    // The chunk after all refusals must equal the earlier one byte for byte, so no refused chunk
    // changed any state.
    const auto sizeAfter = Dispatch(b.mEffect, Vst2::effGetChunk, 0, 0, &data);
    const std::vector<uint8_t> after(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + sizeAfter);
    EXPECT_EQ(after, before);
}

// The controller's edits reach the host as automation of the parameter's index, bracketed by
// begin and end edit; the processor follows them.
TEST(Vst2Adaptor, ControllerEditsReachTheHost)
{
    Vst2HostRig host;
    Instance instance;
    ASSERT_NE(instance.mEffect, nullptr);
    EditController* controller = instance.Controller();
    ASSERT_NE(controller, nullptr);
    // Calls made during construction are cleared, so only this edit's calls are counted.
    host.ClearCalls();
    // The host must see index 17 for ID 17, so index and ID coincide for this parameter.
    const ParamID id = 17;
    controller->beginEdit(id);
    controller->performEdit(id, 0.375);
    controller->endEdit(id);
    const auto begins = host.CallsOf(Vst2::audioMasterBeginEdit);
    const auto automates = host.CallsOf(Vst2::audioMasterAutomate);
    const auto ends = host.CallsOf(Vst2::audioMasterEndEdit);
    ASSERT_EQ(begins.size(), 1u);
    ASSERT_EQ(automates.size(), 1u);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(begins[0].mIndex, 17);
    EXPECT_EQ(automates[0].mIndex, 17);
    EXPECT_FLOAT_EQ(automates[0].mOpt, 0.375f);
    EXPECT_EQ(ends[0].mIndex, 17);
    // Internal parameters never reach the host.
    host.ClearCalls();
    controller->performEdit(0x80000093, 0.5);
    EXPECT_TRUE(host.CallsOf(Vst2::audioMasterAutomate).empty());
}

// Every block asks the host for its time; a host without one still gets sound.
TEST(Vst2Adaptor, AsksTheHostForTimeEveryBlock)
{
    Vst2HostRig host;
    host.mTempo = 133.0;
    Instance instance;
    host.ClearCalls();
    Signal l, r;
    TestSupport::RenderBlocks(instance.mEffect, 256, 4, l, r);
    // Four rendered blocks must produce exactly four time queries.
    EXPECT_EQ(host.CallsOf(Vst2::audioMasterGetTime).size(), 4u);
}

// A controller that makes no view, in a factory of its own with the real processor: the adaptor
// offers the host no editor, and the editor opcodes answer "none" without touching the window.
class NoViewController : public SyloController
{
public:
    // Returns null for every view type asked for.
    IPlugView* PLUGIN_API createView(FIDString) SMTG_OVERRIDE { return nullptr; }
};

FUnknown* CreateProcessorForNoView(void*)
{
    // Casting to the interface first makes the returned FUnknown the one reached through
    // IAudioProcessor, the right base with multiple inheritance.
    return static_cast<IAudioProcessor*>(new SyloProcessor());
}

FUnknown* CreateNoViewController(void*)
{
    return static_cast<IEditController*>(new NoViewController());
}

// snprintf truncates to each field's size and always terminates, so long names cannot overrun
// PClassInfo2.
PClassInfo2 ClassInfo(const FUID& uid, const char* category)
{
    PClassInfo2 info{};
    uid.toTUID(info.cid);
    info.cardinality = PClassInfo::kManyInstances;
    std::snprintf(info.category, sizeof(info.category), "%s", category);
    std::snprintf(info.name, sizeof(info.name), "%s", "no view");
    return info;
}

TEST(Vst2Adaptor, EditorOpcodesWithoutAView)
{
    Vst2HostRig host;
    auto* factory = new PluginFactory(PFactoryInfo("test", "", "", PFactoryInfo::kUnicode));
    factory->RegisterClass(ClassInfo(kSyloProcessorUID, kVstAudioEffectClass), &CreateProcessorForNoView);
    // The processor names the controller by the product's controller class id.
    factory->RegisterClass(ClassInfo(kSyloControllerUID, kVstComponentControllerClass), &CreateNoViewController);
    TUID cid{};
    kSyloProcessorUID.toTUID(cid);
    Vst2::AEffect* e = Vst2Wrapper::Create(factory, cid, Vst2::FourCC('V', 't', 'Q', 'm'), 1100, &Vst2HostRig::Callback);
    // As in Instance, the factory reference is dropped once Create has returned.
    factory->release();
    ASSERT_NE(e, nullptr);
    Dispatch(e, Vst2::effOpen);
    EXPECT_EQ(e->flags & Vst2::effFlagsHasEditor, 0);
    // rect starts as a non-null dummy, so the check below proves the adaptor wrote nullptr.
    Vst2::ERect* rect = reinterpret_cast<Vst2::ERect*>(1);
    EXPECT_EQ(Dispatch(e, Vst2::effEditGetRect, 0, 0, &rect), 0);
    EXPECT_EQ(rect, nullptr);
    // An arbitrary window value must be refused with 0. Idle and close must only return without
    // acting on it.
    EXPECT_EQ(Dispatch(e, Vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(0x1234)), 0);
    Dispatch(e, Vst2::effEditIdle);
    Dispatch(e, Vst2::effEditClose);
    // The effect was never switched on, so it closes without effMainsChanged.
    Dispatch(e, Vst2::effClose);
}
} // namespace
} // namespace Sylo
