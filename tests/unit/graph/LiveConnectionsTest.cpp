// Connections added and removed while the program plays and a voice holds its modules end in the
// same graph, module tables and buffer sharing as a program built from scratch with the final list.
#include "tests/support/AssertCapture.h"
#include "tests/unit/graph/GraphTestKernel.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <memory>
#include <vector>

using namespace Sylo;
using namespace Sylo::TestSupport;

namespace
{
const std::vector<Connection> kBase = {
    Connection::Make(kModuleSlot_Keyboard, 1, kModuleSlot_Oscillator1, 4, 16256),
    Connection::Make(kModuleSlot_Keyboard, 1, kModuleSlot_Oscillator2, 4, 16256),
    Connection::Make(kModuleSlot_Oscillator1, 0, kModuleSlot_MiniMixer, 0, 16256),
    Connection::Make(kModuleSlot_Oscillator2, 0, kModuleSlot_MiniMixer, 1, 16256),
    Connection::Make(kModuleSlot_MiniMixer, 0, kModuleSlot_MultiModeFilter, 0, 16256),
    Connection::Make(kModuleSlot_Envelope1, 0, kModuleSlot_MultiModeFilter, 1, 8000, kPolarity_Unipolar),
    Connection::Make(kModuleSlot_ProgramLfo, 0, kModuleSlot_CVModulator1, 0, 16256),
    Connection::Make(kModuleSlot_CVModulator1, 0, kModuleSlot_Oscillator1, 0, 4000),
};
// A voice LFO that was not in the graph, to the second oscillator's pitch (a new module joins).
const Connection kAdded = Connection::Make(kModuleSlot_VoiceLfo, 0, kModuleSlot_Oscillator2, 0, 3000, kPolarity_Bipolar, 2);
// The filter to the VCA: the VCA joins and the slot takes two voice-mix buffers of its own.
const Connection kToVca = Connection::Make(kModuleSlot_MultiModeFilter, 0, kModuleSlot_Vca, 0, 16256);

struct Built
{
    std::unique_ptr<GraphRig> mRig = std::make_unique<GraphRig>();
};

std::unique_ptr<GraphRig> FreshBuild(const std::vector<Connection>& connections)
{
    auto rig = std::make_unique<GraphRig>();
    EXPECT_TRUE(LoadProgram(*rig, [&](ProgramParameterBlock& block, TopArea&) { WriteConnections(block, connections); }));
    EXPECT_EQ(0, rig->Kernel().BuildVoice(0));
    return rig;
}

// What the graph and the voice look like, independent of where in memory things are.
struct Shape
{
    std::vector<int> mOrder;                 // module slots in render order
    std::vector<int> mVoiceKinds;            // kinds in the voice's module table
    std::vector<int> mProgramKinds;          // kinds in the program module table
    std::vector<std::pair<uint64_t, int>> mSourceGroups; // per connection: its key and which buffer group
    std::vector<uint32_t> mRecordCounts;     // arriving/leaving counts of records 0-26
    bool mOwnVoiceMix = false;

