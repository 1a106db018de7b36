// The effects and the output stage skip the sample loops of a block in which they are at rest.
// What comes out must not change by a bit: the same performance is rendered with the shortcut
// allowed and forbidden, through the processor, and compared sample for sample. The performance
// starts from silence, leaves gaps long enough for the stages to come to rest (the delay between
// its echoes), changes the delay time while nothing sounds (the read heads glide through quiet
// blocks) and plays again, so that every stage leaves its rest with the state it must have.
#include "AudioFramework/LumoV2/src/Common/Kernel/SoftwareAudioKernel.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/Program.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Delay.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Distortion.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/DspHelpers.h"
#include "src/StaticLib/SyloParamIds.h"
#include "tests/unit/enginesound/EngineSoundRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

namespace Sylo
{
namespace
{
using namespace SyloParamIds;
using TestSupport::EngineSoundRig;
using TestSupport::Stereo;

void Append(Stereo& to, const Stereo& more)
{
    to.mLeft.insert(to.mLeft.end(), more.mLeft.begin(), more.mLeft.end());
    to.mRight.insert(to.mRight.end(), more.mRight.begin(), more.mRight.end());
}

Stereo Perform(const std::function<void(EngineSoundRig&)>& edit, bool shortcuts)
{
    AllowQuietShortcuts(shortcuts);
    FixNoiseSeeds(true, 7u);
    Stereo out;
    {
        EngineSoundRig rig(44100.0);
        edit(rig);
        Append(out, rig.Render(0.15));
        rig.NoteOn(48, 0.9f);
        rig.NoteOn(55, 0.6f);
        Append(out, rig.Render(0.25));
        rig.NoteOff(48);
        rig.NoteOff(55);
        Append(out, rig.Render(0.9));
        rig.Set(kDelayTimeLeft, 0.35f);
        Append(out, rig.Render(0.4));
        rig.NoteOn(60, 0.8f);
        Append(out, rig.Render(0.15));
        rig.NoteOff(60);
        Append(out, rig.Render(0.5));
    }
    FixNoiseSeeds(false);
    AllowQuietShortcuts(true);
    return out;
}

void EffectsOn(EngineSoundRig& r)
{
    r.Set(kOverdriveOnOff, 1.0f);
    r.Set(kOverdriveDrive, 0.8f);
    r.Set(kOverdriveDryWet, 0.7f);
    r.Set(kChorusOnOff, 1.0f);
    r.Set(kChorusFeedback, 0.5f);
    r.Set(kChorusDryWet, 0.5f);
    r.Set(kDelayOnOff, 1.0f);
    r.Set(kDelayTimeLeft, 0.15f);
    r.Set(kDelayTimeRight, 0.2f);
    r.Set(kDelayFeedbackLeft, 0.3f);
    r.Set(kDelayFeedbackRight, 0.3f);
    r.Set(kDelayDryWet, 0.6f);
}

size_t FirstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            return i;
    return a.size() == b.size() ? a.size() : std::min(a.size(), b.size());
}

TEST(QuietShortcuts, RendersMatchTheFullPathBitForBit)
{
    struct Case
    {
        const char* mName;
        std::function<void(EngineSoundRig&)> mEdit;
    };
    const Case cases[] = {
        {"effects off", [](EngineSoundRig&) {}},
        {"effects on", [](EngineSoundRig& r) { EffectsOn(r); }},
        {"ping-pong, noise chorus", [](EngineSoundRig& r) {
             r.Set(kChorusOnOff, 1.0f);
             r.Set(kChorusShape, 1.0f);
             r.Set(kDelayOnOff, 1.0f);
             r.Set(kDelayPingPong, 1.0f);
             r.Set(kDelayDamping, 0.7f);
             r.Set(kDelayTimeLeft, 0.1f);
             r.Set(kDelayDryWet, 0.5f);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        const Stereo full = Perform(c.mEdit, false);
        const Stereo quick = Perform(c.mEdit, true);
        ASSERT_EQ(full.mLeft.size(), quick.mLeft.size());
        EXPECT_EQ(FirstDifference(full.mLeft, quick.mLeft), full.mLeft.size()) << "left";
        EXPECT_EQ(FirstDifference(full.mRight, quick.mRight), full.mRight.size()) << "right";
        float peak = 0.0f;
        for (float v : full.mLeft)
            peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.01f) << "the performance is heard";
    }
}
// After a note has died away the stages must be at rest again, or their quiet blocks never
// return and an idle instance keeps paying for the full effect path. Under flush-to-zero a
// recursion of the form x += (target - x) * k could stop at about 1e-36 and stay there.
TEST(QuietShortcuts, EffectsThatPlayedComeToRest)
{
    for (const float feedback : {0.3f, 0.5f})
    {
        SCOPED_TRACE(feedback);
        EngineSoundRig rig(44100.0);
        rig.PlainSound();
        EffectsOn(rig);
        rig.Set(kDelayFeedbackLeft, feedback);
        rig.Set(kDelayFeedbackRight, feedback);
        rig.NoteOn(48, 0.9f);
        rig.NoteOn(55, 0.7f);
        rig.Render(0.5);
        rig.NoteOff(48);
        rig.NoteOff(55);
        rig.Render(60.0);
        auto* kernel = static_cast<SoftwareAudioKernel*>(rig.Processor().GetKernel());
        ASSERT_NE(kernel, nullptr);
        ASSERT_NE(kernel->ProgramAt(0), nullptr);
        const auto& distortion = *static_cast<Distortion*>(kernel->ProgramAt(0)->GetModule(kModuleSlot_Distortion));
        const auto& delay = *static_cast<Delay*>(kernel->ProgramAt(0)->GetModule(kModuleSlot_Delay));
        EXPECT_TRUE(IsPositiveZero(distortion.mStateA)) << distortion.mStateA;
        EXPECT_TRUE(IsPositiveZero(distortion.mStateB)) << distortion.mStateB;
        EXPECT_TRUE(IsPositiveZero(distortion.mInputLevel)) << distortion.mInputLevel;
        EXPECT_TRUE(IsPositiveZero(distortion.mOutputLevel)) << distortion.mOutputLevel;
        for (const Delay::Side& side : delay.mSides)
        {
            EXPECT_TRUE(IsPositiveZero(side.mLow)) << side.mLow;
            EXPECT_TRUE(IsPositiveZero(side.mBand)) << side.mBand;
        }
    }
}
} // namespace
} // namespace Sylo
