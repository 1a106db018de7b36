// Keys of the on-screen keyboard around a restart of the slot, heard through the processor. Their
// words reach the kernel through its command ring, so unlike host keys the processor cannot hold
// them back while the slot restarts: a press or a release that meets the restart must still be
// played once the slot runs again, in its order. Host blocks are one kernel block long, so that a
// key moves a kernel block at a time around the restart's own block.
#include "AudioFramework/LumoV2/src/Common/Kernel/SoftwareAudioKernel.h"
#include "src/StaticLib/SyloParamIds.h"
#include "tests/support/AssertCapture.h"
#include "tests/unit/enginesound/EngineSoundRig.h"
#include "tests/unit/enginesound/KeyStateChecks.h"
#include "WrapperLib/src/Params/ParamIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace Sylo
{
namespace
{
using namespace SyloParamIds;
using TestSupport::EngineSoundRig;
using TestSupport::Samples;
using TestSupport::Stereo;

constexpr double kRate = 44100.0;
constexpr int kKey = 60;
constexpr int kMaxBlocksAway = 8;    // kernel blocks between the restart's block and the key's event
constexpr double kHeldFor = 0.3;     // the second family's key, held
constexpr double kHeardAfter = 0.05; // by then the slot plays again and the held key sounds
constexpr double kHeard = 0.05;

void SetMono(EngineSoundRig& rig, bool mono)
{
    rig.SetInternal(InternalParamIds::kMonoPoly, mono ? 0.25f : 0.75f);
}

void SetLimit(EngineSoundRig& rig, float normalized) // 0: two voices, 0.5: eight, 1: thirty-two
{
    rig.SetInternal(InternalParamIds::kPolyphonyLimit, normalized);
}

void OnScreenKey(EngineSoundRig& rig, bool down)
{
    rig.SetInternal(InternalParamIds::kFirstNoteStatus + kKey, down ? 0.8f : 0.0f);
}

// A change that restarts the slot (or, for the arpeggiator switched off, hands its keys back to
// the keyboard), made with the host block at the start of which it is sent.
struct Restart
{
    const char* mName;
    std::function<void(EngineSoundRig&)> mBefore; // the setting the rig plays in before it
    std::function<void(EngineSoundRig&)> mMake;
    std::function<void(EngineSoundRig&)> mTwoBlocksLater; // empty: nothing
    // The change travels with the on-screen keyboard's words (internal parameters), so that it can
    // come before or after the key's word in one block. A host parameter's command always follows
    // the words of the block's internal parameters.
    bool mSameQueueAsKeys;
    // A key let go at once is heard: the arpeggiator decides itself whether a key held for a few
    // blocks gets a step.
    bool mShortKeyHeard;
};

std::vector<Restart> Restarts()
{
    const auto arpeggiator = [](int mode) { return [mode](EngineSoundRig& r) { r.SetIndex(kArpeggiator, mode); }; };
    return {
        {"POLY to MONO", [](EngineSoundRig& r) { SetMono(r, false); }, [](EngineSoundRig& r) { SetMono(r, true); }, {},
         true, true},
        {"MONO to POLY", [](EngineSoundRig& r) { SetMono(r, true); }, [](EngineSoundRig& r) { SetMono(r, false); }, {},
         true, true},
        {"polyphony limit 8 to 2", [](EngineSoundRig& r) { SetLimit(r, 0.5f); },
         [](EngineSoundRig& r) { SetLimit(r, 0.0f); }, {}, true, true},
        {"polyphony limit 8 to 32", [](EngineSoundRig& r) { SetLimit(r, 0.5f); },
         [](EngineSoundRig& r) { SetLimit(r, 1.0f); }, {}, true, true},
        {"arpeggiator switched on", arpeggiator(0), arpeggiator(1), {}, false, false},
        {"arpeggiator switched on, and off two blocks later", arpeggiator(0), arpeggiator(1), arpeggiator(0), false,
         true},
        {"arpeggiator switched off", arpeggiator(1), arpeggiator(0), {}, false, false},
        // The arpeggiator stays on through the restart and hands its keys to the keyboard while
        // the slot restarts: a key let go before that is let go after the hand-over.
        {"MONO with the arpeggiator on, switched off two blocks later",
         [](EngineSoundRig& r) {
             SetMono(r, false);
             r.SetIndex(kArpeggiator, 1);
         },
         [](EngineSoundRig& r) { SetMono(r, true); }, arpeggiator(0), true, true},
    };
}

enum class Family
{
    kLetGoDuringRestart, // pressed in the restart's block, let go 0..8 blocks later
    kPressedAfterRestart // pressed 0..8 blocks after the restart's block, held
};

struct Row
{
    const Restart* mRestart;
    Family mFamily;
    int mBlocksAway;
    bool mKeyFirst; // in the restart's block: the key's word before the restart's command
};

std::string Describe(const Row& row)
{
    std::ostringstream out;
    out << row.mRestart->mName << ", key ";
    if (row.mFamily == Family::kLetGoDuringRestart)
        out << "pressed in its block, let go " << row.mBlocksAway << " blocks later";
    else
        out << "pressed " << row.mBlocksAway << " blocks after its block and held";
    if (row.mBlocksAway == 0 || row.mFamily == Family::kLetGoDuringRestart)
        out << (row.mKeyFirst ? " (key's word first)" : " (restart's command first)");
    return out.str();
}

std::vector<Row> Rows(const std::vector<Restart>& restarts)
{
    std::vector<Row> rows;
    for (const Restart& restart : restarts)
        for (bool keyFirst : {true, false})
        {
            if (!keyFirst && !restart.mSameQueueAsKeys)
                continue;
            for (int blocks = 0; blocks <= kMaxBlocksAway; ++blocks)
            {
                rows.push_back({&restart, Family::kLetGoDuringRestart, blocks, keyFirst});
                // A key pressed in a later block than the restart's has only one order.
                if (blocks == 0 || keyFirst)
                    rows.push_back({&restart, Family::kPressedAfterRestart, blocks, keyFirst});
            }
        }
    return rows;
}

// Plays a row: what it finds wrong (nothing: it holds).
std::vector<std::string> Play(const Row& row)
{
    const Restart& restart = *row.mRestart;
    TestSupport::AssertCapture reports;
    EngineSoundRig rig(kRate, 120.0, kKernelBlockSize);
    rig.SendPlainSound();
    rig.Set(kArpeggiatorRate, 1.0f); // the fastest rate: a held key gets a step within a few blocks
    restart.mBefore(rig);
    rig.Render(0.1);

    const bool held = row.mFamily == Family::kPressedAfterRestart;
    const int pressBlock = held ? row.mBlocksAway : 0;
    const int releaseBlock = held ? pressBlock + static_cast<int>(Samples(kHeldFor, kRate) / kKernelBlockSize)
                                  : row.mBlocksAway;
    const int lastBlock = releaseBlock + static_cast<int>(Samples(0.1, kRate) / kKernelBlockSize);
    Stereo out;
    for (int block = 0; block <= lastBlock; ++block)
    {
        if (block == 0)
        {
            if (pressBlock == 0 && row.mKeyFirst)
                OnScreenKey(rig, true);
            restart.mMake(rig);
            if (pressBlock == 0 && !row.mKeyFirst)
                OnScreenKey(rig, true);
        }
        else if (block == pressBlock)
            OnScreenKey(rig, true);
        if (block == 2 && restart.mTwoBlocksLater)
            restart.mTwoBlocksLater(rig);
        if (block == releaseBlock)
            OnScreenKey(rig, false);
        const Stereo s = rig.RenderFrames(kKernelBlockSize);
        out.mLeft.insert(out.mLeft.end(), s.mLeft.begin(), s.mLeft.end());
        out.mRight.insert(out.mRight.end(), s.mRight.begin(), s.mRight.end());
    }

    std::vector<std::string> faults;
    const size_t pressed = static_cast<size_t>(pressBlock * kKernelBlockSize);
    const size_t released = static_cast<size_t>(releaseBlock * kKernelBlockSize);
    const auto peakBetween = [&](size_t from, size_t to) {
        return std::max(TestSupport::PeakAbs(TestSupport::Slice(out.mLeft, from, to)),
                        TestSupport::PeakAbs(TestSupport::Slice(out.mRight, from, to)));
    };
    if (held && peakBetween(pressed + Samples(kHeardAfter, kRate), released) <= kHeard)
        faults.push_back("not heard while held");
    if (!held && restart.mShortKeyHeard && peakBetween(0, out.mLeft.size()) <= kHeard)
        faults.push_back("not heard once the slot plays");
    const std::vector<std::string> ended = TestSupport::FaultsOnceEveryKeyIsUp(rig, reports);
    faults.insert(faults.end(), ended.begin(), ended.end());
    return faults;
}

TEST(OnScreenKeys, KeysPressedOrLetGoAroundARestartAreHeardAndEnd)
{
    // Every change that restarts the slot, the key pressed in the restart's block and let go 0 to
    // 8 kernel blocks later (while the slot restarts: it is heard as a short note once the slot
    // plays, and ends), or pressed 0 to 8 blocks after the restart's block and held (heard while
    // held, once the slot plays). After the release: silence, and no key left in the slot's list
    // or in the arpeggiator.
    const std::vector<Restart> restarts = Restarts();
    const std::vector<Row> rows = Rows(restarts);
    int failing = 0;
    for (const Row& row : rows)
    {
        const std::vector<std::string> faults = Play(row);
        if (faults.empty())
            continue;
        ++failing;
        std::string text;
        for (const std::string& fault : faults)
            text += (text.empty() ? "" : "; ") + fault;
        ADD_FAILURE() << Describe(row) << ": " << text;
    }
    std::printf("%d of %zu rows fail\n", failing, rows.size());
}
} // namespace
} // namespace Sylo
