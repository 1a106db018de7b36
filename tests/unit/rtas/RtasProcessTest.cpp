// The RTAS adaptor over the mock VST 2.4 plug-in: controls, rendering, bypass, chunks, tempo,
// highlights, the group and type registration, and the editor window embedding.
#include "src/rtaswrapper/CAWrapperGroup.h"
#include "src/rtaswrapper/CPluginControl_LinearLevel.h"
#include "src/rtaswrapper/EditorEmbedding.h"
#include "src/rtaswrapper/VSTaudioMaster.h"
#include "tests/support/AssertCapture.h"
#include "tests/unit/rtas/RtasRig.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Sylo
{
namespace
{
using TestSupport::RtasRig;

// The four-character code under which the mock build is known; the tests expect it as the type and
// product ID and as the identifier of the plug-in's own state chunk.
constexpr OSType kUniqueId = RtasFourCC("VtQm");

// Builds one three-byte MIDI packet whose timestamp is its frame offset inside the rendered block,
// so a packet stamped 5 should reach the plug-in as an event at frame 5.
DirectMidiPacket Packet(uint32_t offset, uint8_t a, uint8_t b, uint8_t c)
{
    DirectMidiPacket p{};
    p.mTimestamp = offset;
    p.mData[0] = a;
    p.mData[1] = b;
    p.mData[2] = c;
    return p;
}

// Seventeen channels of input and output for one RenderAudio call, with pointer arrays into the
// vectors as RenderAudio takes them.
struct Block
{
    explicit Block(int frames = 64) : mFrames(frames)
    {
        // Input k holds 0.25 + 0.01 × k, so a copied channel can be told from any other. Each
        // output starts at 9.0, so a channel the adaptor never wrote still shows 9.0 rather than
        // passing for silence.
        for (int k = 0; k < 17; ++k)
        {
            mIn[k].assign(static_cast<size_t>(frames), 0.25f + 0.01f * static_cast<float>(k));
            mOut[k].assign(static_cast<size_t>(frames), 9.0f);
            mInputs[k] = mIn[k].data();
            mOutputs[k] = mOut[k].data();
        }
    }
    int mFrames;
    std::vector<float> mIn[17];
    std::vector<float> mOut[17];
    float* mInputs[17];
    float* mOutputs[17];
};

// Parameter 2 is made non-automatable and parameter 1 a switch. The default of 1.0 should then
// show up as the level control's default and as the on state of the switch control.
TEST(RtasProcess, AsksEachParameterInOrderAndMakesItsControl)
{
    RtasRig rig;
    MockVst2::Script& script = MockVst2::GetScript();
    script.mNumParams = 4;
    script.mNotAutomatable = {2};
    script.mSwitches = {1};
    script.mDefaultValue = 1.0f;
    auto process = rig.MakeProcess(false);

    std::vector<std::string> queries;
    bool started = false;
    for (const std::string& line : MockVst2::GetLog())
    {
        // Queries are gathered from the first question about parameter 0 onward, so whatever the
        // adaptor asks while opening the plug-in is left out of the comparison.
        started = started || line == "dispatcher 26 0 0 0";
        if (started)
            queries.push_back(line);
    }
    // Parameters 0, 1 and 3 each get four calls in order. Parameter 2 stops after its first
    // question because the mock answers that it cannot be automated, so it gets no control.
    const std::vector<std::string> expected = {
        "dispatcher 26 0 0 0", "dispatcher 8 0 0 0", "getParameter 0", "dispatcher 56 0 0 0",
        "dispatcher 26 1 0 0", "dispatcher 8 1 0 0", "getParameter 1", "dispatcher 56 1 0 0",
        "dispatcher 26 2 0 0",
        "dispatcher 26 3 0 0", "dispatcher 8 3 0 0", "getParameter 3", "dispatcher 56 3 0 0",
    };
    EXPECT_EQ(queries, expected);

    // Four controls: control 1 is the adaptor's own bypass, and controls 2 to 4 are the three
    // automatable parameters in order.
    ASSERT_EQ(process->GetNumControls(), 4);
    auto* bypass = dynamic_cast<CPluginControl_OnOff*>(process->GetControl(1));
    ASSERT_NE(bypass, nullptr);
    EXPECT_EQ(bypass->GetID(), RtasFourCC("bypa"));
    EXPECT_EQ(bypass->GetNames(), "Master Bypass\nMstr Byp\nMBYP\nByp");
    EXPECT_EQ(bypass->GetDefault(), 0);
    struct Expected
    {
        int mControl;
        const char* mKind;
        OSType mId;
        const char* mName;
    };
    // Controls are numbered from 2 with no gap for the skipped parameter. Control 4 therefore
    // carries ID 3, the parameter's index, not its position.
    for (const Expected& e : {Expected{2, "LinearLevel", 0, "Param 0"}, Expected{3, "OnOff", 1, "Param 1"},
                              Expected{4, "LinearLevel", 3, "Param 3"}})
    {
        CPluginControl* c = process->GetControl(e.mControl);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Kind(), e.mKind) << e.mControl;
        EXPECT_EQ(c->GetID(), e.mId);
        EXPECT_EQ(c->GetNames(), e.mName);
    }
    auto* level = dynamic_cast<CPluginControl_LinearLevel*>(process->GetControl(2));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetDefault(), 1.0);
    EXPECT_EQ(level->GetLowestLevel(), 0.0001);
    EXPECT_EQ(level->GetMin(), 0.0);
    EXPECT_EQ(level->GetMax(), 1.0);
    // The switch control's default is 1 because the script's default value of 1.0 reads as on.
    EXPECT_EQ(dynamic_cast<CPluginControl_OnOff*>(process->GetControl(3))->GetDefault(), 1);

    // The chunk, the highlight table and the auxiliary outputs.
    ASSERT_EQ(process->GetDefinedChunks().size(), 1u);
    EXPECT_EQ(process->GetDefinedChunks()[0].first, kUniqueId);
    EXPECT_EQ(process->GetDefinedChunks()[0].second, "Mock EngineControls Data");
    // The highlight table has 289 entries no matter how many parameters the plug-in reports, and
    // each entry starts at -1.
    EXPECT_EQ(process->GetHighlights(), std::vector<int32_t>(289, -1));
    // Fifteen auxiliary outputs, from "DBG OUT 3" to "DBG OUT 17". The last one's mN of 17 matches
    // the number in its name.
    ASSERT_EQ(process->GetAuxOutputs().size(), 15u);
    EXPECT_EQ(process->GetAuxOutputs()[0].mName, "DBG OUT 3");
    EXPECT_EQ(process->GetAuxOutputs()[14].mName, "DBG OUT 17");
    EXPECT_EQ(process->GetAuxOutputs()[14].mN, 17);
}

