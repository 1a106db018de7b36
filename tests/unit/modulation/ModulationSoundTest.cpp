// Modulation heard through the real processor: the modulation matrix, the voice programmer, the
// keyboard follow and the arpeggiator, set through host and internal parameters as the editor and
// the host set them, and checked in the rendered audio and in the processor's feedback values.
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelBase.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/Program.h"
#include "PlatformLayers/vst3/HostSupport.h"
#include "WrapperLib/src/Params/ParamIds.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "src/StaticLib/SyloParamIds.h"
#include "src/StaticLib/SyloProcessor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace Sylo
{
namespace
{
using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace SyloParamIds;
using TestSupport::Signal;

constexpr double kRate = 48000.0;
constexpr int32 kHostFrames = 32;

// The processor with its feedback to the controller kept (id, value, frame it was sent at).
class FeedbackProcessor : public SyloProcessor
{
public:
    struct Sent
    {
        ParamId mId;
        float mValue;
        size_t mFrame;
    };
    FeedbackProcessor() { SetMessageSenderEnabled(false); }
    bool SendInternalParamToController(float value, ParamId id) override
    {
        mSent.push_back({id, value, mFrame});
        return true;
    }
    std::vector<Sent> mSent;
    size_t mFrame = 0;
};

class ModulationSound : public ::testing::Test
{
protected:
    ModulationSound() : mHost(kHostFrames)
    {
        mProcessor = new FeedbackProcessor();
        mProcessor->mSent.reserve(1 << 16);
        EXPECT_EQ(mProcessor->initialize(nullptr), kResultOk);
        ProcessSetup setup{kRealtime, kSample32, 4096, kRate};
        EXPECT_EQ(mProcessor->setupProcessing(setup), kResultOk);
        mHost.mContext.sampleRate = kRate;
        // VCO1 alone, the voice programmer and the keyboard follow off, no effects of the
        // default program beyond it.
        Set(kVco2Mix, 0.5f);
        Set(kSubOscNoiseMix, 0.5f);
        SetIndex(kVoiceProgrammerOnOff, 0);
        SetIndex(kKbdFollowOnOff, 0);
        Render(0.05);
    }
    ~ModulationSound() override { mProcessor->release(); }

    static int Values(ParamId id) { return ParameterDescriptors::GetDescriptor(id).mValsNumber; }
    static float IndexNormalized(ParamId id, int index)
    {
        return (static_cast<float>(index) + 0.5f) / static_cast<float>(Values(id));
    }
    // A host parameter change, at the start of the next host block.
    void Set(ParamId id, float normalized) { mHost.mInputChanges.AddChange(id, 0, normalized); }
    void SetIndex(ParamId id, int index) { Set(id, IndexNormalized(id, index)); }
    // An internal parameter as the controller's message delivers it.
    void SetInternalIndex(ParamId id, int index)
    {
        const float v = IndexNormalized(id, index);
        ASSERT_GE(mProcessor->GetParamMapper()->SetInternalParam(id, 4, &v), 0);
    }
    void SetInternalBytes(ParamId id, const void* bytes, int32_t size)
    {
        ASSERT_GE(mProcessor->GetParamMapper()->SetInternalParam(id, size, bytes), 0);
    }
    void NoteOn(int key, float velocity = 0.8f) { mHost.mInputEvents.AddNoteOn(0, 0, static_cast<int16>(key), velocity); }
    void NoteOff(int key) { mHost.mInputEvents.AddNoteOff(0, 0, static_cast<int16>(key)); }

    // Host blocks only, nothing kept (the audio thread's work alone).
    void Process(double seconds)
    {
        const int blocks = static_cast<int>(seconds * kRate / kHostFrames);
        for (int b = 0; b < blocks; ++b)
        {
            ProcessData& data = mHost.Prepare(kHostFrames);
            EXPECT_EQ(mProcessor->process(data), kResultOk);
            mProcessor->SendQueuedMessages();
            mHost.mInputChanges.Clear();
            mHost.mInputEvents.Clear();
            mProcessor->mFrame += kHostFrames;
        }
    }

    Signal Render(double seconds)
    {
        const int blocks = static_cast<int>(seconds * kRate / kHostFrames);
        Signal left;
        left.reserve(static_cast<size_t>(blocks) * kHostFrames);
        for (int b = 0; b < blocks; ++b)
        {
            ProcessData& data = mHost.Prepare(kHostFrames);
            EXPECT_EQ(mProcessor->process(data), kResultOk);
            mProcessor->SendQueuedMessages();
            mHost.mInputChanges.Clear();
            mHost.mInputEvents.Clear();
            left.insert(left.end(), mHost.Channel(0), mHost.Channel(0) + kHostFrames);
            mProcessor->mFrame += kHostFrames;
        }
        return left;
    }

    // Pitch per cycle (Hz) and the time of each cycle (s), from rising crossings.
    static void PitchTrack(const Signal& s, std::vector<double>& times, std::vector<double>& hz)
    {
        const std::vector<double> crossings = TestSupport::RisingCrossings(s, 0.01);
        for (size_t i = 1; i < crossings.size(); ++i)
        {
            const double period = crossings[i] - crossings[i - 1];
            if (period <= 0.0)
                continue;
            times.push_back(crossings[i] / kRate);
            hz.push_back(kRate / period);
        }
    }
    static double Cents(double f, double reference) { return 1200.0 * std::log2(f / reference); }
    // Pitch of a held stretch, measured after its first quarter.
    static double Pitch(const Signal& s)
    {
        return TestSupport::FrequencyByZeroCrossings(TestSupport::Slice(s, s.size() / 4, s.size()), kRate, 0.01);
    }

    // A note held for a while: its pitch.
    double PlayNote(int key, double seconds = 0.25)
    {
        NoteOn(key);
        const Signal s = Render(seconds);
        NoteOff(key);
        Render(0.3);
        return Pitch(s);
    }

    Program* LiveProgram() { return mProcessor->GetKernel()->Globals()->mProgramArray[0]; }

    std::vector<int> FeedbackIndices(ParamId first, int count, bool onOnly = true) const
    {
        std::vector<int> indices;
        for (const auto& s : mProcessor->mSent)
            if (s.mId >= first && s.mId < first + static_cast<ParamId>(count) && (!onOnly || s.mValue > 0.0f))
                indices.push_back(static_cast<int>(s.mId - first));
        return indices;
    }

    HostProcessData mHost;
    FeedbackProcessor* mProcessor = nullptr;
};

// --- Modulation matrix ------------------------------------------------------------------------------

struct Vibrato
{
    double mPeakToPeakCents = 0.0;
    double mPeriodSeconds = 0.0;
    double mShareAbove = 0.0; // of each swing, the share above the middle pitch
};

class MatrixSound : public ModulationSound
{
protected:
    // Matrix slot k: source and destination (value indices), amount -1..1.
    void SetSlot(int slot, int source, int destination, float amount)
    {
        SetInternalIndex(InternalParamIds::kMatrixSource + static_cast<ParamId>(slot), source);
        SetInternalIndex(InternalParamIds::kMatrixDestination + static_cast<ParamId>(slot), destination);
        Set(kFirstModulationAmount + static_cast<ParamId>(slot), (amount + 1.0f) * 0.5f);
    }
    // LFO1 synced at one cycle per beat: 2 Hz at 120 beats per minute.
    void LfoAtTwoHertz()
    {
        SetIndex(kLfo1Sync, 1);
        SetIndex(kLfo1FreqRatio, 11);
    }
    Vibrato HeldVibrato(std::vector<double>* track = nullptr)
    {
        NoteOn(69);
        const Signal s = Render(2.5);
        NoteOff(69);
        Render(0.3);
        std::vector<double> times;
        std::vector<double> hz;
        PitchTrack(TestSupport::Slice(s, static_cast<size_t>(0.5 * kRate), s.size()), times, hz);
        Vibrato v;
        if (hz.empty())
            return v;
        // Cycles measured an octave off (a crossing missed or doubled) are left out.
        std::vector<double> all;
        for (double f : hz)
            all.push_back(Cents(f, 440.0));
        std::vector<double> sorted = all;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
        const double median = sorted[sorted.size() / 2];
        std::vector<double> cents;
        std::vector<double> kept;
        for (size_t i = 0; i < all.size(); ++i)
            if (std::fabs(all[i] - median) < 600.0)
            {
                cents.push_back(all[i]);
                kept.push_back(times[i]);
            }
        times = kept;
        if (track != nullptr)
            *track = cents;
        // A light smoothing over 9 cycles takes the measuring noise out.
        std::vector<double> smooth(cents.size(), 0.0);
        for (size_t i = 0; i < cents.size(); ++i)
        {
            double sum = 0.0;
            int n = 0;
            for (size_t j = i >= 4 ? i - 4 : 0; j < std::min(cents.size(), i + 5); ++j, ++n)
                sum += cents[j];
            smooth[i] = sum / n;
        }
        v.mPeakToPeakCents = *std::max_element(smooth.begin(), smooth.end()) - *std::min_element(smooth.begin(), smooth.end());
        double mean = 0.0;
        for (double c : smooth)
            mean += c;
        mean /= static_cast<double>(smooth.size());
        std::vector<double> ups;
        for (size_t i = 1; i < smooth.size(); ++i)
            if (smooth[i - 1] < mean && smooth[i] >= mean)
                ups.push_back(times[i]);
        if (ups.size() >= 2)
            v.mPeriodSeconds = (ups.back() - ups.front()) / static_cast<double>(ups.size() - 1);
        // Share of the time spent above the mean, over whole swings.
        if (ups.size() >= 2)
        {
            double above = 0.0;
            double total = 0.0;
            for (size_t i = 1; i < smooth.size(); ++i)
            {
                if (times[i] < ups.front() || times[i] > ups.back())
                    continue;
                const double dt = times[i] - times[i - 1];
                total += dt;
                if (smooth[i] >= mean)
                    above += dt;
            }
            v.mShareAbove = total > 0.0 ? above / total : 0.0;
        }
        return v;
    }
};

TEST_F(MatrixSound, LfoToOscillatorPitchFollowsTheLfosPeriodAndTheSlotsDepth)
{
    LfoAtTwoHertz();
    SetIndex(kModulationMatrixOnOff, 1);
    SetSlot(0, 7, 3, 0.0f); // "LFO 1" -> "VCO 1 FM", amount 0
    Render(0.05);
    const Vibrato none = HeldVibrato();
    EXPECT_LT(none.mPeakToPeakCents, 10.0) << "amount 0: a steady pitch";

    Set(kFirstModulationAmount, (0.02f + 1.0f) * 0.5f);
    Render(0.05);
    const Vibrato small = HeldVibrato();
    Set(kFirstModulationAmount, (0.04f + 1.0f) * 0.5f);
    Render(0.05);
    const Vibrato large = HeldVibrato();

    EXPECT_NEAR(small.mPeriodSeconds, 0.5, 0.03) << "the pitch swings with the LFO's 2 Hz";
    EXPECT_NEAR(large.mPeriodSeconds, 0.5, 0.03);
    EXPECT_GT(small.mPeakToPeakCents, 50.0);
    EXPECT_NEAR(large.mPeakToPeakCents / small.mPeakToPeakCents, 2.0, 0.25) << "twice the amount, twice the swing";

    // The switch takes the slot's amount away and gives it back.
    SetIndex(kModulationMatrixOnOff, 0);
    Render(0.05);
    EXPECT_LT(HeldVibrato().mPeakToPeakCents, 10.0) << "matrix off";
    SetIndex(kModulationMatrixOnOff, 1);
    Render(0.05);
    EXPECT_NEAR(HeldVibrato().mPeakToPeakCents, large.mPeakToPeakCents, 0.2 * large.mPeakToPeakCents) << "matrix on again";
}

TEST_F(MatrixSound, AnLfoModulatingItsOwnRateStillModulatesThePitch)
{
    LfoAtTwoHertz();
    SetIndex(kModulationMatrixOnOff, 1);
    SetSlot(0, 7, 3, 0.04f); // "LFO 1" -> "VCO 1 FM"
    Render(0.05);
    const Vibrato plain = HeldVibrato();
    EXPECT_NEAR(plain.mShareAbove, 0.5, 0.06) << "a symmetric swing";

    // "LFO 1" -> "LFO 1 FM": the LFO reads its own output of the block before. It runs faster
    // while its output is positive and slower while it is negative.
    SetSlot(1, 7, 20, 0.2f);
    Render(0.05);
    const Vibrato self = HeldVibrato();
    EXPECT_EQ(mProcessor->GetKernel()->Globals()->mKernelErrorCount, 0);
    EXPECT_GT(self.mPeakToPeakCents, 0.7 * plain.mPeakToPeakCents) << "still a full vibrato";
    EXPECT_GT(self.mPeriodSeconds, 0.3);
    EXPECT_LT(self.mPeriodSeconds, 0.8);
    EXPECT_LT(self.mShareAbove, 0.45) << "the upper half of each swing is the quicker one";
}

TEST_F(MatrixSound, EditingSlotsWhileANoteSoundsNeitherClicksNorLeaksConnections)
{
    // The sub-oscillator's sine alone: a clean wave whose largest sample step is small, so that
    // a click stands out.
    Set(kVco1Mix, 0.5f);
    Set(kSubOscNoiseMix, 0.0f);
    SetIndex(kSubOscWaveshape, 0); // "SIN"
    LfoAtTwoHertz();
    SetIndex(kModulationMatrixOnOff, 1);
    // One voice in "MONO", and a note first: the voice that keeps its modules for the next note
    // already holds them when the counts are taken.
    SetInternalIndex(InternalParamIds::kMonoPoly, 0);
    Render(0.1);
    PlayNote(57);
    Render(4.0);
    const int baseConnections = LiveProgram()->Graph().ConnectionCount();
    const ResourceSnapshot baseResources = mProcessor->GetKernel()->TakeResourceSnapshot();

    NoteOn(57);
    const Signal steady = Render(0.5);
    double steadyStep = 0.0;
    for (size_t i = steady.size() / 2 + 1; i < steady.size(); ++i)
        steadyStep = std::max(steadyStep, static_cast<double>(std::fabs(steady[i] - steady[i - 1])));
    const double peak = TestSupport::PeakAbs(TestSupport::Slice(steady, steady.size() / 2, steady.size()));
    ASSERT_GT(peak, 0.01) << "the note sounds";
    ASSERT_LT(steadyStep, 0.1 * peak) << "a smooth wave to listen for clicks on";

    // Slots come and go, change source and destination, the switch flips, all while the note
    // sounds: small amounts on the filter, LFO, VCA and pitch destinations.
    Signal edited;
    const int destinations[] = {8, 7, 21, 24, 25, 3};
    for (int round = 0; round < 12; ++round)
    {
        const int slot = 4 + round % 4; // slots 3 and 4 of the default state carry velocity
        SetSlot(slot, round % 2 == 0 ? 7 : 5, destinations[round % 6], 0.02f);
        if (round % 3 == 2)
            SetIndex(kModulationMatrixOnOff, round % 2);
        // The voice programmer and the keyboard follow go off and on as well.
        if (round % 4 == 1)
            SetIndex(kVoiceProgrammerOnOff, (round / 4) % 2);
        if (round % 4 == 3)
            SetIndex(kKbdFollowOnOff, 1 - (round / 4) % 2);
        const Signal part = Render(0.05);
        edited.insert(edited.end(), part.begin(), part.end());
    }
    for (size_t i = 1; i < edited.size(); ++i)
        ASSERT_LT(std::fabs(edited[i] - edited[i - 1]), 2.0 * steadyStep + 0.05 * peak) << "a click at sample " << i;
    EXPECT_GT(LiveProgram()->Graph().ConnectionCount(), baseConnections) << "the slots were connected";

    // All slots off again: the program has exactly its own connections and buffers back.
    for (int slot = 4; slot < 8; ++slot)
        SetSlot(slot, 0, 0, 0.0f);
    NoteOff(57);
    Render(4.0);
    EXPECT_EQ(LiveProgram()->Graph().ConnectionCount(), baseConnections);
    const ResourceSnapshot after = mProcessor->GetKernel()->TakeResourceSnapshot();
    EXPECT_EQ(after.AudioBuffers(), baseResources.AudioBuffers());
    EXPECT_EQ(after.ControlBuffers(), baseResources.ControlBuffers());
}

// --- Voice programmer and keyboard follow -------------------------------------------------------------

class ProgrammerSound : public ModulationSound
{
protected:
    // Row 0 drives "VCO1 coarse" (-24..+24 semitones over a board's value), the other rows off.
    void RowZeroOnCoarse()
    {
        SetInternalIndex(InternalParamIds::kVoiceProgrammerAssignParam, 1);
        for (int r = 0; r < 6; ++r)
            SetIndex(kFirstVoiceProgrammerParamOnOff + static_cast<ParamId>(r), r == 0 ? 1 : 0);
        SetIndex(kVoiceProgrammerOnOff, 1);
    }
    void EnableBoards(const std::vector<int>& boards)
    {
        for (int b = 0; b < 8; ++b)
            SetIndex(kFirstBoardOnOff + static_cast<ParamId>(b), std::find(boards.begin(), boards.end(), b) != boards.end() ? 1 : 0);
    }
};

TEST_F(ProgrammerSound, FwdPlaysTheEnabledBoardsInTurnAndEachNoteSoundsItsBoard)
{
    RowZeroOnCoarse();
    SetIndex(kPlayingModes, 0); // "FWD"
    EnableBoards({0, 2, 5});
    // Board values of row 0 (the row's range -24..+24 semitones): 0, +12 and +6 semitones.
    Set(VoiceProgrammerCell(0, 0), 0.5f);
    Set(VoiceProgrammerCell(2, 0), 0.75f);
    Set(VoiceProgrammerCell(5, 0), 0.625f);
    Render(0.05);
    mProcessor->mSent.clear();

    const double expected[] = {440.0, 880.0, 440.0 * std::pow(2.0, 0.5), 440.0, 880.0, 440.0 * std::pow(2.0, 0.5)};
    for (double f : expected)
        EXPECT_LT(std::fabs(Cents(PlayNote(69), f)), 5.0) << f;
    EXPECT_EQ(FeedbackIndices(InternalParamIds::kFirstBoardTriggered, 8), (std::vector<int>{0, 2, 5, 0, 2, 5}))
        << "\"voice board triggered\" for each note";
}

struct BoardModeCase
{
    const char* mName;
    int mModeIndex; // value index of "Playing Modes"
    std::vector<int> mEnabled;
    std::vector<int> mExpected;
};

class BoardModeSound : public ProgrammerSound, public ::testing::WithParamInterface<BoardModeCase>
{
};

TEST_P(BoardModeSound, SuccessiveNotesTriggerBoardsInTheModesOrder)
{
    const BoardModeCase& c = GetParam();
    RowZeroOnCoarse();
    SetIndex(kPlayingModes, c.mModeIndex);
    EnableBoards(c.mEnabled);
    Render(0.05);
    mProcessor->mSent.clear();
    for (size_t i = 0; i < c.mExpected.size(); ++i)
    {
        NoteOn(60);
        Render(0.03);
        NoteOff(60);
        Render(0.05);
    }
    EXPECT_EQ(FeedbackIndices(InternalParamIds::kFirstBoardTriggered, 8), c.mExpected);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, BoardModeSound,
    ::testing::Values(BoardModeCase{"Bwd", 1, {0, 1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1, 0, 7}},
                      BoardModeCase{"FwdBwd", 2, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 0, 1}},
                      BoardModeCase{"Reassign", 4, {3, 4}, {3, 3, 3}},
                      BoardModeCase{"FwdRetrig", 5, {1, 3, 4}, {1, 1, 1}}),
    [](const ::testing::TestParamInfo<BoardModeCase>& info) { return info.param.mName; });

TEST_F(ProgrammerSound, KeyboardFollowCurveSetsThePitchOffsetPerNote)
{
    SetInternalIndex(InternalParamIds::kKbdFollowAssignParam, 1); // row 0 -> "VCO1 coarse"
    for (int r = 0; r < 6; ++r)
        SetIndex(kFirstKbdFollowParamOnOff + static_cast<ParamId>(r), r == 0 ? 1 : 0);
    // Over the row's range of -24..+24 semitones: 0 below note 64, +12 from note 64 up.
    float curve[128];
    for (int i = 0; i < 128; ++i)
        curve[i] = i < 64 ? 0.5f : 0.75f;
    SetInternalBytes(InternalParamIds::kKbdFollowValues, curve, sizeof(curve));
    SetIndex(kKbdFollowOnOff, 1);
    Render(0.05);

    EXPECT_LT(std::fabs(Cents(PlayNote(57), 220.0)), 5.0) << "below 64: as played";
    EXPECT_LT(std::fabs(Cents(PlayNote(69), 880.0)), 5.0) << "from 64: an octave up";
    EXPECT_LT(std::fabs(Cents(PlayNote(62), 293.665)), 5.0);

    SetIndex(kKbdFollowOnOff, 0);
    Render(0.05);
    EXPECT_LT(std::fabs(Cents(PlayNote(69), 440.0)), 5.0) << "keyboard follow off";
}

// --- Arpeggiator --------------------------------------------------------------------------------------

class ArpeggiatorSound : public ModulationSound
{
protected:
    // "ON" (or "HOLD"), synced at "1/16", a mode and a number of octaves.
    void Arpeggiate(int mode, int octaves, bool hold = false)
    {
        SetIndex(kArpeggiatorSync, 1);
        SetIndex(kArpeggiatorRateSync, 11); // "1/16"
        SetIndex(kArpeggiatorMode, mode);
        SetIndex(kArpeggiatorOctave, octaves);
        SetIndex(kArpeggiator, hold ? 2 : 1);
        Render(0.1); // switching it on restarts the slot
        mProcessor->mSent.clear();
    }
    // The played notes (note-ons) with their time in seconds.
    std::vector<std::pair<int, double>> PlayedNotes() const
    {
        std::vector<std::pair<int, double>> notes;
        for (const auto& s : mProcessor->mSent)
            if (s.mId >= InternalParamIds::kFirstNoteStatus && s.mId < InternalParamIds::kFirstNoteStatus + 128 && s.mValue > 0.0f)
                notes.emplace_back(static_cast<int>(s.mId - InternalParamIds::kFirstNoteStatus), static_cast<double>(s.mFrame) / kRate);
        return notes;
    }
    static std::vector<int> Keys(const std::vector<std::pair<int, double>>& notes, size_t count)
    {
        std::vector<int> keys;
        for (size_t i = 0; i < notes.size() && i < count; ++i)
            keys.push_back(notes[i].first);
        return keys;
    }
};

TEST_F(ArpeggiatorSound, SixteenthsAt120BpmPlayEightNotesPerSecondUpAcrossTwoOctaves)
{
    Arpeggiate(0, 1); // "UP", "2"
    NoteOn(64);
    NoteOn(60);
    NoteOn(67);
    const double start = static_cast<double>(mProcessor->mFrame) / kRate;
    const Signal s = Render(2.0);
    const auto notes = PlayedNotes();
    ASSERT_GE(notes.size(), 15u);
    EXPECT_LE(notes.size(), 17u) << "8 steps per second";
    EXPECT_EQ(Keys(notes, 8), (std::vector<int>{64, 60, 67, 76, 72, 79, 64, 60})) << "table order, then an octave up";
    const double perStep = (notes.back().second - notes.front().second) / static_cast<double>(notes.size() - 1);
    EXPECT_NEAR(perStep, 0.125, 0.002);
    EXPECT_GT(TestSupport::Rms(TestSupport::Slice(s, s.size() / 2, s.size())), 1e-3) << "the steps sound";

    // The sounding pitch follows the steps: the first step is note 64.
    // Each step sounds its own note: the pitch between two steps is that of the first of them.
    EXPECT_LT(notes.front().second - start, 0.002) << "the first step sounds at once";
    for (size_t i = 0; i + 1 < notes.size(); ++i)
    {
        const Signal step = TestSupport::Slice(s, static_cast<size_t>((notes[i].second - start) * kRate) + 1200,
                                               static_cast<size_t>((notes[i + 1].second - start) * kRate) - 600);
        const double expected = 440.0 * std::pow(2.0, (notes[i].first - 69) / 12.0);
        const double f = TestSupport::FrequencyByFft(step, kRate, 100.0, 2000.0);
        EXPECT_LT(std::fabs(Cents(f, expected)), 15.0) << "step " << i << ", note " << notes[i].first << ": " << f;
    }
}

TEST_F(ArpeggiatorSound, DownAndUpDownStartOnTheFirstKey)
{
    Arpeggiate(1, 0); // "DOWN"
    NoteOn(60);
    NoteOn(64);
    NoteOn(67);
    Render(0.7);
    EXPECT_EQ(Keys(PlayedNotes(), 5), (std::vector<int>{60, 67, 64, 60, 67}));
    NoteOff(60);
    NoteOff(64);
    NoteOff(67);

    Arpeggiate(2, 0); // "UP/DOWN"
    NoteOn(60);
    NoteOn(64);
    NoteOn(67);
    Render(1.0);
    EXPECT_EQ(Keys(PlayedNotes(), 7), (std::vector<int>{60, 64, 67, 64, 60, 64, 67}));
}

TEST_F(ArpeggiatorSound, HoldKeepsItRunningAfterTheKeysAreReleased)
{
    Arpeggiate(0, 0, true); // "HOLD"
    NoteOn(60);
    NoteOn(64);
    Render(0.3);
    NoteOff(60);
    NoteOff(64);
    Render(0.05);
    mProcessor->mSent.clear();
    const Signal held = Render(1.0);
    const auto notes = PlayedNotes();
    EXPECT_GE(notes.size(), 7u) << "still stepping at 8 per second";
    for (const auto& n : notes)
        EXPECT_TRUE(n.first == 60 || n.first == 64) << n.first;
    EXPECT_GT(TestSupport::Rms(held), 1e-3);

    // Switched off: the steps stop (no key is down, so nothing is handed back).
    SetIndex(kArpeggiator, 0);
    Render(0.3);
    mProcessor->mSent.clear();
    const Signal after = Render(0.5);
    EXPECT_TRUE(PlayedNotes().empty());
    EXPECT_LT(TestSupport::Rms(TestSupport::Slice(after, after.size() / 2, after.size())), 1e-3);
}

TEST_F(ArpeggiatorSound, SwitchingOffHandsTheHeldKeysBackToTheKeyboard)
{
    Arpeggiate(0, 0);
    NoteOn(60);
    NoteOn(67);
    Render(0.5);
    SetIndex(kArpeggiator, 0);
    Render(0.2);
    mProcessor->mSent.clear();
    const Signal s = Render(1.0);
    EXPECT_TRUE(PlayedNotes().empty()) << "no more steps";
    EXPECT_GT(TestSupport::Rms(TestSupport::Slice(s, s.size() / 2, s.size())), 1e-3)
        << "the held keys sound on as keyboard notes";
    // Both keys sound together: two partials an interval of a fifth apart.
    const double f = TestSupport::FrequencyByFft(TestSupport::Slice(s, 0, 32768), kRate, 200.0, 600.0);
    EXPECT_TRUE(std::fabs(Cents(f, 261.63)) < 20.0 || std::fabs(Cents(f, 392.0)) < 20.0) << f;

    NoteOff(60);
    NoteOff(67);
    const Signal released = Render(3.0);
    std::vector<int> offs;
    for (const auto& sent : mProcessor->mSent)
        if (sent.mId >= InternalParamIds::kFirstNoteStatus && sent.mValue == 0.0f)
            offs.push_back(static_cast<int>(sent.mId - InternalParamIds::kFirstNoteStatus));
    std::sort(offs.begin(), offs.end());
    EXPECT_EQ(offs, (std::vector<int>{60, 67})) << "their note-offs reach the keyboard";
    EXPECT_LT(TestSupport::Rms(TestSupport::Slice(released, released.size() - 4800, released.size())), 1e-4);
}
// --- All of it together ------------------------------------------------------------------------------

TEST_F(ModulationSound, VoiceProgrammerKeyboardFollowMatrixAndArpeggiatorPlayWithoutAllocating)
{
    SetInternalIndex(InternalParamIds::kVoiceProgrammerAssignParam, 1);
    SetInternalIndex(InternalParamIds::kKbdFollowAssignParam + 1, 2);
    const float source = IndexNormalized(InternalParamIds::kMatrixSource, 7);
    const float destination = IndexNormalized(InternalParamIds::kMatrixDestination, 3);
    SetInternalBytes(InternalParamIds::kMatrixSource, &source, 4);
    SetInternalBytes(InternalParamIds::kMatrixDestination, &destination, 4);
    SetIndex(kVoiceProgrammerOnOff, 1);
    SetIndex(kPlayingModes, 3); // "RANDOM"
    SetIndex(kKbdFollowOnOff, 1);
    SetIndex(kModulationMatrixOnOff, 1);
    Set(kFirstModulationAmount, 0.55f);
    SetIndex(kArpeggiatorSync, 1);
    SetIndex(kArpeggiatorRateSync, 13); // "1/32"
    SetIndex(kArpeggiatorOctave, 2);
    SetIndex(kArpeggiator, 1);
    NoteOn(60);
    Process(0.5); // first use of everything

    const uint64_t before = TestSupport::AllocationCounter::Count();
    for (int round = 0; round < 8; ++round)
    {
        NoteOn(62 + round);
        SetIndex(kArpeggiatorMode, round % 4);
        Set(kFirstModulationAmount, 0.5f + 0.05f * static_cast<float>(round % 3));
        SetIndex(kPlayingModes, round % 6);
        Process(0.1);
        NoteOff(62 + round);
        if (round == 5)
            SetIndex(kArpeggiator, 0); // the hand-off of the held keys
        Process(0.1);
    }
    EXPECT_EQ(TestSupport::AllocationCounter::Count(), before) << "heap allocations on the audio thread";
    EXPECT_GT(mProcessor->mSent.size(), 20u) << "the notes and boards were played";
}
} // namespace
} // namespace Sylo
