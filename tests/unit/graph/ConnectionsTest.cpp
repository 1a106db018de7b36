// Connections: the external form, the sort order, the manager's refusals, the module graph and the
// modulation sums that modules read.
#include "AudioFramework/LumoV2/src/Common/Connections/ConnectionManager.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleDispatch.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

using namespace Sylo;
using namespace Sylo::TestSupport;

namespace
{
Connection Conn(int sourceSlot, int sourcePort, int destinationSlot, int destinationInput, int16_t amountA = 16256,
                uint32_t polarity = kPolarity_Bipolar, uint32_t subIndex = 0)
{
    return Connection::Make(sourceSlot, sourcePort, destinationSlot, destinationInput, amountA, polarity, subIndex);
}

// Owns the connection list and the manager that reads it. mList is declared before mManager, so
// the list is built before the manager and destroyed after it. Entries past the given count stay
// zeroed, which lets the tests compare the whole array byte for byte.
struct ManagerWithList
{
    Connection mList[MAX_CONNECTIONS_PER_VOICE] = {};
    ModuleManager mManager;

    // The constructor copies, sorts, attaches, then rebuilds. Sorting comes before Attach and
    // Rebuild so the manager only ever sees a sorted list. The input may hold at most
    // MAX_CONNECTIONS_PER_VOICE connections.
    explicit ManagerWithList(std::vector<Connection> connections)
    {
        std::copy(connections.begin(), connections.end(), mList);
        SortConnections(mList, static_cast<int>(connections.size()));
        mManager.Attach(mList, static_cast<int>(connections.size()));
        mManager.Rebuild();
    }
};
} // namespace

// Each case packs to the external form, unpacks, and must come back byte-identical. The cases
// cover all three polarities and both ends of the int16 range in the amount arguments, so a field
// cut short in either direction would fail.
TEST(Connections, PackAndUnpackRoundTripEveryField)
{
    const Connection cases[] = {
        Connection::Make(kModuleSlot_Keyboard, 3, kModuleSlot_Oscillator2, 4, 16256, kPolarity_Unipolar, 0, 0, 0, false),
        Connection::Make(kModuleSlot_Envelope2, 1, kModuleSlot_MultiModeFilter, 2, -16256, kPolarity_Inverted, 9, -3, 7, true),
        Connection::Make(kModuleSlot_ProgramLfo, 0, kModuleSlot_CVModulator1, 0, 32767, kPolarity_Bipolar, 15, 32767, 5, false),
        Connection::Make(kModuleSlot_ProgInputs, 4, kModuleSlot_Oscillator3, 1, -32768, kPolarity_Unipolar, 3, -32768, 1, true),
        Connection::Make(kModuleSlot_Multi, 1, kModuleSlot_Vca, 0, 1, kPolarity_Bipolar, 1, 2, 2, false),
    };
    for (const Connection& c : cases)
    {
        const ExternalConnection external = PackConnection(c);
        Connection back;
        ASSERT_TRUE(UnpackConnection(external, back));
        EXPECT_EQ(0, std::memcmp(&c, &back, sizeof(c))) << "source slot " << c.SourceSlot();
    }
}

TEST(Connections, ExternalFormIsByteExactAndUnknownModulesAreDropped)
{
    const Connection c = Connection::Make(kModuleSlot_Oscillator2, 1, kModuleSlot_Oscillator3, 5, 0x1234,
                                          kPolarity_Inverted, 6, -2, 4, true);
    // The sixteen expected bytes fix the external layout exactly, so any change to field order,
    // width or byte order fails here.
    const ExternalConnection e = PackConnection(c);
    const uint8_t expected[16] = {1, 0, 89, 1, 1, 4, 2, 0, 89, 2, 5, 6, 0x34, 0x12, 0xFE, 0xFF};
    EXPECT_EQ(0, std::memcmp(e.mBytes, expected, 16));

    ExternalConnection bad = e;
    bad.mBytes[3] = 3; // a fourth oscillator does not exist
    Connection out;
    EXPECT_FALSE(UnpackConnection(bad, out));
    bad = e;
    bad.mBytes[7] = 1; // no oscillator at program level
    EXPECT_FALSE(UnpackConnection(bad, out));
}