// When the plug-in gives no parameter properties, even parameters the script marks as switches
// become continuous level controls.
TEST(RtasProcess, PropertiesUnknownGiveContinuousControls)
{
    RtasRig rig;
    MockVst2::GetScript().mNumParams = 2;
    MockVst2::GetScript().mSwitches = {0, 1};
    MockVst2::GetScript().mNoProperties = true;
    auto process = rig.MakeProcess(false);
    EXPECT_EQ(process->GetControl(2)->Kind(), "LinearLevel");
    EXPECT_EQ(process->GetControl(3)->Kind(), "LinearLevel");
}

// With the instrument's layout (0..154 and 289 automatable), every control drives its own
// parameter, and automation of a parameter reaches its own control.
TEST(RtasProcess, EveryControlDrivesItsParameter)
{
    RtasRig rig;
    MockVst2::Script& script = MockVst2::GetScript();
    // Parameters 155 to 288 are non-automatable, which leaves 156 controls besides bypass.
    script.mNumParams = 290;
    for (int i = 155; i <= 288; ++i)
        script.mNotAutomatable.push_back(i);
    auto process = rig.MakeProcess();
    ASSERT_EQ(process->GetNumControls(), 1 + 156);
    for (int32_t c = 2; c <= process->GetNumControls(); ++c)
    {
        // Control c drives parameter c − 2 up to control 156, so control 2 drives parameter 0 and
        // control 156 drives parameter 154. Control 157, the last one, drives parameter 289.
        const int expectedParam = c - 2 <= 154 ? c - 2 : 289;
        MockVst2::ClearLog();
        process->SetControlValue(c, 0.5);
        ASSERT_EQ(MockVst2::GetLog(), std::vector<std::string>{"setParameter " + std::to_string(expectedParam) + " 0.5"})
            << "control " << c;
        EXPECT_EQ(process->ControlOfParameter(expectedParam), c);
    }
    // A parameter that has no control maps to 0, and 0 is not a valid control number.
    EXPECT_EQ(process->ControlOfParameter(200), 0);

    // Automation from the plug-in: parameter 289 moves the last control, 200 moves none.
    Vst2::AEffect* e = process->GetLinker()->mAEffect;
    // Automation coming back from the plug-in is mapped the other way: parameter 289 sets the
    // value of control 157.
    MockVst2::CallHost(e, Vst2::audioMasterAutomate, 289, 0, nullptr, 0.25f);
    double value = 0.0;
    process->GetControlValue(157, &value);
    EXPECT_DOUBLE_EQ(value, 0.25);
    MockVst2::CallHost(e, Vst2::audioMasterBeginEdit, 289, 0, nullptr, 0.0f);
    MockVst2::CallHost(e, Vst2::audioMasterEndEdit, 289, 0, nullptr, 0.0f);
    MockVst2::CallHost(e, Vst2::audioMasterBeginEdit, 200, 0, nullptr, 0.0f);
    // Begin and end edit on parameter 289 touch and release control 157. A begin edit on parameter
    // 200, which has no control, records nothing.
    EXPECT_EQ(process->mTouched, std::vector<int32_t>{157});
    EXPECT_EQ(process->mReleased, std::vector<int32_t>{157});
    // Controls beyond the count: nothing, and no error.
    EXPECT_EQ(process->SetControlValue(158, 1.0), 0);
    // Control 158 and control 500 lie past the 157 controls. Both return 0 and change nothing,
    // which leaves one touch recorded.
    EXPECT_EQ(process->TouchControl(500), 0);
    EXPECT_EQ(process->mTouched.size(), 1u);

    // Highlights follow the same table.
    MockVst2::ClearLog();
    // A highlight goes to the plug-in as a parameter call numbered 100000 plus the parameter
    // index. Control 157 with 1 and 5 sends 100289 with value 5. Control 2 with 0 and 3 sends
    // 100000 with -1.
    process->SetControlHighlightInfo(157, 1, 5);
    process->SetControlHighlightInfo(2, 0, 3);
    EXPECT_EQ(MockVst2::GetLog(), (std::vector<std::string>{"setParameter 100289 5", "setParameter 100000 -1"}));
    // The highlight table read back is unchanged after these calls, while the process recorded
    // both of them.
    EXPECT_EQ(process->GetHighlights()[0], -1);
    EXPECT_EQ(process->mHighlights.size(), 2u);
}

