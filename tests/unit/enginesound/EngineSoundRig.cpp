/*
 * Drives a processor the way a host would: parameter changes and note events are queued with
 * sample offsets, handed to process() with the next block of the rig's fixed frame count, then
 * cleared. Each block's two output channels are appended to growing stereo signals, and a running
 * sample position is kept. Set, SetIndex and SetPlain all feed the same queue, so nothing changes
 * until a render. PlainSound and SineSound queue a preset and render briefly so that it has
 * landed. Timeline places callbacks at absolute sample positions within the rig's blocks, and the
 * free functions turn rendered signals into onsets, per-cycle frequencies and cents.
 */
#include "tests/unit/enginesound/EngineSoundRig.h"

#include "src/StaticLib/PotardMappings/SyloPotardMappingFactory.h"
#include "src/StaticLib/SyloParamIds.h"
#include "WrapperLib/src/Params/ParamIds.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "WrapperLib/src/Params/ValueConversions.h"

#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace Sylo::TestSupport
{
using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace SyloParamIds;

double Peak(const Stereo& s)
{
    return std::max(PeakAbs(s.mLeft), PeakAbs(s.mRight));
}

// An empty signal counts as finite. One NaN or infinity in either channel makes the result false.
bool Finite(const Stereo& s)
{
    auto finite = [](const Signal& x) {
        return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
    };
    return finite(s.mLeft) && finite(s.mRight);
}

// The host buffers get room for the larger of frames and kMaxFrames. The processor is set up for
// realtime 32-bit processing with 4096 as its largest block. Failures are non-fatal expectations,
// so the rig is still built. Only the tempo is marked valid in the process context.
EngineSoundRig::EngineSoundRig(double sampleRate, double tempo, int32 frames)
    : mRate(sampleRate), mFrames(frames), mHost(std::max(frames, kMaxFrames))
{
    mProcessor = new SyloProcessor();
    EXPECT_EQ(mProcessor->initialize(nullptr), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, 4096, sampleRate};
    EXPECT_EQ(mProcessor->setupProcessing(setup), kResultOk);
    EXPECT_EQ(mProcessor->setActive(true), kResultOk);
    mHost.mContext.sampleRate = sampleRate;
    mHost.mContext.tempo = tempo;
    mHost.mContext.state = ProcessContext::kTempoValid;
    mHost.mData.processContext = &mHost.mContext;
    mHost.mInputChanges.Clear();
    mHost.mInputEvents.Clear();
}

EngineSoundRig::~EngineSoundRig()
{
    mProcessor->release();
}

// Turns the processor off, repeats the setup at the stored rate and turns it on again. Changes and
// events already queued stay queued for the next block.
void EngineSoundRig::Reactivate()
{
    EXPECT_EQ(mProcessor->setActive(false), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, 4096, mRate};
    EXPECT_EQ(mProcessor->setupProcessing(setup), kResultOk);
    EXPECT_EQ(mProcessor->setActive(true), kResultOk);
}

// Only queues the change; it reaches the processor in the next RenderFrames, at this offset within
// that block.
void EngineSoundRig::Set(ParamId id, float normalized, int32_t offset)
{
    mHost.mInputChanges.AddChange(id, offset, normalized);
}

// Converts a list position to a normalized value using the parameter's count of values, so callers
// need not know the step size.
void EngineSoundRig::SetIndex(ParamId id, int index, int32_t offset)
{
    const ParamDescriptor& d = ParameterDescriptors::GetDescriptor(id);
    Set(id, IndexToNormalized(index, d.mValsNumber), offset);
}

// Scales the plain value to 0..1 across the engine range, then inverts the parameter's curve. For
// a range of 0 to 1000, the value 200 gives 0.2 before Unmap. Nothing clamps the result.
void EngineSoundRig::SetPlain(ParamId id, float plain)
{
    const ParamDescriptor& d = ParameterDescriptors::GetDescriptor(id);
    auto curve = SyloPotardMappingFactory::GetOrCreateInstance()->Create(d.mCurveKind);
    Set(id, curve->Unmap((plain - d.mEngineMin) / (d.mEngineMax - d.mEngineMin)));
}

// The inverse of SetPlain: the curve is applied first, then the result is scaled back to the
// engine range.
float EngineSoundRig::PlainOf(ParamId id, float normalized)
{
    const ParamDescriptor& d = ParameterDescriptors::GetDescriptor(id);
    auto curve = SyloPotardMappingFactory::GetOrCreateInstance()->Create(d.mCurveKind);
    return d.mEngineMin + (d.mEngineMax - d.mEngineMin) * curve->Map(normalized);
}

// Goes straight to the processor's parameter mapper instead of the host queue, so it carries no
// sample offset. If there is no mapper, the assertion ends this call.
void EngineSoundRig::SetInternal(ParamId id, float normalized)
{
    IProcessorParamMapper* mapper = mProcessor->GetParamMapper();
    ASSERT_NE(mapper, nullptr);
    mapper->SetInternalParam(id, sizeof(normalized), &normalized);
}

void EngineSoundRig::SetInternalData(ParamId id, const void* bytes, int32_t size)
{
    IProcessorParamMapper* mapper = mProcessor->GetParamMapper();
    ASSERT_NE(mapper, nullptr);
    mapper->SetInternalParam(id, size, bytes);
}

// Always on event channel 0; the key is narrowed to int16.
void EngineSoundRig::NoteOn(int key, float velocity, int32_t offset)
{
    mHost.mInputEvents.AddNoteOn(offset, 0, static_cast<int16>(key), velocity);
}

void EngineSoundRig::NoteOff(int key, int32_t offset)
{
    mHost.mInputEvents.AddNoteOff(offset, 0, static_cast<int16>(key));
}

// Renders whole blocks only, so the result can be longer than asked. If 882 samples are wanted
// with 256-frame blocks, four blocks give 1024. If Samples gives zero, no block runs and queued
// input waits.
Stereo EngineSoundRig::Render(double seconds)
{
    Stereo out;
    const size_t wanted = Samples(seconds, mRate);
    while (out.mLeft.size() < wanted)
    {
        const Stereo block = RenderFrames(mFrames);
        out.mLeft.insert(out.mLeft.end(), block.mLeft.begin(), block.mLeft.end());
        out.mRight.insert(out.mRight.end(), block.mRight.begin(), block.mRight.end());
    }
    return out;
}

// Queued changes and events are cleared right after process(), so each one is delivered in exactly
// one block. The position advances by the samples actually processed.
Stereo EngineSoundRig::RenderFrames(int32 frames)
{
    ProcessData& data = mHost.Prepare(frames);
    data.processContext = &mHost.mContext;
    EXPECT_EQ(mProcessor->process(data), kResultOk);
    mHost.mInputChanges.Clear();
    mHost.mInputEvents.Clear();
    Stereo out;
    out.mLeft.assign(mHost.Channel(0), mHost.Channel(0) + data.numSamples);
    out.mRight.assign(mHost.Channel(1), mHost.Channel(1) + data.numSamples);
    mPosition += static_cast<size_t>(data.numSamples);
    return out;
}

std::vector<uint8_t> EngineSoundRig::State()
{
    MemoryStream stream;
    EXPECT_EQ(mProcessor->getState(&stream), kResultOk);
    const auto* bytes = reinterpret_cast<const uint8_t*>(stream.getData());
    return std::vector<uint8_t>(bytes, bytes + stream.getSize());
}

// The stream's position is at its end after the write, so it is rewound before setState reads it.
void EngineSoundRig::Restore(const std::vector<uint8_t>& state)
{
    MemoryStream stream;
    stream.write(const_cast<uint8_t*>(state.data()), static_cast<int32>(state.size()), nullptr);
    stream.seek(0, IBStream::kIBSeekSet, nullptr);
    EXPECT_EQ(mProcessor->setState(&stream), kResultOk);
}

// The 50 ms render lets the queued preset reach the processor before the caller's own changes.
void EngineSoundRig::PlainSound()
{
    SendPlainSound();
    Render(0.05);
}

void EngineSoundRig::SendPlainSound()
{
    SetPlain(kVco1Mix, -1.0f);       // VCO1 at full level
    Set(kVco2Mix, 0.5f);             // the others silent
    Set(kSubOscNoiseMix, 0.5f);
    Set(kVco1ModAmount, 0.5f);       // no modulation amounts
    Set(kVco2ModAmount, 0.5f);
    Set(kVcfModAmount, 0.5f);
    Set(kVoiceProgrammerOnOff, 0.0f);
    Set(kKbdFollowOnOff, 0.0f);
    Set(kModulationMatrixOnOff, 0.0f);
    Set(kVcfFreq, 1.0f);             // the filter open (the default state closes it a little)
    Set(kVcfRes, 0.0f);
    Set(kEnv1Attack, 0.0f);
    SetPlain(kEnv1Sustain, 0.0f);    // 0 dB
    SetPlain(kEnv1Decay, 20.0f);     // decay and release 20 ms
    Set(kOverdriveOnOff, 0.0f);
    Set(kChorusOnOff, 0.0f);
    Set(kDelayOnOff, 0.0f);
}

// Unlike SendSineSound, the plain sound is rendered first, and the sine voice follows in a later
// block.
void EngineSoundRig::SineSound()
{
    PlainSound();
    SendSineVoice();
    Render(0.05);
}

void EngineSoundRig::SendSineSound()
{
    // One host block: the sine's value of a parameter replaces the plain sound's at the same offset.
    SendPlainSound();
    SendSineVoice();
}

void EngineSoundRig::SendSineVoice()
{
    Set(kVco1Mix, 0.5f);             // VCO1 silent
    SetPlain(kSubOscNoiseMix, -1.0f); // negative: the sub-oscillator's own wave, full level
    SetIndex(kSubOscWaveshape, 0);   // "SIN"
    SetIndex(kSubOscOctave, 1);      // "-1"
}

// The stable sort keeps events at the same sample in the order they were added. Each loop step
// renders one block: Render of one sample's duration always runs exactly one block. Events inside
// that block fire with an offset relative to its start; with 256 frames at position 512, an event
// at 600 gets offset 88. Each action is then cleared so it fires once. Events before the current
// position never fire.
Stereo Timeline::RenderUntilSample(size_t end)
{
    std::stable_sort(mEvents.begin(), mEvents.end(),
                     [](const Event& a, const Event& b) { return a.mSample < b.mSample; });
    Stereo out;
    while (mRig.Position() < end)
    {
        const size_t from = mRig.Position();
        const size_t to = from + static_cast<size_t>(mRig.Frames());
        for (Event& e : mEvents)
            if (e.mAction && e.mSample >= from && e.mSample < to)
            {
                e.mAction(static_cast<int32_t>(e.mSample - from));
                e.mAction = nullptr;
            }
        const Stereo s = mRig.Render(1.0 / mRig.Rate());
        out.mLeft.insert(out.mLeft.end(), s.mLeft.begin(), s.mLeft.end());
        out.mRight.insert(out.mRight.end(), s.mRight.begin(), s.mRight.end());
    }
    return out;
}

Signal WithoutDrift(const Signal& signal, double rate)
{
    // Minus its centred moving average over 5 ms: the slow offsets that the output's DC blockers
    // leave after a note starts would move the crossings; a steady tone only changes its phase.
    const size_t half = Samples(0.0025, rate);
    Signal out(signal.size());
    double sum = 0.0;
    size_t lo = 0, hi = 0;
    // The window is i-half to i+half inclusive, clipped at the ends. If half is 120, it holds 241
    // samples away from the ends and fewer near them. The running sum is kept in double.
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const size_t wantLo = i > half ? i - half : 0;
        const size_t wantHi = i + half + 1 < signal.size() ? i + half + 1 : signal.size();
        while (hi < wantHi)
            sum += signal[hi++];
        while (lo < wantLo)
            sum -= signal[lo++];
        out[i] = static_cast<float>(signal[i] - sum / static_cast<double>(hi - lo));
    }
    return out;
}