// The seed is fixed at 7, so the random list of a full MAX_CONNECTIONS_PER_VOICE entries is the
// same on every run.
TEST(Connections, HeapSortOrdersByDestinationInputSubIndexThenSource)
{
    std::mt19937 random(7);
    std::vector<Connection> list;
    for (int i = 0; i < MAX_CONNECTIONS_PER_VOICE; ++i)
        list.push_back(Conn(static_cast<int>(random() % 27), static_cast<int>(random() % 16), static_cast<int>(random() % 27),
                            static_cast<int>(random() % 8), 0, kPolarity_Bipolar, random() % 16));
    std::vector<Connection> sorted = list;
    SortConnections(sorted.data(), static_cast<int>(sorted.size()));
    for (size_t i = 1; i < sorted.size(); ++i)
    {
        const Connection& a = sorted[i - 1];
        const Connection& b = sorted[i];
        // The source is folded into one number as slot × 16 + port. With ports below 16 this
        // orders by slot, then port: for example slot 2 port 15 gives 47 and slot 3 port 0 gives
        // 48.
        const auto key = [](const Connection& c) {
            return std::make_tuple(c.DestinationSlot(), c.DestinationInput(), c.SubIndex(), c.SourceSlot() * 16 + c.SourcePort());
        };
        EXPECT_LE(key(a), key(b)) << "at " << i;
    }
    // Same multiset of connections.
    auto byBytes = [](const Connection& a, const Connection& b) { return std::memcmp(&a, &b, sizeof(a)) < 0; };
    // Both lists are sorted by raw bytes so that equal arrays prove the sort only reordered
    // entries, losing or duplicating none.
    std::sort(list.begin(), list.end(), byBytes);
    std::sort(sorted.begin(), sorted.end(), byBytes);
    EXPECT_EQ(0, std::memcmp(list.data(), sorted.data(), sizeof(Connection) * list.size()));
}

// A connection's key is its source slot and port, destination slot and input, and sub-index.
// Amounts and polarity are not part of the key, so changing them still counts as a duplicate.
TEST(ConnectionManager, RefusesDuplicateKeysAndTheEightyFirstLeavingTheListUnchanged)
{
    ManagerWithList m({Conn(kModuleSlot_Keyboard, 1, kModuleSlot_Oscillator1, 4), Conn(kModuleSlot_VoiceLfo, 0, kModuleSlot_Oscillator1, 0)});
    Connection before[MAX_CONNECTIONS_PER_VOICE];
    // This snapshot covers the whole array, including the zeroed tail, so a refused add that wrote
    // anywhere would show up in the comparison.
    std::memcpy(before, m.mList, sizeof(before));

    // Same key, other amounts and polarity.
    Connection duplicate = Conn(kModuleSlot_VoiceLfo, 0, kModuleSlot_Oscillator1, 0, -100, kPolarity_Inverted);
    duplicate.mAmountB = 77;
    // AddConnectionAt reports a refusal as false, while AddConnectionFields reports it as -1. Both
    // entry points are checked.
    EXPECT_FALSE(m.mManager.AddConnectionAt(kAddAtSortedPlace, duplicate, 0));
    EXPECT_EQ(-1, m.mManager.AddConnectionFields(kModuleSlot_VoiceLfo, 0, kModuleSlot_Oscillator1, 0, 5, 5, 0, 0));
    EXPECT_EQ(2, m.mManager.ConnectionCount());
    EXPECT_EQ(0, std::memcmp(before, m.mList, sizeof(before)));

    // A different sub-index is another connection.
    EXPECT_TRUE(m.mManager.AddConnectionAt(kAddAtSortedPlace, Conn(kModuleSlot_VoiceLfo, 0, kModuleSlot_Oscillator1, 0, 1, 1, 2), 0));

    // Fill to 80; the 81st is refused by both entries.
    for (int i = 0; m.mManager.ConnectionCount() < MAX_CONNECTIONS_PER_VOICE; ++i)
        ASSERT_GE(m.mManager.AddConnectionFields(kModuleSlot_Keyboard, i % 10, kModuleSlot_TopFakeDestination, i / 10, 1, 0, 1, 0), 0);
    // Before the fill there were three connections, so the loop added 77. They use ports i % 10
    // and inputs i / 10 (up to 7), so every key differs. The snapshot is retaken here so the next
    // comparison checks only the refused 81st connection.
    std::memcpy(before, m.mList, sizeof(before));
    EXPECT_FALSE(m.mManager.AddConnectionAt(kAddAtSortedPlace, Conn(kModuleSlot_Envelope1, 0, kModuleSlot_Vca, 0), 0));
    EXPECT_EQ(-1, m.mManager.AddConnectionFields(kModuleSlot_Envelope1, 0, kModuleSlot_Vca, 0, 1, 0, 1, 0));
    EXPECT_EQ(MAX_CONNECTIONS_PER_VOICE, m.mManager.ConnectionCount());
    EXPECT_EQ(0, std::memcmp(before, m.mList, sizeof(before)));
}