TEST(RtasProcess, RendersMidiPacketsAsEvents)
{
    RtasRig rig;
    auto process = rig.MakeProcess();
    CEffectMIDIRTASBufferedNode* node = process->GetNode();
    ASSERT_NE(node, nullptr);
    Block block;

    // No MIDI: only processReplacing.
    MockVst2::ClearLog();
    // With no MIDI queued, the plug-in gets only a processReplacing call for the 64 frames, and no
    // events call.
    process->RenderAudio(block.mInputs, block.mOutputs, block.mFrames);
    ASSERT_EQ(MockVst2::GetLog().size(), 1u);
    EXPECT_EQ(MockVst2::GetLog()[0].rfind("processReplacing 64", 0), 0u);
    // Auxiliary output 5 is written with silence even though it started at 9.0.
    EXPECT_EQ(block.mOut[5][3], 0.0f) << "auxiliary stems silent";

    // 600 packets: the first 512 as events, in order, in one call.
    for (int i = 0; i < 600; ++i)
        node->mFixedBuffer.push_back(Packet(static_cast<uint32_t>(i % 64), 0x90, static_cast<uint8_t>(i % 128), 100));
    // Packet 0 is stamped at frame 70 in a 64-frame block. It arrives as "event 63": it is moved
    // to the block's last frame rather than dropped.
    node->mFixedBuffer[0] = Packet(70, 0x80, 60, 0); // stamped past the block: its last frame
    MockVst2::ClearLog();
    process->RenderAudio(block.mInputs, block.mOutputs, block.mFrames);
    // All 600 packets lead to a single events call, and only the first 512 of them are delivered.
    EXPECT_EQ(RtasRig::LogLines("dispatcher 25").size(), 1u);
    const auto events = RtasRig::LogLines("event ");
    ASSERT_EQ(events.size(), 512u);
    EXPECT_EQ(events[0], "event 63 80 3C 00");
    // Packet i has offset i % 64 and note i % 128, at velocity 100 (hex 64). Packet 1 logs as "1
    // 90 01 64". Packet 511 logs as "63 90 7F 64", because 511 % 64 is 63 and 511 % 128 is 127.
    EXPECT_EQ(events[1], "event 1 90 01 64");
    EXPECT_EQ(events[511], "event 63 90 7F 64");
    EXPECT_EQ(RtasRig::LogLines("processReplacing").size(), 1u);

    // The node's channel buffer in mode 0; no buffer in other modes.
    node->mFixedBuffer.clear();
    // In mode 0 the packets come from the node's buffer for its current channel, here channel 2.
    // Note 69 and velocity 90 log as 45 and 5A.
    node->mMode = 0;
    node->mChannel = 2;
    node->mChannelBuffers[2].push_back(Packet(5, 0x92, 69, 90));
    MockVst2::ClearLog();
    process->RenderAudio(block.mInputs, block.mOutputs, block.mFrames);
    EXPECT_EQ(RtasRig::LogLines("event "), std::vector<std::string>{"event 5 92 45 5A"});
    // In mode 2 neither buffer is read, so no events call reaches the plug-in.
    node->mMode = 2;
    MockVst2::ClearLog();
    process->RenderAudio(block.mInputs, block.mOutputs, block.mFrames);
    EXPECT_TRUE(RtasRig::LogLines("dispatcher 25").empty());
}