    bool operator==(const Shape& o) const
    {
        return mOrder == o.mOrder && mVoiceKinds == o.mVoiceKinds && mProgramKinds == o.mProgramKinds
            && mSourceGroups == o.mSourceGroups && mRecordCounts == o.mRecordCounts && mOwnVoiceMix == o.mOwnVoiceMix;
    }
};

std::string Describe(const Shape& s)
{
    std::string out = "order:";
    for (int v : s.mOrder)
        out += " " + std::to_string(v);
    out += " | voice:";
    for (int v : s.mVoiceKinds)
        out += " " + std::to_string(v);
    out += " | program:";
    for (int v : s.mProgramKinds)
        out += " " + std::to_string(v);
    out += " | sources:";
    for (const auto& g : s.mSourceGroups)
        out += " " + std::to_string(g.second);
    out += " | counts:";
    for (uint32_t c : s.mRecordCounts)
        out += " " + std::to_string(c);
    out += s.mOwnVoiceMix ? " | own mix" : " | shared mix";
    return out;
}

Shape ShapeOf(GraphRig& rig)
{
    GraphKernel& k = rig.Kernel();
    const ModuleManager& g = k.Graph();
    Shape s;
    for (int p = 0; p < g.ModuleCount(); ++p)
        s.mOrder.push_back(g.SlotAt(p));
    for (int i = 0; i < ConnectionManager::MAX_VOICE_MODULES; ++i)
        s.mVoiceKinds.push_back(k.VoiceModule(0, i) ? static_cast<int>(KindOf(k.VoiceModule(0, i))) : -1);
    for (int i = 0; i < ConnectionManager::MAX_PROG_MODULES; ++i)
        s.mProgramKinds.push_back(k.ProgramModule(i) ? static_cast<int>(KindOf(k.ProgramModule(i))) : -1);
    // Buffers numbered in order of first use, so that sharing (one port feeding two connections)
    // shows while addresses do not.
    std::map<const SignalBuffer*, int> groups;
    for (int i = 0; i < g.ConnectionCount(); ++i)
    {
        if (g.At(i).SourceSlot() == kModuleSlot_TopFakeDestination)
            continue; // the padding of the list (a live list may hold one more of them)
        const SignalBuffer* b = k.VoiceSource(0, i);
        int group = -1;
        if (b != nullptr)
        {
            auto it = groups.find(b);
            group = it != groups.end() ? it->second : (groups[b] = static_cast<int>(groups.size()));
        }
        s.mSourceGroups.emplace_back(ConnectionSortKey(g.At(i)), group);
    }
    ProgramParameterBlock& block = *rig.Globals().mProgramData->mLiveBlock;
    for (int slot = 0; slot < kProgramBlockRecordCount; ++slot)
        if (slot != kModuleSlot_ProgramFakeDestination) // where the padding arrives
            s.mRecordCounts.push_back(block.Header(slot)->mHeaderWord & 0xFFFu);
    s.mOwnVoiceMix = k.HasOwnVoiceMix();
    return s;
}

// AddConnection (code 15) with the 16-byte external form, as the modulation matrix sends it.
std::vector<uint32_t> AddCommand(const Connection& c)
{
    const ExternalConnection e = PackConnection(c);
    std::vector<uint32_t> words(12, 0u);
    words[0] = 0xFF00008Fu | (1u << 8);
    std::memcpy(&words[1], e.mBytes, 16);
    return words;
}

// Connection change (code 83) that removes by key.
std::vector<uint32_t> RemoveCommand(const Connection& c)
{
    return {0x001000D3u, 1u,
            (static_cast<uint32_t>(c.DestinationInput()) << 24) | (static_cast<uint32_t>(c.DestinationSlot()) << 16)
                | (static_cast<uint32_t>(c.SourcePort()) << 8) | static_cast<uint32_t>(c.SourceSlot()),
            c.SubIndex()};
}
} // namespace

TEST(LiveConnections, AddAndRemoveWhileAVoiceHoldsModulesMatchAFreshBuild)
{
    std::unique_ptr<GraphRig> live = FreshBuild(kBase);
    const ResourceSnapshot freeAtStart = live->FreeCounts();

    std::vector<Connection> withAdded = kBase;
    withAdded.push_back(kAdded);
    std::unique_ptr<GraphRig> reference = FreshBuild(withAdded);

    live->PushCommand(AddCommand(kAdded));
    live->RenderBlock();
    EXPECT_EQ(0, live->ErrorCount());
    EXPECT_EQ(42, live->Kernel().Graph().ConnectionCount());
    EXPECT_EQ(Describe(ShapeOf(*live)), Describe(ShapeOf(*reference)));
    // The new LFO is a module of its own with its own control buffer.
    const int lfoPosition = live->Kernel().Graph().PositionOf(kModuleSlot_VoiceLfo);
    ASSERT_NE(kNoPosition, lfoPosition);
    EXPECT_EQ(ModuleKind::kLfo, KindOf(live->Kernel().VoiceModule(0, lfoPosition)));

    // Back to the first list by key: the LFO leaves the voice and every buffer goes back.
    live->PushCommand(RemoveCommand(kAdded));
    live->RenderBlock();
    std::unique_ptr<GraphRig> baseReference = FreshBuild(kBase);
    EXPECT_EQ(Describe(ShapeOf(*live)), Describe(ShapeOf(*baseReference)));
    const ResourceSnapshot freeAtEnd = live->FreeCounts();
    EXPECT_EQ(0, std::memcmp(&freeAtStart, &freeAtEnd, sizeof(freeAtStart)));
}