TEST(ConnectionManager, RemoveModifyAndIndexedSettersFindByKey)
{
    ManagerWithList m({Conn(kModuleSlot_Keyboard, 1, kModuleSlot_Oscillator1, 4), Conn(kModuleSlot_VoiceLfo, 0, kModuleSlot_Oscillator1, 0),
                       Conn(kModuleSlot_Envelope1, 0, kModuleSlot_Vca, 1)});
    // A key that differs from the stored connection in one field matches nothing, and
    // ModifyConnection returns -1 without changing anything.
    EXPECT_EQ(-1, m.mManager.ModifyConnection(kModuleSlot_VoiceLfo, 0, 1, kModuleSlot_Oscillator1, 0, 5, 6, 2));
    const int index = m.mManager.ModifyConnection(kModuleSlot_VoiceLfo, 0, 0, kModuleSlot_Oscillator1, 0, 5, 6, 2);
    ASSERT_GE(index, 0);
    // The returned index points at the entry that was changed in place: both amounts and the
    // polarity are replaced.
    EXPECT_EQ(5, m.mManager.At(index).mAmountA);
    EXPECT_EQ(6, m.mManager.At(index).mAmountB);
    EXPECT_EQ(2u, m.mManager.At(index).Polarity());

    EXPECT_EQ(-1, m.mManager.RemoveConnection(kModuleSlot_VoiceLfo, 1, 0, kModuleSlot_Oscillator1, 0));
    // Nothing was inserted or removed since the modification, so the removed entry is still at the
    // index ModifyConnection returned.
    EXPECT_EQ(index, m.mManager.RemoveConnection(kModuleSlot_VoiceLfo, 0, 0, kModuleSlot_Oscillator1, 0));
    EXPECT_EQ(2, m.mManager.ConnectionCount());
    // With its only outgoing connection gone, the voice LFO takes no place in the rebuilt render
    // order.
    EXPECT_EQ(kNoPosition, m.mManager.PositionOf(kModuleSlot_VoiceLfo)); // the graph was rebuilt
}