TEST(RtasProcess, BypassSendsAllNotesOffAndPassesTheStemThrough)
{
    RtasRig rig;
    auto process = rig.MakeProcess();
    process->GetNode()->mFixedBuffer.push_back(Packet(0, 0x90, 60, 100));
    MockVst2::ClearLog();
    process->SetControlValue(1, 1.0);
    // A value of 0.7 switches bypass on just as 1.0 does, and the adaptor sends it to the plug-in
    // again even though bypass is already on.
    process->SetControlValue(1, 0.7); // a repeated change is sent again
    EXPECT_EQ(RtasRig::LogLines("dispatcher 44"), (std::vector<std::string>{"dispatcher 44 0 1 0", "dispatcher 44 0 1 0"}));
    EXPECT_TRUE(process->IsBypassed());
    // Every bypassed block sends the all-notes-off controller event B0 7B 00 at frame 0 and does
    // not call processReplacing. It also drops the queued note-on.
    for (int b = 0; b < 3; ++b)
    {
        Block block;
        MockVst2::ClearLog();
        process->RenderAudio(block.mInputs, block.mOutputs, block.mFrames);
        EXPECT_EQ(RtasRig::LogLines("event "), std::vector<std::string>{"event 0 B0 7B 00"});
        EXPECT_TRUE(RtasRig::LogLines("processReplacing").empty());
        // While bypassed, the two stem channels copy their inputs. Auxiliary channels 2 to 16 are
        // cleared to zero, replacing the 9.0 they started with.
        EXPECT_EQ(block.mOut[0], block.mIn[0]);
        EXPECT_EQ(block.mOut[1], block.mIn[1]);
        for (int k = 2; k < 17; ++k)
            EXPECT_EQ(block.mOut[k], std::vector<float>(64, 0.0f)) << k;
    }
    MockVst2::ClearLog();
    process->SetControlValue(1, 0.0);
    EXPECT_EQ(RtasRig::LogLines("dispatcher 44"), std::vector<std::string>{"dispatcher 44 0 0 0"});
    EXPECT_FALSE(process->IsBypassed());
}

TEST(RtasProcess, StateChunkIsThePluginsChunkBehindTheHeader)
{
    RtasRig rig;
    MockVst2::GetScript().mChunk = {9, 8, 7, 6, 5, 4, 3};
    auto process = rig.MakeProcess();
    int32_t size = 0;
    ASSERT_EQ(process->GetChunkSize(kUniqueId, &size), 0);
    // The reported size is the plug-in's 7 bytes plus the 56-byte header, which gives 63. The
    // record below is allocated for the 7 data bytes only.
    EXPECT_EQ(size, 7 + 56);
    ChunkRecord record(static_cast<size_t>(size - 56));
    MockVst2::ClearLog();
    ASSERT_EQ(process->GetChunk(kUniqueId, record.Get()), 0);
    // Size and bytes come from a single chunk request to the plug-in, not one request for the size
    // followed by another for the data.
    EXPECT_EQ(RtasRig::LogLines("dispatcher 23").size(), 1u) << "one question for size and bytes";
    EXPECT_EQ(record.Get()->mHeader.fSize, 63);
    EXPECT_EQ(std::vector<uint8_t>(record.Get()->fData, record.Get()->fData + 7), MockVst2::GetScript().mChunk);

    // Restored byte for byte.
    ASSERT_EQ(process->SetChunk(kUniqueId, record.Get()), 0);
    // Restoring hands the plug-in exactly the 7 data bytes, and the mock confirms it kept a copy
    // equal to the script's chunk.
    EXPECT_EQ(RtasRig::LogLines("dispatcher 24"), std::vector<std::string>{"dispatcher 24 0 7 0"});
    EXPECT_EQ(MockVst2::FindInstance(process->GetLinker()->mAEffect)->mLastSetChunk, MockVst2::GetScript().mChunk);

    // A record shorter than its header is refused; the plug-in hears nothing of it.
    MockVst2::ClearLog();
    // A size of 55 is below the 56-byte header, so SetChunk fails before any call reaches the
    // plug-in.
    record.Get()->mHeader.fSize = 55;
    EXPECT_NE(process->SetChunk(kUniqueId, record.Get()), 0);
    EXPECT_TRUE(RtasRig::LogLines("dispatcher 24").empty());

    // A chunk that grew after its size was reported is not written into the smaller record.
    MockVst2::GetScript().mChunk.resize(100, 1);
    // The chunk now has 100 bytes, but the record was sized for 7. GetChunk fails rather than
    // write past the end.
    EXPECT_NE(process->GetChunk(kUniqueId, record.Get()), 0);
    // Unknown identifiers go to the library.
    EXPECT_EQ(process->GetChunkSize(RtasFourCC("abcd"), &size), kRtasChunkNotFound);
}

// Builds a record in the form SetChunk expects: a 56-byte header, then the parser's key/value
// data, with fSize giving the total length.
std::vector<unsigned char> KeyedChunk(const std::vector<std::pair<std::string, int32_t>>& keys)
{
    ChunkDataParser parser;
    for (const auto& [k, v] : keys)
        parser.AddInt32(k, v);
    std::vector<unsigned char> bytes(56 + parser.GetChunkSize());
    auto* chunk = reinterpret_cast<SFicPlugInChunk*>(bytes.data());
    chunk->mHeader.fSize = static_cast<int32_t>(bytes.size());
    parser.WriteTo(chunk->fData);
    return bytes;
}