TEST(LiveConnections, ConnectionToTheVcaSwitchesTheSlotToItsOwnVoiceMixAndBack)
{
    std::unique_ptr<GraphRig> live = FreshBuild(kBase);
    EXPECT_FALSE(live->Kernel().HasOwnVoiceMix());
    const int audioFree = live->FreeCounts().AudioBuffers();

    live->PushCommand(AddCommand(kToVca));
    live->RenderBlock();
    std::vector<Connection> withVca = kBase;
    withVca.push_back(kToVca);
    std::unique_ptr<GraphRig> reference = FreshBuild(withVca);
    EXPECT_TRUE(reference->Kernel().HasOwnVoiceMix());
    EXPECT_EQ(Describe(ShapeOf(*live)), Describe(ShapeOf(*reference)));
    // The filter's output (it only received before) and the two voice-mix buffers.
    EXPECT_EQ(audioFree - 3, live->FreeCounts().AudioBuffers());

    live->PushCommand(RemoveCommand(kToVca));
    live->RenderBlock();
    EXPECT_FALSE(live->Kernel().HasOwnVoiceMix());
    EXPECT_EQ(audioFree, live->FreeCounts().AudioBuffers());
}

TEST(LiveConnections, DuplicateAndEightyFirstAreRefusedAndAmountsChangeByKey)
{
    std::unique_ptr<GraphRig> live = FreshBuild(kBase);
    AssertCapture capture;
    const Shape before = ShapeOf(*live);

    // Same key as a connection of the program, another amount: nothing changes.
    Connection duplicate = kBase[5];
    duplicate.mAmountA = 1;
    live->PushCommand(AddCommand(duplicate));
    live->RenderBlock();
    EXPECT_EQ(Describe(ShapeOf(*live)), Describe(before));
    EXPECT_EQ(8000, live->Kernel().Graph().At(live->Kernel().Graph().FindConnection(kModuleSlot_Envelope1, 0, 0,
                                                                                     kModuleSlot_MultiModeFilter, 1)).mAmountA);

    // Amount by key (operation 1) and polarity (operation 2).
    live->PushCommand({0x001000D3u, 0x0101u,
                       (1u << 24) | (uint32_t{kModuleSlot_MultiModeFilter} << 16) | uint32_t{kModuleSlot_Envelope1},
                       (static_cast<uint32_t>(static_cast<uint16_t>(-1234)) << 8)});
    live->PushCommand({0x001000D3u, 0x0201u,
                       (1u << 24) | (uint32_t{kModuleSlot_MultiModeFilter} << 16) | uint32_t{kModuleSlot_Envelope1},
                       2u << 8});
    live->RenderBlock();
    const Connection& changed = live->Kernel().Graph().At(
        live->Kernel().Graph().FindConnection(kModuleSlot_Envelope1, 0, 0, kModuleSlot_MultiModeFilter, 1));
    EXPECT_EQ(-1234, changed.mAmountA);
    EXPECT_EQ(2u, changed.Polarity());

    // Fill the list to 80 with connections into the program's FakeDestination; the 81st is refused.
    GraphKernel& k = live->Kernel();
    for (int i = 0; k.Graph().ConnectionCount() < MAX_CONNECTIONS_PER_VOICE; ++i)
    {
        const Connection c = Connection::Make(kModuleSlot_Keyboard, 2, kModuleSlot_ProgramFakeDestination, i % 16, 1,
                                              kPolarity_Bipolar, 4 + i / 16);
        ASSERT_EQ(0, k.AddConnectionLive(0, c, kAddAtSortedPlace)) << i;
    }
    const Shape full = ShapeOf(*live);
    live->PushCommand(AddCommand(kAdded));
    live->RenderBlock();
    EXPECT_EQ(MAX_CONNECTIONS_PER_VOICE, k.Graph().ConnectionCount());
    EXPECT_EQ(Describe(ShapeOf(*live)), Describe(full));
    EXPECT_EQ(0, live->ErrorCount());
}

TEST(VoiceBuffers, AClosedGateReadUnipolarIsZero)
{
    // The keyboard's gate (0 or 1) into ENV1 unipolar, its pitch into the oscillator unipolar.
    std::unique_ptr<GraphRig> rig = FreshBuild({
        Connection::Make(kModuleSlot_Keyboard, 0, kModuleSlot_Envelope1, 0, 16256, kPolarity_Unipolar),
        Connection::Make(kModuleSlot_Keyboard, 1, kModuleSlot_Oscillator1, 4, 16256, kPolarity_Unipolar),
        Connection::Make(kModuleSlot_Envelope1, 0, kModuleSlot_Oscillator1, 1, 16256, kPolarity_Unipolar),
    });
    GraphKernel& k = rig->Kernel();
    const ModuleManager& g = k.Graph();
    const int gate = g.FindConnection(kModuleSlot_Keyboard, 0, 0, kModuleSlot_Envelope1, 0);
    const int pitch = g.FindConnection(kModuleSlot_Keyboard, 1, 0, kModuleSlot_Oscillator1, 4);
    ASSERT_GE(gate, 0);
    ASSERT_GE(pitch, 0);
    EXPECT_EQ(0.0f, k.VoiceSource(0, gate)->mOffset);
    EXPECT_EQ(0.5f, k.VoiceSource(0, pitch)->mOffset);

    // What ENV1's gate input reads with the gate closed and open.
    ModuleInputs inputs;
    SignalBuffer* gateBuffer = k.VoiceSource(0, gate);
    gateBuffer->mData[0] = 0.0f;
    PrepareInputs(g, kModuleSlot_Envelope1, &k.VoiceSource(0, 0), ModulationContext(), inputs);
    EXPECT_EQ(0.0f, inputs.mValue[0]);
    gateBuffer->mData[0] = 1.0f;
    PrepareInputs(g, kModuleSlot_Envelope1, &k.VoiceSource(0, 0), ModulationContext(), inputs);
    EXPECT_EQ(1.0f, inputs.mValue[0]);
}