TEST(ModuleGraph, RenderOrderGroupsLevelsAndInputIndex)
{
    // Sorted by destination the list meets: the VCA (as a destination), envelope 2, oscillator 1,
    // the mixer, envelope 1, Multi (top), the program LFO, the voice LFO, the keyboard. The filter and
    // the CV modulator only receive and do not join.
    ManagerWithList m({
        Conn(kModuleSlot_VoiceLfo, 0, kModuleSlot_Oscillator1, 0),
        Conn(kModuleSlot_Keyboard, 1, kModuleSlot_Oscillator1, 4),
        Conn(kModuleSlot_Envelope2, 0, kModuleSlot_Vca, 0),
        Conn(kModuleSlot_ProgramLfo, 0, kModuleSlot_CVModulator1, 0),
        Conn(kModuleSlot_MiniMixer, 0, kModuleSlot_MultiModeFilter, 0),
        Conn(kModuleSlot_Envelope1, 0, kModuleSlot_MultiModeFilter, 1),
        Conn(kModuleSlot_Multi, 0, kModuleSlot_MultiModeFilter, 1, 8000),
        Conn(kModuleSlot_Oscillator1, 0, kModuleSlot_MiniMixer, 0),
    });
    const ModuleManager& g = m.mManager;
    std::vector<int> order;
    for (int p = 0; p < g.ModuleCount(); ++p)
        order.push_back(g.SlotAt(p));
    const std::vector<int> expected = {kModuleSlot_Keyboard, kModuleSlot_Envelope2, kModuleSlot_Envelope1, kModuleSlot_Vca,
                                       kModuleSlot_Oscillator1, kModuleSlot_MiniMixer, kModuleSlot_VoiceLfo,
                                       kModuleSlot_ProgramLfo, kModuleSlot_Multi};
    EXPECT_EQ(expected, order);
    // The three counts split the nine positions of the order in sequence: seven voice modules,
    // then the program LFO, then Multi as the only top module.
    EXPECT_EQ(7, g.VoiceModuleCount());
    EXPECT_EQ(1, g.ProgramModuleCount());
    EXPECT_EQ(1, g.TopModuleCount());
    EXPECT_EQ(kNoPosition, g.PositionOf(kModuleSlot_MultiModeFilter));
    EXPECT_EQ(kNoPosition, g.PositionOf(kModuleSlot_CVModulator1));
    EXPECT_TRUE(g.NeedsOwnVoiceMix());
    EXPECT_EQ(1u, g.VcaMask());

    // The filter's two inputs: one connection on input 0, two on input 1, contiguous from its first.
    const int first = g.FirstConnectionOf(kModuleSlot_MultiModeFilter);
    // Only two connections sort ahead of the filter's three. The filter's connections run by
    // input, and on input 1 by source, which is why envelope 1 comes before Multi.
    EXPECT_EQ(2, first);
    EXPECT_EQ(kModuleSlot_MiniMixer, g.At(first).SourceSlot());
    EXPECT_EQ(kModuleSlot_Envelope1, g.At(first + 1).SourceSlot());
    EXPECT_EQ(kModuleSlot_Multi, g.At(first + 2).SourceSlot());
    EXPECT_EQ(1, g.InputCountsOf(kModuleSlot_MultiModeFilter)[0]);
    EXPECT_EQ(2, g.InputCountsOf(kModuleSlot_MultiModeFilter)[1]);
    EXPECT_EQ(kNoConnection, g.FirstConnectionOf(kModuleSlot_Keyboard));
    // Both counts include all eight connections, even those into the filter and the CV modulator,
    // which have no render position.
    EXPECT_EQ(8, g.ConnectionsIntoVoice());
    EXPECT_EQ(8, g.ConnectionsIntoVoiceOrProgram());

    // Distinct output ports by rate: voice audio = mixer 0 and oscillator 0; control = the LFO,
    // keyboard port 1 and the two envelopes; program: its LFO, plus two audio outputs for the VCA.
    EXPECT_EQ(2, g.VoiceAudioOutputs());
    EXPECT_EQ(4, g.VoiceControlOutputs());
    EXPECT_EQ(2, g.ProgramAudioOutputs());
    EXPECT_EQ(1, g.ProgramControlOutputs());
}

namespace
{
// One row of the polarity table. mSourceValue fills each lane of the source buffer, mOffset is the
// buffer's offset, and mExpected is the sum every lane must reach.
struct ModulationCase
{
    const char* mName;
    uint32_t mPolarity;
    float mSourceValue;
    float mOffset;
    int16_t mAmount;
    float mExpected;
};
} // namespace