TEST(RtasProcess, MidiChunkKeys)
{
    RtasRig rig;
    auto process = rig.MakeProcess();
    const OSType midi = RtasFourCC("midi");
    int32_t size = 0;
    ASSERT_EQ(process->GetChunkSize(midi, &size), 0);
    auto own = KeyedChunk({{"Node ID", 1}});
    // The midi chunk the process reports has the size of a record holding only "Node ID" = 1,
    // which is its current node.
    EXPECT_EQ(size, static_cast<int32_t>(own.size()));

    struct Case
    {
        const char* mName;
        std::vector<std::pair<std::string, int32_t>> mKeys;
        ComponentResult mResult;
        int32_t mNodeAfter;
        int mReconnects;
    };
    // The cases share one process and run in order. A case therefore starts from the node the case
    // before it left, which is why "neither key" expects node 4 and no reconnect.
    const Case cases[] = {
        {"same node", {{"Node ID", 1}}, 0, 1, 0},
        {"new node", {{"Node ID", 7}}, 0, 7, 1},
        {"old key only", {{"OMS Node ID", 9}}, 0, 9, 1},
        {"both keys: the new one wins", {{"Node ID", 4}, {"OMS Node ID", 5}}, 0, 4, 1},
        {"neither key", {{"Port", 3}}, -7082, 4, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        auto bytes = KeyedChunk(c.mKeys);
        const int32_t connects = process->mConnects;
        // A reconnect is expected only when the node changes. Whatever the result, the input must
        // still be connected afterwards.
        EXPECT_EQ(process->SetChunk(midi, reinterpret_cast<SFicPlugInChunk*>(bytes.data())), c.mResult);
        EXPECT_EQ(process->GetNodeID(), c.mNodeAfter);
        EXPECT_EQ(process->mConnects - connects, c.mReconnects);
        EXPECT_TRUE(process->IsInputConnected());
    }
}

TEST(RtasProcess, TempoFromTheMidiInterface)
{
    RtasRig rig;
    auto process = rig.MakeProcess();
    struct Case
    {
        int32_t mVersion;
        double mTempo;
        uint32_t mA, mB;
        int32_t mDenominator;
        bool mKnown;
        double mExpected;
    };
    // From version 6 on, the cases match tempo × A ÷ B × 4 ÷ denominator: 100 × 3 ÷ 2 = 150, and
    // 120 with a denominator of 8 gives 60. A zero denominator, a zero B or a zero tempo leaves
    // the tempo unknown.
    const Case cases[] = {
        {5, 120.5, 1, 1, 4, true, 120.5}, // before version 6: the tempo as it is
        {6, 120.0, 1, 1, 4, true, 120.0},
        {6, 120.0, 1, 1, 8, true, 60.0},  // a denominator of 8 gives half of 4
        {6, 120.5, 1, 1, 4, true, 120.5}, // the fraction is kept
        {6, 100.0, 3, 2, 4, true, 150.0},
        {6, 120.0, 1, 1, 0, false, 0.0},
        {6, 120.0, 1, 0, 4, false, 0.0},
        {6, 0.0, 1, 1, 4, false, 0.0},
    };
    for (const Case& c : cases)
    {
        rig.mMidi.mVersion = c.mVersion;
        rig.mMidi.mTempo = c.mTempo;
        rig.mMidi.mCountA = c.mA;
        rig.mMidi.mCountB = c.mB;
        rig.mMidi.mMeterDenominator = c.mDenominator;
        double tempo = -1.0;
        EXPECT_EQ(process->GetTempo(&tempo), c.mKnown) << c.mTempo << "/" << c.mDenominator;
        if (c.mKnown)
        {
            EXPECT_DOUBLE_EQ(tempo, c.mExpected);
        }
        // The plug-in's time information agrees.
        auto* time = reinterpret_cast<Vst2::VstTimeInfo*>(
            MockVst2::CallHost(process->GetLinker()->mAEffect, Vst2::audioMasterGetTime, 0, 0, nullptr, 0.0f));
        ASSERT_NE(time, nullptr);
        // When the tempo is unknown, the time info the plug-in reads has no tempo-valid flag and a
        // tempo of 0.
        EXPECT_EQ(time->flags, c.mKnown ? Vst2::kVstTempoValid : 0);
        EXPECT_DOUBLE_EQ(time->tempo, c.mKnown ? c.mExpected : 0.0);
    }
}

TEST(RtasProcess, SampleRate)
{
    RtasRig rig;
    TestSupport::AssertCapture asserts;
    auto process = rig.MakeProcess();
    MockVst2::ClearLog();
    process->SetSampleRate(48000);
    EXPECT_EQ(RtasRig::LogLines("dispatcher 10"), std::vector<std::string>{"dispatcher 10 0 0 48000"});
    EXPECT_EQ(process->GetSampleRate(), 48000);
    // 192000 fails the assertion on the maximum rate. The plug-in is not told, and the rate stays
    // at 48000.
    process->SetSampleRate(192000);
    EXPECT_EQ(RtasRig::LogLines("dispatcher 10").size(), 1u);
    EXPECT_EQ(process->GetSampleRate(), 48000);
    EXPECT_EQ(asserts.CountOf("rate <= kMaxSampleRate"), 1);
    EXPECT_EQ(MockVst2::CallHost(process->GetLinker()->mAEffect, Vst2::audioMasterGetSampleRate, 0, 0, nullptr, 0.0f),
              48000);
}

TEST(RtasProcess, InitialisationOpensThePluginAndMakesTheNode)
{
    RtasRig rig;
    // The hook appends "!" to the type name it is handed, so the node's name shows that the node
    // got its name through this hook.
    DigiExt::sTypeNameToCString = [](char* name) { std::strcat(name, "!"); };
    auto process = rig.MakeProcess(false);
    MockVst2::ClearLog();
    EXPECT_EQ(process->InitializeEffect(), 0);
    EXPECT_EQ(MockVst2::GetLog(), (std::vector<std::string>{"dispatcher 0 0 0 0", "dispatcher 12 0 1 0"}));
    // Initialising opens the plug-in and then switches it on, leaving the process setting at 2.
    EXPECT_EQ(process->mProcessSetting16, 2);
    ASSERT_NE(process->GetNode(), nullptr);
    EXPECT_EQ(process->GetNode()->GetName(), "!");

    // The library's own initialisation failing ends it with its error, without a node.
    CEffectProcessMIDI::sInitializeResult = -7777;
    auto other = rig.MakeProcess(false);
    EXPECT_EQ(other->InitializeEffect(), -7777);
    EXPECT_EQ(other->GetNode(), nullptr);
    CEffectProcessMIDI::sInitializeResult = 0;
}

TEST(RtasGroup, RegistersOneTypeFromTheInstalledBuild)
{
    RtasRig rig;
    std::unique_ptr<CEffectGroup> group;
    ASSERT_EQ(NewPlugIn(&CreateWrapperGroup, group), 0);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->mGroupName, "Vantorin Qorm V");
    EXPECT_EQ(group->mGroupNameFlag, 1);
    EXPECT_EQ(group->mManufacturerNames, "Melvora\nMelv");
    EXPECT_EQ(group->mManufacturerID, RtasFourCC("Melv"));
    EXPECT_EQ(group->mIntegerSet, std::vector<int32_t>{14});
    ASSERT_EQ(group->GetTypes().size(), 1u);
    CEffectType* type = group->GetTypes()[0].get();
    EXPECT_EQ(type->GetTypeID(), kUniqueId);
    EXPECT_EQ(type->GetProductID(), kUniqueId);
    EXPECT_EQ(type->GetTypeNames(), "Vantorin Qorm V");
    // The host attributes and the settings before them are paired by position, so attribute 29
    // goes with setting 2.
    EXPECT_EQ(type->mHostAttributes, (std::vector<int32_t>{8, 48, 7, 41, 29}));
    EXPECT_EQ(type->mSettingsBeforeAttribute, (std::vector<int32_t>{0, 0, 0, 0, 2}));
    EXPECT_EQ(type->mInputStemChannels, 2);
    EXPECT_EQ(type->mOutputStemChannels, 2);
    EXPECT_EQ(type->mPageTableName, "MonoPageTables");
    EXPECT_NE(type->mGroupRecord, nullptr);
    // The temporary instance was closed without being opened, and the file unloaded.
    EXPECT_TRUE(RtasRig::LogLines("dispatcher 0 ").empty());
    EXPECT_EQ(RtasRig::LogLines("dispatcher 1 "), std::vector<std::string>{"dispatcher 1 0 0 0"});
    EXPECT_EQ(MockVst2::InstanceCount(), 0);
    EXPECT_FALSE(TestSupport::InstallRig::IsLoaded(SYLO_MOCK_VST2_BINARY));

    // The type makes processes of itself.
    std::unique_ptr<CEffectProcess> process(type->CreateProcess());
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(process->GetProcessType(), type);
    EXPECT_NE(dynamic_cast<CAWrapperProcess*>(process.get()), nullptr);
}