std::vector<CyclePitch> CycleFrequencies(const Signal& signal, double rate)
{
    const std::vector<double> crossings = RisingCrossings(WithoutDrift(signal, rate), 0.01);
    std::vector<CyclePitch> pitch;
    // Each pair of neighbouring rising crossings gives one cycle, timed at its midpoint in
    // seconds. Crossings at 100 and 200 at 44.1 kHz give 441 Hz at about 3.4 ms. Non-positive
    // periods are skipped.
    for (size_t i = 1; i < crossings.size(); ++i)
    {
        const double period = crossings[i] - crossings[i - 1];
        if (period > 0.0)
            pitch.push_back({0.5 * (crossings[i] + crossings[i - 1]) / rate, rate / period});
    }
    return pitch;
}

double CrossingTime(const std::vector<CyclePitch>& pitch, double from, double level, bool rising)
{
    // Only pairs whose earlier point is at or after `from` are considered. The crossing is
    // linearly interpolated. With level 440, 430 Hz at 1.0 s and 470 Hz at 1.1 s give 1.0 + 0.1 ×
    // 10/40 = 1.025 s. The result is -1 if there is no crossing.
    for (size_t i = 1; i < pitch.size(); ++i)
    {
        if (pitch[i - 1].mTime < from)
            continue;
        const double a = pitch[i - 1].mFrequency - level;
        const double b = pitch[i].mFrequency - level;
        const bool passes = rising ? (a < 0.0 && b >= 0.0) : (a > 0.0 && b <= 0.0);
        if (passes)
            return pitch[i - 1].mTime + (pitch[i].mTime - pitch[i - 1].mTime) * a / (a - b);
    }
    return -1.0;
}

size_t Onset(const Signal& signal, size_t from, float threshold)
{
    // The comparison is strict; returns signal.size() when no sample from `from` on exceeds the
    // threshold.
    for (size_t i = from; i < signal.size(); ++i)
        if (std::fabs(signal[i]) > threshold)
            return i;
    return signal.size();
}

std::vector<double> WindowFrequencies(const Signal& signal, double rate, size_t window, size_t from, size_t to)
{
    std::vector<double> f;
    // Windows do not overlap; a trailing partial window is dropped.
    for (size_t begin = from; begin + window <= to && begin + window <= signal.size(); begin += window)
        f.push_back(FrequencyByZeroCrossings(Slice(signal, begin, begin + window), rate, 0.01));
    return f;
}

double Cents(double frequency, double reference)
{
    // 880 against 440 gives 1200; a zero frequency gives minus infinity.
    return 1200.0 * std::log2(frequency / reference);
}
} // namespace Sylo::TestSupport