// The expected values follow one rule, scaled by amount / 16256: unipolar gives source + offset,
// bipolar gives the source alone, and inverted gives 1 − (source + offset). For example, the
// inverted row with offset 0.25 and source 0 gives 1 − 0.25 = 0.75.
TEST(SumModulation, PolarityRulesAsATable)
{
    const ModulationCase cases[] = {
        {"unipolar at top", kPolarity_Unipolar, 0.5f, 0.5f, 16256, 1.0f},
        {"unipolar at bottom", kPolarity_Unipolar, -0.5f, 0.5f, 16256, 0.0f},
        {"bipolar", kPolarity_Bipolar, -0.25f, 0.5f, 16256, -0.25f},
        {"inverted at top gives nothing", kPolarity_Inverted, 0.5f, 0.5f, 16256, 0.0f},
        {"inverted at bottom gives the full amount", kPolarity_Inverted, -0.5f, 0.5f, 16256, 1.0f},
        {"half amount", kPolarity_Bipolar, 0.5f, 0.5f, 8128, 0.25f},
        {"negative amount", kPolarity_Unipolar, 0.5f, 0.5f, -16256, -1.0f},
        {"offset of the buffer is used", kPolarity_Unipolar, 0.0f, 0.25f, 16256, 0.25f},
        {"inverted with another offset", kPolarity_Inverted, 0.0f, 0.25f, 16256, 0.75f},
    };
    for (const ModulationCase& k : cases)
    {
        SignalBuffer source;
        source.InitStandalone(SignalBuffer::kKindControl);
        source.mOffset = k.mOffset;
        // Only four data entries are written, but every one of the kModulationLanes output lanes
        // must match. This checks how the four control values reach each lane.
        for (int l = 0; l < 4; ++l)
            source.mData[l] = k.mSourceValue;
        const Connection c = Conn(kModuleSlot_VoiceLfo, 0, kModuleSlot_Oscillator1, 0, k.mAmount, k.mPolarity);
        SignalBuffer* sources[1] = {&source};
        const uint8_t counts[1] = {1};
        float lanes[1][kModulationLanes];
        EXPECT_EQ(1, SumModulation(&c, sources, counts, 1, lanes, false, ModulationContext()));
        for (int l = 0; l < kModulationLanes; ++l)
            EXPECT_NEAR(k.mExpected, lanes[0][l], 1e-6f) << k.mName;
    }
}