TEST(RtasGroup, NoInstalledBuildIsReported)
{
    RtasRig rig;
    // With the install record cleared, the group fails with -7055. With the folder restored but
    // the plug-in returning no effect, it fails with -7054. A null creator gives -7003.
    rig.mInstall.mStore.mValues.clear();
    std::unique_ptr<CEffectGroup> group;
    EXPECT_EQ(NewPlugIn(&CreateWrapperGroup, group), -7055);
    EXPECT_EQ(group, nullptr);
    rig.mInstall.mStore.SetText(rig.mInstall.mFolder);
    MockVst2::GetScript().mNullEffect = true;
    EXPECT_EQ(NewPlugIn(&CreateWrapperGroup, group), -7054);
    EXPECT_EQ(NewPlugIn(nullptr, group), -7003);
}

// ------------------------------------------------------------------------------------------------
// Editor window embedding

TEST(RtasEditor, WindowGeometry)
{
    struct Case
    {
        const char* mName;
        WindowRect mClient;
        Vst2::ERect mEditor;
        EditorGeometry mExpected;
    };
    // Centring the example: a 400-wide editor in a 600-wide client sits at x = (600 − 400) ÷ 2 =
    // 100. An 801-wide editor gives −100, overhanging both sides. In each case y is the client's
    // bottom less the editor's height.
    const Case cases[] = {
        {"as wide as the host", {0, 0, 600, 400}, {0, 10, 300, 610}, {10, 100, 600, 300}},
        {"narrower: centred", {0, 0, 600, 400}, {0, 0, 300, 400}, {100, 100, 400, 300}},
        {"wider: overhangs both sides", {0, 0, 600, 400}, {0, 0, 300, 801}, {-100, 100, 801, 300}},
        {"client with a top offset", {0, 20, 500, 420}, {0, 0, 420, 500}, {0, 0, 500, 440}},
    };
    for (const Case& c : cases)
    {
        const EditorGeometry g = ComputeEditorGeometry(c.mClient, c.mEditor);
        EXPECT_EQ(g.mX, c.mExpected.mX) << c.mName;
        EXPECT_EQ(g.mY, c.mExpected.mY) << c.mName;
        EXPECT_EQ(g.mWidth, c.mExpected.mWidth) << c.mName;
        EXPECT_EQ(g.mHeight, c.mExpected.mHeight) << c.mName;
        // The editor's bottom edge lies on the client's bottom edge.
        EXPECT_EQ(g.mY + (c.mEditor.bottom - c.mEditor.top), c.mClient.bottom) << c.mName;
    }
}

