/*
 * Runs voice modules block by block on a ModuleBench with subnormal arithmetic enabled, then reads
 * their internal recursive states directly and checks that none is subnormal. The first test wires
 * inputs, keyboard, envelope, LFO, mixer, filter and VCA into one voice, so each module's state
 * decays the way it would after a real note. The second test decays a single filter from an
 * impulse and checks every block on the way down.
 */
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Envelope.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Keyboard.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Lfo.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/MiniMixer.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/MultiModeFilter.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ProgInputs.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Vca.h"
#include "tests/unit/voicedsp/VoiceDspRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace Sylo::VoiceDspTest
{
namespace
{
// A resonant note through mixer, filter and VCA, shaped by an envelope, an LFO and a gliding
// keyboard, then ten seconds of silence with flush-to-zero off: every recursive state has either
// settled to exactly 0 or stays in the normal range. Per-sample states that are left to the
// kernel's flush-to-zero mode (where the kernel has one) are not asked.
TEST(DenormalGuard, NoStateIsSubnormalAfterAResonantNoteAndTenSecondsOfSilence)
{
    // Held for the whole test so the hardware does not flush subnormals; without it every
    // IsSubnormal check below could pass without the modules guarding anything.
    DenormalsOn denormals;
    constexpr float kRate = 44100.0f;
    ModuleBench bench(kRate);
    auto& filterParams = bench.LiveRecord<MultiModeFilterParameters>(kModuleSlot_MultiModeFilter);
    // Keeps the existing header and overwrites the remaining fields of the filter record in their
    // declared order.
    filterParams = {filterParams.mHeader, 800.0f, 0.97f, 0.0f, 1};
    auto& mixerParams = bench.LiveRecord<MiniMixerParameters>(kModuleSlot_MiniMixer);
    mixerParams.mLevels[0] = 1.0f;
    auto& vcaParams = bench.LiveRecord<VcaParameters>(kModuleSlot_Vca);
    vcaParams.mLevel = 1.0f;
    vcaParams.mOn = 1;
    auto& envParams = bench.LiveRecord<EnvelopeParameters>(kModuleSlot_Envelope1);
    envParams.mAttack = 5.0f;
    envParams.mDecay = 300.0f;
    envParams.mRelease = 300.0f;
    envParams.mSustain = 0.6f;
    envParams.mAttackCurve = 1.684f;
    envParams.mDecayCurve = 3.016f;
    envParams.mReleaseCurve = 3.2248f;
    envParams.mBreakLevel = 1.0f;
    auto& lfoParams = bench.LiveRecord<LfoParameters>(kModuleSlot_VoiceLfo);
    lfoParams.mWaveform = Lfo::kSine;
    lfoParams.mRate = 5.0f;
    lfoParams.mFadeDelay = 0.1f;
    lfoParams.mFadeTime = 5.0f;
    auto& keyboardParams = bench.LiveRecord<KeyboardParameters>(kModuleSlot_Keyboard);
    for (auto& zone : keyboardParams.mZones)
        zone = {0x01457F00u, 1.0f, 0.0037f};
    auto& inputParams = bench.LiveRecord<ProgInputsParameters>(kModuleSlot_ProgInputs);
    inputParams.mModeWord = ProgInputs::kTakeRecordValuesBit;
    inputParams.mPitchBend = 0.3f;
    inputParams.mModWheel = 0.2f;
    bench.LiveRecord<MultiParameters>(kModuleSlot_Multi).mBendWord = 0x05000000u;
    // Glide on with a 20 ms glide time gives the keyboard a glide state that must settle during
    // the silence.
    bench.ProgramHeader().mFlags = Keyboard::kGlideOnBit;
    bench.ProgramHeader().mGlideTime = 20.0f;

    auto filter = std::make_unique<MultiModeFilter>();
    auto mixer = std::make_unique<MiniMixer>();
    auto vca = std::make_unique<Vca>();
    auto envelope = std::make_unique<Envelope>();
    auto lfo = std::make_unique<Lfo>();
    auto keyboard = std::make_unique<Keyboard>();
    auto inputs = std::make_unique<ProgInputs>();
    KernelGlobals* globals = &bench.Globals();
    filter->Init(globals, &filterParams, 0, 5u);
    mixer->Init(globals, &mixerParams, 0);
    vca->Init(globals, &vcaParams, 0, 6u);
    envelope->Init(globals, &envParams, 0);
    lfo->Init(globals, &lfoParams, 0, 7u);
    keyboard->Init(globals, &keyboardParams, 0);
    inputs->Init(globals, &inputParams, 0);

    // Only the outputs read later in the loop are connected, except ProgInputs, which gets all of
    // them.
    ModulePorts mixerPorts, filterPorts, vcaPorts, envPorts, lfoPorts, keyboardPorts, inputPorts;
    mixerPorts.ConnectOutput(0);
    filterPorts.ConnectOutput(0);
    vcaPorts.ConnectOutput(0);
    vcaPorts.ConnectOutput(1);
    envPorts.ConnectOutput(0);
    lfoPorts.ConnectOutput(0);
    keyboardPorts.ConnectOutput(1);
    for (int port = 0; port < ProgInputs::kOutputCount; ++port)
        inputPorts.ConnectOutput(port);

    SineSource note(440.0, 0.5, kRate);
    const float silence[kKernelBlockSize] = {};
    // Half a second of note, rounded down to whole blocks; the silence adds ten seconds more, also
    // rounded down.
    const int noteBlocks = static_cast<int>(0.5 * kRate / kKernelBlockSize);
    const int totalBlocks = noteBlocks + static_cast<int>(10.0 * kRate / kKernelBlockSize);
    keyboard->TakeNote(0, 100); // glides down to note 0, towards 0
    keyboard->Gate(1.0f);
    for (int block = 0; block < totalBlocks; ++block)
    {
        // Zeroing bend and wheel as the note ends makes their smoothers decay towards 0, which is
        // where subnormal values would appear.
        const bool sounding = block < noteBlocks;
        if (block == noteBlocks)
        {
            inputParams.mPitchBend = 0.0f;
            inputParams.mModWheel = 0.0f;
        }
        // Modules run in dependency order, because each consumer reads outputs its sources wrote
        // earlier in the same block.
        ModuleBench::Process(*inputs, inputPorts);
        ModuleBench::Process(*keyboard, keyboardPorts);
        envPorts.SetInput(0, sounding ? 1.0f : 0.0f);
        ModuleBench::Process(*envelope, envPorts);
        lfoPorts.SetInput(0, sounding ? 1.0f : 0.0f);
        ModuleBench::Process(*lfo, lfoPorts);
        mixerPorts.ConnectAudio(0, sounding ? note.Block(block) : silence);
        ModuleBench::Process(*mixer, mixerPorts);
        filterPorts.ConnectAudio(0, mixerPorts.Output(0));
        filterPorts.SetInput(3, keyboardPorts.Output(1)[kControlValueLane]);
        filterPorts.SetInput(1, lfoPorts.Output(0)[kControlValueLane] * 0.1f);
        ModuleBench::Process(*filter, filterPorts);
        vcaPorts.ConnectOutput(0);
        vcaPorts.ConnectOutput(1);
        vcaPorts.ConnectAudio(0, filterPorts.Output(0));
        // Adding 0.5 to the value lane turns the envelope's output back into its 0..1 level, as
        // EnvelopeRig::Level does.
        vcaPorts.SetInput(1, envPorts.Output(0)[kControlValueLane] + 0.5f);
        ModuleBench::Process(*vca, vcaPorts);
        bench.EndBlock();
    }

    struct State
    {
        std::string mName;
        float mValue;
    };
    // Copies each state by value after the last block; the names are only there for the failure
    // messages.
    const std::vector<State> states = {
        {"filter band", filter->mBand},         {"filter low", filter->mLow},
        {"filter g", filter->mG},               {"filter k", filter->mK},
        {"filter morph", filter->mMorph},       {"filter weight", filter->mBandWeight},
        {"filter cutoff", filter->mCutoff},     {"filter previous output", filter->mPreviousOutput},
        {"filter previous input", filter->mPreviousInput},
        {"mixer gain", mixer->mGains[0]},       {"vca high-pass", vca->mHighPass},
#if !SYLO_KERNEL_FLUSHES_DENORMALS
        {"vca gain", vca->mGain},
#endif
        {"envelope level", envelope->mLevel},
        {"envelope sustain", envelope->mSustain}, {"envelope segment", envelope->mSegment.mPhase},
        {"lfo fade", lfo->mFade},               {"lfo output", lfo->mOutput},
        {"keyboard bend", keyboard->mBend},     {"keyboard glide", keyboard->mGlideNote},
        {"inputs bend", inputs->mSmoothed[ProgInputs::kBend]},
        {"inputs wheel", inputs->mSmoothed[ProgInputs::kModWheel]},
        {"inputs event", inputs->mSmoothedEvent},
    };
    for (const State& s : states)
        EXPECT_FALSE(IsSubnormal(s.mValue)) << s.mName << " = " << s.mValue;
    for (int i = 0; i < kKernelBlockSize; ++i)
    {
        EXPECT_FALSE(IsSubnormal(vcaPorts.Output(0)[i])) << "VCA output " << i;
        // The filter output must also be near zero, so the check on subnormals is made after the
        // signal has really died away and not while it is still ringing.
        EXPECT_LT(std::fabs(filterPorts.Output(0)[i]), 1e-20f) << "the filter has died away";
    }
    // Glide, bend and envelope must all have finished, so their states were checked in the settled
    // condition the test is about.
    EXPECT_LT(std::fabs(keyboard->mGlideNote), 1e-30f);
    EXPECT_LT(std::fabs(keyboard->mBend), 1e-30f);
    EXPECT_EQ(envelope->mStage, Envelope::kStageIdle);
}
// A decaying filter state stops on the guard's grid (multiples of about 1.2e-32, far above the
// subnormal range) and never passes through subnormal values on its way down.
TEST(DenormalGuard, FilterStatesStopAboveTheSubnormalRange)
{
    DenormalsOn denormals;
    ModuleBench bench(44100.0f);
    auto& params = bench.LiveRecord<MultiModeFilterParameters>(kModuleSlot_MultiModeFilter);
    // Header kept; the remaining fields are set in declared order with a 1000 first value and
    // zeros after it.
    params = {params.mHeader, 1000.0f, 0.0f, 0.0f, 1};
    MultiModeFilter filter{};
    filter.Init(&bench.Globals(), &params, 0, 5u);
    bench.ConnectOutput(0);
    // Only the first sample is 0.5; the rest of the block is zero-initialised.
    float impulse[kKernelBlockSize] = {0.5f};
    const float silence[kKernelBlockSize] = {};
    bench.ConnectAudio(0, impulse);
    bench.RunBlock(filter);
    bench.ConnectAudio(0, silence);
    // Each block is asserted separately, so the first subnormal state or output sample stops the
    // test and reports its block index.
    for (int block = 0; block < 1378; ++block)
    {
        bench.RunBlock(filter);
        ASSERT_FALSE(IsSubnormal(filter.mBand) || IsSubnormal(filter.mLow)) << block;
        for (int i = 0; i < kKernelBlockSize; ++i)
            ASSERT_FALSE(IsSubnormal(bench.Output(0)[i])) << block;
    }
    // Both states must end below 1e-30, so the decay must really have stopped and not merely
    // slowed.
    EXPECT_LT(std::fabs(filter.mBand), 1e-30f);
    EXPECT_LT(std::fabs(filter.mLow), 1e-30f);
}
} // namespace
} // namespace Sylo::VoiceDspTest