TEST(SumModulation, SourcesLanesInputsAndProgramInputRules)
{
    SignalBuffer control;
    control.InitStandalone(SignalBuffer::kKindControl);
    for (int l = 0; l < 4; ++l)
        control.mData[l] = 0.1f * static_cast<float>(l + 1);
    SignalBuffer audio;
    audio.InitStandalone(SignalBuffer::kKindAudio);
    for (int i = 0; i < kKernelBlockSize; ++i)
        audio.mData[i] = i < 16 ? 0.5f : -0.25f; // mean 0.125
    SignalBuffer pressure;
    pressure.InitStandalone(SignalBuffer::kKindControl);
    for (int l = 0; l < 4; ++l)
        pressure.mData[l] = 0.3f;
    SignalBuffer absent;
    absent.InitStandalone(SignalBuffer::kKindControl);
    // This value of -2 would stand out if it were read. Input 2 is expected to sum to 0.3, so
    // neither this source nor the null buffer adds anything.
    absent.mData[0] = -2.0f;

    const Connection list[] = {
        Conn(kModuleSlot_VoiceLfo, 0, kModuleSlot_Oscillator1, 0),                      // input 0: four lanes
        Conn(kModuleSlot_Oscillator2, 0, kModuleSlot_Oscillator1, 0),                   // input 0: audio mean
        Conn(kModuleSlot_ProgInputs, 1, kModuleSlot_Oscillator1, 2),                    // input 2: pressure
        Conn(kModuleSlot_ProgInputs, 4, kModuleSlot_Oscillator1, 2),                    // input 2: absent value
        Conn(kModuleSlot_Envelope1, 0, kModuleSlot_Oscillator1, 2),                     // input 2: no buffer
    };
    SignalBuffer* sources[] = {&control, &audio, &pressure, &absent, nullptr};
    // The counts split the list in order and line up with sources index by index: two connections
    // feed input 0, none feed input 1, and three feed input 2.
    const uint8_t counts[3] = {2, 0, 3};
    float lanes[3][kModulationLanes];

    ModulationContext context;
    EXPECT_EQ(3, SumModulation(list, sources, counts, 3, lanes, false, context));
    for (int l = 0; l < 4; ++l)
    {
        // Input 0 adds each control lane to the audio block's mean, so lane 0 is 0.1 + 0.125.
        EXPECT_NEAR(0.1f * static_cast<float>(l + 1) + 0.125f, lanes[0][l], 1e-6f);
        EXPECT_EQ(0.0f, lanes[1][l]);
        EXPECT_NEAR(0.3f, lanes[2][l], 1e-6f);
    }

    // Audio sources left out on request.
    EXPECT_EQ(2, SumModulation(list, sources, counts, 3, lanes, true, context));
    EXPECT_NEAR(0.1f, lanes[0][0], 1e-6f);

    // A voice-level module reads the pressure from its voice value A, or -0.5 with the per-voice switch.
    context.mVoiceLevel = true;
    context.mVoiceValueA = 0.2f;
    SumModulation(list, sources, counts, 3, lanes, false, context);
    // At voice level the pressure connection reads the context's voice value A (0.2) instead of
    // the pressure buffer.
    EXPECT_NEAR(0.2f, lanes[2][0], 1e-6f);
    context.mVoiceValueA = -0.5f;
    context.mPerVoicePressure = true;
    SumModulation(list, sources, counts, 3, lanes, false, context);
    EXPECT_NEAR(-0.5f, lanes[2][3], 1e-6f);
    // With the switch off, a voice value A of -0.5 is not taken and the sum falls back to the
    // pressure buffer's 0.3, whereas 0.2 was taken above. Call order matters here, because the
    // context is reused across calls.
    context.mPerVoicePressure = false;
    SumModulation(list, sources, counts, 3, lanes, false, context);
    EXPECT_NEAR(0.3f, lanes[2][1], 1e-6f);
}

TEST(ModuleDispatch, PortTypesAndGateEdges)
{
    EXPECT_TRUE(IsAudioRatePort(ModuleKind::kSyloOscillator, 0));
    EXPECT_TRUE(IsAudioRatePort(ModuleKind::kSyloOscillator, 1));
    EXPECT_FALSE(IsAudioRatePort(ModuleKind::kKeyboard, 0));
    EXPECT_FALSE(IsAudioRatePort(ModuleKind::kKeyboard, 9));
    // A port number past the keyboard's last port reports false rather than audio.
    EXPECT_FALSE(IsAudioRatePort(ModuleKind::kKeyboard, 10)); // no such port
    EXPECT_TRUE(IsAudioRatePort(ModuleKind::kVca, 1));
    EXPECT_FALSE(IsAudioRatePort(ModuleKind::kVoiceModulator, 15));

    // The header carries the previous gate state from call to call, so each expectation depends on
    // the calls before it. For example, clearing b at 833 reports 2 and repeating the call then
    // reports 0.
    ModuleHeader header{};
    float a = 0.0f;
    float b = 0.0f;
    const float* inputs[2] = {&a, &b};
    EXPECT_EQ(0, GateEdge(header, inputs, 2));
    a = 1.0f;
    EXPECT_EQ(1, GateEdge(header, inputs, 2)); // any-on newly true
    EXPECT_EQ(0, GateEdge(header, inputs, 2));
    b = 1.0f;
    EXPECT_EQ(1, GateEdge(header, inputs, 2)); // all-on newly true
    a = 0.0f;
    EXPECT_EQ(2, GateEdge(header, inputs, 2)); // all-on lost
    b = 0.0f;
    EXPECT_EQ(2, GateEdge(header, inputs, 2));
    EXPECT_EQ(0, GateEdge(header, inputs, 2));

    AssertCapture capture;
    const float* missing[2] = {&a, nullptr};
    // A null input pointer makes GateEdge return -1. AssertCapture stays in scope across that
    // call.
    EXPECT_EQ(-1, GateEdge(header, missing, 2));
}