TEST(RtasEditor, OpenCloseAndTheWindowClass)
{
    RtasRig rig;
    auto a = rig.MakeProcess();
    auto b = rig.MakeProcess();
    // The host windows these ports stand for are the parent windows the editor's child windows
    // will be made in.
    const intptr_t portA = rig.MakePort({0, 0, 600, 400});
    const intptr_t portB = rig.MakePort({0, 0, 500, 300});
    const int hostWindows = rig.mWindows.WindowCount();

    MockVst2::ClearLog();
    a->SetEditorPort(portA);
    // effEditOpen gets the child window, made as the geometry says in the host's window.
    const auto opens = RtasRig::LogLines("dispatcher 14");
    ASSERT_EQ(opens.size(), 1u);
    ASSERT_EQ(rig.mWindows.WindowCount(), hostWindows + 1);
    const XMelvoraHelper::EditorWindowRecord* record = a->GetLinker()->mXMelvoraHelper->GetEditorWindow();
    ASSERT_NE(record, nullptr);
    auto* child = rig.mWindows.Find(record->mChild);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->mClass, "TemplateLocal");
    EXPECT_EQ(child->mTitle, "Window");
    EXPECT_EQ(child->mParent, rig.mHostWindows[0]);
    // The mock editor is 500 × 300. Centred in the 600 × 400 client, it lands at x = (600 − 500) ÷
    // 2 = 50 and y = 400 − 300 = 100.
    EXPECT_EQ(child->mX, 50);
    EXPECT_EQ(child->mY, 100);
    EXPECT_EQ(child->mWidth, 500);
    EXPECT_EQ(child->mHeight, 300);
    EXPECT_EQ(child->mUserData, a->GetLinker());
    EXPECT_TRUE(child->mShown);
    // The host window gets the clip-children style, so its drawing leaves the child editor window
    // alone.
    EXPECT_NE(rig.mWindows.GetStyle(rig.mHostWindows[0]) & IWindowService::kClipChildren, 0u);
    // Every highlight is sent again after opening.
    EXPECT_EQ(RtasRig::LogLines("setParameter 1").size(), 289u);

    // Opening again makes no second window and no second effEditOpen.
    MockVst2::ClearLog();
    // The record of the open editor prevents a second window or open call for the same port.
    a->SetEditorPort(portA);
    EXPECT_TRUE(RtasRig::LogLines("dispatcher 14").empty());
    EXPECT_EQ(rig.mWindows.WindowCount(), hostWindows + 1);

    // A second instance: the class is registered once.
    b->SetEditorPort(portB);
    // Two open editors share one window class registration, and a count of 2 tracks them. The
    // class is unregistered only when the count falls to 0, on the second close.
    EXPECT_EQ(rig.mWindows.ClassRegistrations("TemplateLocal"), 1);
    EXPECT_EQ(EditorWindowClassCount(), 2);
    MockVst2::ClearLog();
    a->SetEditorPort(0);
    EXPECT_EQ(RtasRig::LogLines("dispatcher 15").size(), 1u);
    EXPECT_TRUE(rig.mWindows.IsClassRegistered("TemplateLocal"));
    b->SetEditorPort(0);
    EXPECT_FALSE(rig.mWindows.IsClassRegistered("TemplateLocal"));
    EXPECT_EQ(rig.mWindows.WindowCount(), hostWindows);
    EXPECT_EQ(EditorWindowClassCount(), 0);
    // Closing with nothing open still tells the plug-in.
    MockVst2::ClearLog();
    // With no editor open, a close is still sent to the plug-in, and the class count stays at 0
    // rather than going below it.
    a->SetEditorPort(0);
    EXPECT_EQ(RtasRig::LogLines("dispatcher 15").size(), 1u);
    EXPECT_EQ(EditorWindowClassCount(), 0);
}