TEST(LiveConnections, AConnectionAddedUnderASoundingNoteReachesItsVoiceAsInAFreshBuild)
{
    // The note takes voice 0 through the kernel's own voices; the connection arrives while it sounds.
    auto playing = [](const std::vector<Connection>& connections) {
        auto rig = std::make_unique<GraphRig>();
        EXPECT_TRUE(LoadProgram(*rig, [&](ProgramParameterBlock& block, TopArea&) { WriteConnections(block, connections); }));
        EXPECT_GE(rig->AddMidiEvent(0x90, 60, 100), 0);
        rig->RenderBlocks(3);
        return rig;
    };
    std::unique_ptr<GraphRig> live = playing(kBase);
    ASSERT_NE(nullptr, live->Kernel().VoiceModule(0, 0));
    live->PushCommand(AddCommand(kAdded));
    live->RenderBlocks(2);
    std::vector<Connection> withAdded = kBase;
    withAdded.push_back(kAdded);
    std::unique_ptr<GraphRig> reference = playing(withAdded);
    EXPECT_EQ(Describe(ShapeOf(*live)), Describe(ShapeOf(*reference)));
    EXPECT_EQ(0, live->ErrorCount());

    live->PushCommand(RemoveCommand(kAdded));
    live->RenderBlocks(2);
    EXPECT_EQ(Describe(ShapeOf(*live)), Describe(ShapeOf(*playing(kBase))));
    EXPECT_EQ(0, live->ErrorCount());
}

TEST(LiveConnections, IndexedAmountPolarityAndRemoveCommandsActOnlyWhilePlaying)
{
    std::unique_ptr<GraphRig> live = FreshBuild(kBase);
    GraphKernel& k = live->Kernel();
    const int index = k.Graph().FindConnection(kModuleSlot_Envelope1, 0, 0, kModuleSlot_MultiModeFilter, 1);
    ASSERT_GE(index, 0);
    const uint32_t i = static_cast<uint32_t>(index);
    live->PushCommand({MakeCommandWord(13, 1, 0, i), 0x0000F000u}); // amount A -4096
    live->PushCommand({MakeCommandWord(14, 1, 0, i), 123u});        // amount B
    live->PushCommand({MakeCommandWord(44, 1, 0, i), 6u});          // polarity: the low two bits
    live->RenderBlock();
    EXPECT_EQ(-4096, k.Graph().At(index).mAmountA);
    EXPECT_EQ(123, k.Graph().At(index).mAmountB);
    EXPECT_EQ(2u, k.Graph().At(index).Polarity());

    // Code 16 removes by index.
    const int before = k.Graph().ConnectionCount();
    live->PushCommand({MakeCommandWord(16, 1, 0, i), 0, 0, 0, 0, 0, 0, 0});
    live->RenderBlock();
    EXPECT_EQ(before - 1, k.Graph().ConnectionCount());
    EXPECT_EQ(-1, k.Graph().FindConnection(kModuleSlot_Envelope1, 0, 0, kModuleSlot_MultiModeFilter, 1));
    EXPECT_EQ(kNoPosition, k.Graph().PositionOf(kModuleSlot_Envelope1)); // ENV1 had no other connection

    // While the slot fades out after a reset, nothing changes.
    live->PushCommand({MakeCommandWord(kDspCmd_ResetSlot, 0)});
    live->RenderBlock();
    ASSERT_FALSE(k.SlotIsPlaying());
    const int16_t amount = k.Graph().At(0).mAmountA;
    live->PushCommand({MakeCommandWord(13, 1, 0, 0), 77u});
    live->RenderBlock();
    EXPECT_EQ(amount, k.Graph().At(0).mAmountA);
}
