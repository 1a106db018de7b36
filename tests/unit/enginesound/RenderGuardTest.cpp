// A guard for refactors that must not change the sound: the default sound and a set of edited
// sounds are rendered through the processor (host blocks, the kernel's floating-point mode on) and
// compared bit for bit with stored references: a hash of every sample and a few samples kept as
// their bit patterns, so that a mismatch also shows how far off it is.
//
// Noise seeds normally come from the clock; the guard fixes them (and the voice programmer's
// "RANDOM" generator) so that a render is the same in every run.
//
// When a change is meant to change the sound, print the new references and paste them into
// RenderGuardReference.h:
//   SYLO_RENDER_GUARD_PRINT=1 ./enginesound_tests --gtest_filter='RenderGuard.*'
// A change that may move rounding (not the sound) can be checked sample by sample instead: write
// the renders of the code before it and of the code after it as raw interleaved float32 files
// (SYLO_RENDER_GUARD_DUMP=<folder>, one <name>.f32 per sound) and compare the two folders.
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/VoiceModulator.h"
#include "src/StaticLib/SyloParamIds.h"
#include "tests/unit/enginesound/EngineSoundRig.h"
#include "tests/unit/enginesound/RenderGuardReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace Sylo
{
namespace
{
using namespace SyloParamIds;
using TestSupport::EngineSoundRig;
using TestSupport::Stereo;

struct GuardCase
{
    const char* mName;
    double mRate;
    std::function<void(EngineSoundRig&)> mEdit; // empty: the default sound
    bool mMonoLine = false;                     // a legato line instead of a chord
};

void Append(Stereo& to, const Stereo& more)
{
    to.mLeft.insert(to.mLeft.end(), more.mLeft.begin(), more.mLeft.end());
    to.mRight.insert(to.mRight.end(), more.mRight.begin(), more.mRight.end());
}

// A chord held for 0.6 s and its release, or a legato line of three notes.
Stereo Play(EngineSoundRig& rig, bool monoLine)
{
    Stereo out;
    if (monoLine)
    {
        rig.NoteOn(48);
        Append(out, rig.Render(0.25));
        rig.NoteOn(55);
        Append(out, rig.Render(0.1));
        rig.NoteOff(48);
        Append(out, rig.Render(0.15));
        rig.NoteOn(60);
        rig.NoteOff(55);
        Append(out, rig.Render(0.25));
        rig.NoteOff(60);
    }
    else
    {
        rig.NoteOn(57, 0.9f);
        rig.NoteOn(60, 0.7f);
        rig.NoteOn(64, 0.5f);
        Append(out, rig.Render(0.6));
        rig.NoteOff(57);
        rig.NoteOff(60);
        rig.NoteOff(64);
    }
    Append(out, rig.Render(0.4));
    return out;
}

uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// FNV-1a over the bit patterns of the left channel, then the right.
uint64_t Hash(const Stereo& s)
{
    uint64_t h = 1469598103934665603ull;
    for (const auto* channel : {&s.mLeft, &s.mRight})
        for (float v : *channel)
        {
            const uint32_t bits = Bits(v);
            for (int b = 0; b < 4; ++b)
            {
                h ^= (bits >> (8 * b)) & 0xFFu;
                h *= 1099511628211ull;
            }
        }
    return h;
}

// Where the kept samples are taken: spread over the note and its release, both channels.
size_t ProbeIndex(int probe, size_t length)
{
    return (length * static_cast<size_t>(2 * probe + 1)) / (2 * RenderGuard::kProbeCount);
}

float Probe(const Stereo& s, int probe)
{
    const size_t i = ProbeIndex(probe, s.mLeft.size());
    return (probe % 2 == 0) ? s.mLeft[i] : s.mRight[i];
}

std::vector<GuardCase> Cases()
{
    return {
        {"DefaultSound", 44100.0, {}},
        {"DefaultSound48k", 48000.0, {}},
        {"FilterAndEnvelopes", 44100.0, [](EngineSoundRig& r) {
             r.Set(kVcfMode, 1.0f);
             r.Set(kVcfFreq, 0.45f);
             r.Set(kVcfRes, 0.8f);
             r.Set(kVcfModAmount, 0.85f);
             r.Set(kEnv1Attack, 0.3f);
             r.Set(kEnv1Decay, 0.5f);
             r.Set(kEnv1Sustain, 0.6f);
             r.Set(kEnv2Attack, 0.2f);
             r.Set(kEnv2Decay, 0.4f);
             r.Set(kEnv2Sustain, 0.3f);
         }},
        {"Oscillators", 44100.0, [](EngineSoundRig& r) {
             r.Set(kVcoHardSync, 1.0f);
             r.Set(kVco1Pw, 0.3f);
             r.Set(kVco2Pw, 0.8f);
             r.Set(kVco2FreqCoarse, 0.7f);
             r.Set(kVco2FreqFine, 0.6f);
             r.Set(kVco1Mix, 0.9f);
             r.Set(kVco2Mix, 0.2f);
             r.Set(kSubOscNoiseMix, 0.1f);
             r.Set(kSubOscWaveshape, 1.0f);
             r.Set(kSubOscPulseWidth, 0.25f);
             r.Set(kSubOscOctave, 1.0f);
         }},
        {"Modulation", 44100.0, [](EngineSoundRig& r) {
             r.Set(kLfo1Freq, 0.7f);
             r.Set(kLfo2Freq, 0.6f);
             r.Set(kLfo2Waveshape, 0.5f);
             r.Set(kLfo2Retrig, 1.0f);
             r.Set(kVco1ModSource, 0.0f);
             r.Set(kVco1ModAmount, 0.8f);
             r.Set(kVco2ModSource, 1.0f);
             r.Set(kVco2ModAmount, 0.3f);
             r.Set(kVcfModSource, 0.5f);
             r.Set(kModulationMatrixOnOff, 1.0f);
             for (uint32_t slot = 0; slot < kNumMatrixSlots; ++slot)
                 r.Set(kFirstModulationAmount + slot, 0.2f + 0.08f * static_cast<float>(slot));
         }},
        {"Effects", 44100.0, [](EngineSoundRig& r) {
             r.Set(kOverdriveOnOff, 1.0f);
             r.Set(kOverdriveDrive, 0.7f);
             r.Set(kOverdriveDryWet, 0.6f);
             r.Set(kOverdriveDamping, 0.4f);
             r.Set(kChorusOnOff, 1.0f);
             r.Set(kChorusShape, 1.0f);
             r.Set(kChorusDepth, 0.7f);
             r.Set(kChorusFeedback, 0.6f);
             r.Set(kChorusDryWet, 0.5f);
             r.Set(kDelayOnOff, 1.0f);
             r.Set(kDelayTimeLeft, 0.2f);
             r.Set(kDelayTimeRight, 0.3f);
             r.Set(kDelayFeedbackLeft, 0.6f);
             r.Set(kDelayPingPong, 0.0f);
             r.Set(kDelayDryWet, 0.5f);
         }},
        {"ArpeggiatorSynced", 44100.0, [](EngineSoundRig& r) {
             r.Set(kArpeggiator, 1.0f);
             r.Set(kArpeggiatorSync, 1.0f);
             r.Set(kArpeggiatorMode, 0.5f);
             r.Set(kArpeggiatorOctave, 1.0f);
             r.Set(kDelayTempoSync, 1.0f);
             r.Set(kChorusTempoSync, 1.0f);
         }},
        {"MonoGlide", 44100.0, [](EngineSoundRig& r) {
             r.Set(kPlayingModes, 0.0f);
             r.Set(kPortamentoOnOff, 1.0f);
             r.Set(kPortamentoTime, 0.4f);
             r.Set(kTranspose, 0.6f);
             r.Set(kMasterTune, 0.55f);
         }, true},
        {"VoiceProgrammerAndKbdFollow", 44100.0, [](EngineSoundRig& r) {
             r.Set(kVoiceProgrammerOnOff, 1.0f);
             r.Set(kKbdFollowOnOff, 1.0f);
             for (uint32_t board = 0; board < 3; ++board)
             {
                 r.Set(kFirstBoardOnOff + board, 1.0f);
                 for (uint32_t p = 0; p < kNumVoiceProgrammerParams; ++p)
                     r.Set(VoiceProgrammerCell(board, p), 0.15f + 0.1f * static_cast<float>(board + p));
             }
             for (uint32_t p = 0; p < kNumVoiceProgrammerParams; ++p)
             {
                 r.Set(kFirstVoiceProgrammerParamOnOff + p, 1.0f);
                 r.Set(kFirstKbdFollowParamOnOff + p, (p % 2 == 0) ? 1.0f : 0.0f);
             }
         }},
    };
}

Stereo RenderCase(const GuardCase& c)
{
    FixNoiseSeeds(true, 12345u);
    VoiceModulator::SeedRandom(777u);
    Stereo out;
    {
        EngineSoundRig rig(c.mRate);
        rig.Render(0.02);
        if (c.mEdit)
        {
            c.mEdit(rig);
            rig.Render(0.1); // the edits settle before the notes
        }
        out = Play(rig, c.mMonoLine);
    }
    FixNoiseSeeds(false);
    return out;
}

std::string ReferenceLine(const GuardCase& c, const Stereo& s)
{
    char buffer[512];
    int n = std::snprintf(buffer, sizeof(buffer), "    {\"%s\", %zu, 0x%016llxull, {", c.mName, s.mLeft.size(),
                          static_cast<unsigned long long>(Hash(s)));
    for (int p = 0; p < RenderGuard::kProbeCount; ++p)
        n += std::snprintf(buffer + n, sizeof(buffer) - static_cast<size_t>(n), "%s0x%08xu", p ? ", " : "",
                           Bits(Probe(s, p)));
    std::snprintf(buffer + n, sizeof(buffer) - static_cast<size_t>(n), "}},");
    return buffer;
}

const RenderGuard::Reference* FindReference(const char* name)
{
    for (const RenderGuard::Reference& r : RenderGuard::kReferences)
        if (std::strcmp(r.mName, name) == 0)
            return &r;
    return nullptr;
}

float FromBits(uint32_t bits)
{
    float v;
    std::memcpy(&v, &bits, sizeof(v));
    return v;
}

void Dump(const char* folder, const GuardCase& c, const Stereo& s)
{
    const std::string path = std::string(folder) + "/" + c.mName + ".f32";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    for (size_t i = 0; i < s.mLeft.size(); ++i)
    {
        const float frame[2] = {s.mLeft[i], s.mRight[i]};
        std::fwrite(frame, sizeof(float), 2, file);
    }
    std::fclose(file);
}

TEST(RenderGuard, RendersStayBitIdentical)
{
    const bool print = std::getenv("SYLO_RENDER_GUARD_PRINT") != nullptr;
    for (const GuardCase& c : Cases())
    {
        SCOPED_TRACE(c.mName);
        const Stereo s = RenderCase(c);
        if (print)
            std::printf("%s\n", ReferenceLine(c, s).c_str());
        if (const char* folder = std::getenv("SYLO_RENDER_GUARD_DUMP"))
            Dump(folder, c, s);
        // A guard over silence would guard nothing.
        EXPECT_GT(TestSupport::Peak(s), 0.01);

        const RenderGuard::Reference* ref = FindReference(c.mName);
        if (ref == nullptr)
        {
            ADD_FAILURE() << "no reference; print them (see the top of this file):\n" << ReferenceLine(c, s);
            continue;
        }
        if (s.mLeft.size() != ref->mLength)
        {
            ADD_FAILURE() << "length " << s.mLeft.size() << " against " << ref->mLength;
            continue;
        }
        for (int p = 0; p < RenderGuard::kProbeCount; ++p)
            EXPECT_EQ(Bits(Probe(s, p)), ref->mProbes[p])
                << "sample " << ProbeIndex(p, s.mLeft.size()) << (p % 2 == 0 ? " left" : " right") << ": "
                << Probe(s, p) << " against " << FromBits(ref->mProbes[p]);
        EXPECT_EQ(Hash(s), ref->mHash) << "now:\n" << ReferenceLine(c, s);
    }
}

// The guard means something only if a render repeats exactly within one process, whatever ran
// before it.
TEST(RenderGuard, SameRenderTwice)
{
    const GuardCase c = Cases()[5]; // effects: delay lines, chorus noise
    EXPECT_EQ(Hash(RenderCase(c)), Hash(RenderCase(c)));
}
} // namespace
} // namespace Sylo