TEST(RtasEditor, NothingOpensWithoutARectangleOrAWindow)
{
    RtasRig rig;
    auto process = rig.MakeProcess();
    const int windows = rig.mWindows.WindowCount();
    MockVst2::GetScript().mHasRect = false;
    MockVst2::ClearLog();
    // Without an editor rectangle from the plug-in, nothing is opened, so the only new window is
    // the host's port window. GetEditorRect then returns null.
    process->SetEditorPort(rig.MakePort({0, 0, 600, 400}));
    EXPECT_TRUE(RtasRig::LogLines("dispatcher 14").empty());
    EXPECT_EQ(rig.mWindows.WindowCount(), windows + 1); // only the host's
    Rect hostRect{1, 2, 3, 4};
    EXPECT_EQ(process->GetEditorRect(&hostRect), nullptr);

    MockVst2::GetScript().mHasRect = true;
    // The port has no host window, so no editor opens. GetEditorRect still fills in the plug-in's
    // 300 × 500 rectangle, and it returns null only when given null.
    process->SetEditorPort(0x7777); // a port the host has no window for
    EXPECT_TRUE(RtasRig::LogLines("dispatcher 14").empty());
    EXPECT_EQ(EditorWindowClassCount(), 0);
    EXPECT_EQ(process->GetEditorRect(&hostRect), &hostRect);
    EXPECT_EQ(hostRect.bottom, 300);
    EXPECT_EQ(hostRect.right, 500);
    EXPECT_EQ(process->GetEditorRect(nullptr), nullptr);
}

TEST(RtasEditor, WindowFailureRaisesItsErrorAndKeepsTheCountRight)
{
    RtasRig rig;
    auto process = rig.MakeProcess();
    // Window creation is set to fail with 8. SetEditorPort throws that code as a CDAEError and
    // leaves no class count, no registered class and no open editor behind.
    rig.mWindows.mFailCreateWith = 8;
    const intptr_t port = rig.MakePort({0, 0, 600, 400});
    int32_t code = 0;
    try
    {
        process->SetEditorPort(port);
    }
    catch (const CDAEError& e)
    {
        code = e.GetErrorCode();
    }
    EXPECT_EQ(code, 8);
    EXPECT_EQ(EditorWindowClassCount(), 0);
    EXPECT_FALSE(rig.mWindows.IsClassRegistered("TemplateLocal"));
    EXPECT_FALSE(process->GetLinker()->IsEditorOpen());
}

// Removing an instance with its editor open closes the editor and destroys its window before the
// plug-in file is unloaded.
TEST(RtasEditor, InstanceRemovedWithItsEditorOpen)
{
    RtasRig rig;
    auto process = rig.MakeProcess();
    const int windows = rig.mWindows.WindowCount();
    process->SetEditorPort(rig.MakePort({0, 0, 600, 400}));
    ASSERT_EQ(rig.mWindows.WindowCount(), windows + 2);
    MockVst2::ClearLog();
    // Destroying the process closes the editor before closing the plug-in. It takes the child
    // window with it and leaves the host's port window behind.
    process.reset();
    EXPECT_EQ(rig.mWindows.WindowCount(), windows + 1);
    EXPECT_EQ(EditorWindowClassCount(), 0);
    const auto log = MockVst2::GetLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "dispatcher 15 0 0 0");
    EXPECT_EQ(log[1], "dispatcher 1 0 0 0");
    EXPECT_FALSE(TestSupport::InstallRig::IsLoaded(SYLO_MOCK_VST2_BINARY));
}

TEST(RtasEditor, IdleAtMostOncePerTick)
{
    RtasRig rig;
    auto process = rig.MakeProcess();
    MockVst2::ClearLog();
    // At tick 10, two DoIdle calls and a host idle request reach the plug-in as one idle. A new
    // tick lets one more through, though the library's count reaches 4.
    rig.mTick = 10;
    process->DoIdle();
    process->DoIdle();
    MockVst2::CallHost(process->GetLinker()->mAEffect, Vst2::audioMasterIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(RtasRig::LogLines("dispatcher 19").size(), 1u);
    rig.mTick = 11;
    process->DoIdle();
    EXPECT_EQ(RtasRig::LogLines("dispatcher 19").size(), 2u);
    EXPECT_EQ(process->mLibraryIdles, 4);
}

TEST(RtasEditor, Keys)
{
    RtasRig rig;
    auto process = rig.MakeProcess();
    // A key-up record carrying 'a' and a modifier of 0x0200 goes to the plug-in as index 97 and
    // value 512. The bits above the character byte are not passed as the index.
    EventRecord up{4, static_cast<uint32_t>('a') | 0x4100, 0, 0, 0, 0x0200};
    MockVst2::ClearLog();
    EXPECT_TRUE(process->HandleKeyEvent(&up));
    EXPECT_EQ(MockVst2::GetLog(), std::vector<std::string>{"dispatcher 60 97 0 512"});
    EventRecord down{3, 'Z', 0, 0, 0, 0};
    // When the plug-in answers 0, HandleKeyEvent reports the key as unhandled. An event of kind 1
    // never reaches the plug-in at all.
    MockVst2::GetScript().mKeyAnswer = 0;
    MockVst2::ClearLog();
    EXPECT_FALSE(process->HandleKeyEvent(&down));
    EXPECT_EQ(MockVst2::GetLog(), std::vector<std::string>{"dispatcher 59 90 0 0"});
    EventRecord mouse{1, 0, 0, 0, 0, 0};
    MockVst2::ClearLog();
    EXPECT_FALSE(process->HandleKeyEvent(&mouse));
    EXPECT_TRUE(MockVst2::GetLog().empty());

    const EditorKey key = MapKeyEvent(up);
    EXPECT_EQ(key.mOpcode, Vst2::effEditKeyUp);
    EXPECT_EQ(key.mIndex, 97);
}
} // namespace
} // namespace Sylo
