/*
 * Checks MultiModeFilter and FastTanh. FilterRig runs the filter on a ModuleBench with a live
 * MultiModeFilterParameters record, maps each Response to the filter switch and morph, and
 * measures gain by rendering a sine and taking its tone at that frequency; it does not start the
 * filter itself, so each test sets parameters and then calls Start. ModelResponse recomputes the
 * filter's difference equations in double precision and is the reference for the magnitude table,
 * the notch depth and the resonant peak. Several tests compare renders bit for bit, which relies
 * on the fixed seed passed to Start.
 */
#include "AudioFramework/LumoV2/src/Common/SynthModules/FastTanh.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/MultiModeFilter.h"
#include "tests/support/AssertCapture.h"
#include "tests/unit/voicedsp/VoiceDspRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>

namespace Sylo::VoiceDspTest
{
namespace
{
enum class Response
{
    kLowPass,
    kNotch,
    kHighPass,
    kBandPass,
};

// The filter's equations without tanh, jitter and the 50 Hz modulation, evaluated in double
// precision with a complex exponential input: after the transient, y_n / x_n is the response.
std::complex<double> ModelResponse(double hz, double sampleRate, double cutoff, double damping, Response response)
{
    // Same mapping as FilterRig::Set: morph 0 for low-pass, 0.5 for notch and 1 for high-pass and
    // band-pass, with band-pass chosen through weight rather than morph.
    const double morph = response == Response::kLowPass ? 0.0 : response == Response::kNotch ? 0.5 : 1.0;
    const double weight = response == Response::kBandPass ? 1.0 : 0.0;
    // The 2 x sampleRate matches the two updates per input sample below; at 1 kHz and 44100 Hz, g
    // = tan(pi x 1000 / 88200) = 0.0356.
    const double g = std::tan(kPi * cutoff / (2.0 * sampleRate));
    // Above 5 kHz the second coefficient grows: a 6 kHz cutoff adds 1000 x 0.0002 x 0.2 = 0.04 to
    // g.
    const double g2 = g + (cutoff > 5000.0 ? (cutoff - 5000.0) * 0.0002 * 0.2 : 0.0);
    const double gain1 = g / ((damping + g) * g + 1.0);
    const double gain2 = g2 / ((g2 + damping) * g2 + 1.0);
    std::complex<double> band = 0.0, low = 0.0, previousInput = 0.0, previousY = 0.0, out = 0.0, x = 0.0;
    // 2^15 samples let the transient die out, so the last sample holds the steady-state ratio.
    const int samples = 1 << 15;
    for (int n = 0; n < samples; ++n)
    {
        x = std::polar(1.0, 2.0 * kPi * hz * n / sampleRate);
        std::complex<double> lowSum = 0.0, bandSum = 0.0, highSum = 0.0;
        // Two updates per input sample: the first feeds in the sum of the previous and current
        // input, the second, with previousInput now x, feeds 2x.
        for (int step = 0; step < 2; ++step)
        {
            const std::complex<double> v = x + previousInput - 2.0 * low;
            previousInput = x;
            const std::complex<double> newBand = band + gain1 * (v - 2.0 * (damping + g) * band);
            const std::complex<double> newLow = low + g2 * gain2 * v + 2.0 * gain2 * band;
            band = newBand;
            low = newLow;
            lowSum += low;
            bandSum += band;
            highSum += x - low - damping * band;
        }
        // Outputs are summed over both updates, so at DC, where low settles to x and band to 0,
        // lowSum is 2x and the low-pass gain is 2 x 1.25 = 2.5, the 7.96 dB the passband tests
        // expect.
        const std::complex<double> y = ((lowSum * (1.0 - morph) + highSum * morph) * (1.0 - weight) + bandSum * weight) * 1.25;
        // The final stage with its 50 Hz factor at its mean.
        out = y - 0.025 * (y - previousY);
        previousY = y;
    }
    // Dividing by the unit-magnitude input leaves the complex response; callers take its
    // magnitude.
    return out / x;
}

double Db(double ratio)
{
    // A ratio of 0 gives minus infinity, which compares lower than any bound.
    return 20.0 * std::log10(ratio);
}

struct FilterRig
{
    // Defaults: 1 kHz cutoff, no resonance and the morph path with morph 0, which is the low-pass.
    explicit FilterRig(float sampleRate = 44100.0f)
        : mBench(std::make_unique<ModuleBench>(sampleRate)),
          mParams(mBench->LiveRecord<MultiModeFilterParameters>(kModuleSlot_MultiModeFilter)),
          mFilter(std::make_unique<MultiModeFilter>())
    {
        mParams.mCutoff = 1000.0f;
        mParams.mResonance = 0.0f;
        mParams.mMorph = 0.0f;
        mParams.mFilterSwitch = 1;
        mBench->ConnectOutput(0);
    }
    void Set(Response response)
    {
        // Switch 0 selects band-pass whatever the morph; switch 1 uses the morph.
        mParams.mFilterSwitch = response == Response::kBandPass ? 0 : 1;
        mParams.mMorph = response == Response::kLowPass ? 0.0f : response == Response::kNotch ? 0.5f : 1.0f;
    }
    void Start(uint32_t seed = 777u) { mFilter->Init(&mBench->Globals(), &mParams, 0, seed); }

    // Renders a sine through the filter and returns its gain at that frequency (output over input),
    // measured over one second after `settle` seconds.
    double Gain(double hz, double amplitude = 0.01, double settle = 0.25)
    {
        const double rate = mBench->SampleRate();
        SineSource sine(hz, amplitude, rate);
        // The settle time is cut to whole blocks: 0.25 s at 44100 Hz is 344.5 blocks, so 344
        // blocks or 11008 samples are skipped.
        const size_t skip = static_cast<size_t>(settle * rate / kKernelBlockSize) * kKernelBlockSize;
        const size_t window = static_cast<size_t>(rate);
        // Before each block runs, audio input 0 is pointed at that block of the sine.
        const Signal out = mBench->Render(*mFilter, skip + window, 0, [&](int block) { mBench->ConnectAudio(0, sine.Block(block)); });
        const Signal measured = TestSupport::Slice(out, skip, skip + window);
        // Output amplitude at hz over input amplitude is the linear gain.
        return std::abs(ToneAt(measured, hz, rate)) / amplitude;
    }
    Signal RenderWith(const std::function<const float*(int)>& source, size_t samples)
    {
        // source must return a pointer to kKernelBlockSize samples that stays valid while that
        // block runs.
        return mBench->Render(*mFilter, samples, 0, [&](int block) { mBench->ConnectAudio(0, source(block)); });
    }

    std::unique_ptr<ModuleBench> mBench;
    MultiModeFilterParameters& mParams;
    std::unique_ptr<MultiModeFilter> mFilter;
};

TEST(FastTanh, StaysWithinOneMillionthOfTanh)
{
    double worst = 0.0;
    // 1,800,001 points in steps of 1e-5 from -9 to 9.
    for (int i = -900000; i <= 900000; ++i)
    {
        const float x = static_cast<float>(i) * 1e-5f;
        worst = std::max(worst, std::fabs(static_cast<double>(FastTanh(x)) - std::tanh(static_cast<double>(x))));
    }
    EXPECT_LT(worst, 1e-6);
    // Exact zero at zero, saturation to plus or minus 1 for large inputs of either sign, and NaN
    // passed through.
    EXPECT_EQ(FastTanh(0.0f), 0.0f);
    EXPECT_NEAR(FastTanh(50.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(FastTanh(-1e30f), -1.0f, 1e-6f);
    EXPECT_TRUE(std::isnan(FastTanh(std::nanf(""))));
}

// --- Magnitude response at cutoff 1 kHz, resonance 0 ------------------------------------------

struct ResponseCase
{
    Response mResponse;
    double mHz;
};

class FilterResponse : public ::testing::TestWithParam<ResponseCase>
{
};

TEST_P(FilterResponse, MatchesTheFilterEquations)
{
    const ResponseCase& c = GetParam();
    FilterRig rig;
    rig.Set(c.mResponse);
    rig.Start();
    const double measured = Db(rig.Gain(c.mHz));
    // Damping 2 is what the formula in ResonancePeakSitsWhereTheEquationsPutIt gives for resonance
    // 0: 1.9636412 + 0.036358833 = 2.0.
    const double expected = Db(std::abs(ModelResponse(c.mHz, 44100.0, 1000.0, 2.0, c.mResponse)));
    EXPECT_NEAR(measured, expected, 0.5) << c.mHz << " Hz";
}

std::vector<ResponseCase> ResponseCases()
{
    std::vector<ResponseCase> cases;
    // 4 responses x 9 octave-spaced frequencies, less the notch at 1 kHz, makes 35 cases.
    for (Response r : {Response::kLowPass, Response::kHighPass, Response::kBandPass, Response::kNotch})
        for (double hz : {63.0, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0})
            if (r != Response::kNotch || hz != 1000.0) // the notch's depth is a test of its own
                cases.push_back({r, hz});
    return cases;
}

std::string ResponseCaseName(const ::testing::TestParamInfo<ResponseCase>& info)
{
    // Indexed by the Response value, so this order must match the enum's; a case is named like
    // HighPass_63Hz.
    static const char* kNames[] = {"LowPass", "Notch", "HighPass", "BandPass"};
    return std::string(kNames[static_cast<int>(info.param.mResponse)]) + "_" + std::to_string(static_cast<int>(info.param.mHz)) + "Hz";
}

INSTANTIATE_TEST_SUITE_P(Table, FilterResponse, ::testing::ValuesIn(ResponseCases()), ResponseCaseName);

TEST(FilterResponseShape, PassbandsAndSlopes)
{
    // Each call builds and starts a fresh rig, so no state carries over between frequencies.
    const auto gainDb = [](Response response, double hz) {
        FilterRig rig;
        rig.Set(response);
        rig.Start();
        return Db(rig.Gain(hz));
    };
    // Low- and high-pass: +8 dB in the passband, 12 dB per octave outside.
    EXPECT_NEAR(gainDb(Response::kLowPass, 63.0), 7.96, 0.3);
    EXPECT_NEAR(gainDb(Response::kLowPass, 2000.0) - gainDb(Response::kLowPass, 4000.0), 12.0, 1.5);
    EXPECT_NEAR(gainDb(Response::kLowPass, 4000.0) - gainDb(Response::kLowPass, 8000.0), 12.0, 1.5);
    EXPECT_NEAR(gainDb(Response::kHighPass, 16000.0), 7.96, 0.6);
    EXPECT_NEAR(gainDb(Response::kHighPass, 125.0) - gainDb(Response::kHighPass, 63.0), 12.0, 1.0);
    EXPECT_NEAR(gainDb(Response::kHighPass, 250.0) - gainDb(Response::kHighPass, 125.0), 12.0, 1.0);
    // Band-pass: 6 dB per octave on each side of its peak at the cutoff.
    const double peak = gainDb(Response::kBandPass, 1000.0);
    EXPECT_GT(peak, gainDb(Response::kBandPass, 900.0));
    EXPECT_GT(peak, gainDb(Response::kBandPass, 1100.0));
    EXPECT_NEAR(gainDb(Response::kBandPass, 250.0) - gainDb(Response::kBandPass, 125.0), 6.0, 1.0);
    EXPECT_NEAR(gainDb(Response::kBandPass, 4000.0) - gainDb(Response::kBandPass, 8000.0), 6.0, 1.0);
}

TEST(FilterResponseShape, NotchIsDeepAtTheCutoff)
{
    FilterRig rig;
    rig.Set(Response::kNotch);
    rig.Start();
    const double notch = Db(rig.Gain(1000.0, 0.01));
    EXPECT_LT(notch, -40.0);
    // Records the measured depth in the test results.
    RecordProperty("NotchDb", std::to_string(notch));
    // Without the jitter the equations put it near -56 dB; the jitter of the cutoff fills it a little.
    EXPECT_LT(Db(std::abs(ModelResponse(1000.0, 44100.0, 1000.0, 2.0, Response::kNotch))), -50.0);
}

TEST(FilterResponseShape, ResonancePeakSitsWhereTheEquationsPutIt)
{
    constexpr float kResonance = 0.9f;
    // At resonance 0.9 this gives 0.1 x 1.9636412 + 0.036358833 = 0.2327; at resonance 1 it gives
    // the 0.036 used further down.
    const double damping = (1.0 - kResonance) * 1.9636412 + 0.036358833;
    double modelPeakHz = 0.0, modelPeak = 0.0, measuredPeakHz = 0.0, measuredPeak = 0.0;
    // 101 frequencies 5 Hz apart, each with a fresh rig, so both peaks are only located to 5 Hz.
    for (double hz = 800.0; hz <= 1300.0; hz += 5.0)
    {
        const double model = std::abs(ModelResponse(hz, 44100.0, 1000.0, damping, Response::kLowPass));
        if (model > modelPeak)
            modelPeak = model, modelPeakHz = hz;
        FilterRig rig;
        rig.mParams.mResonance = kResonance;
        rig.Set(Response::kLowPass);
        rig.Start();
        // A small amplitude drives the tanh, which the model leaves out, as little as possible.
        const double measured = rig.Gain(hz, 0.002);
        if (measured > measuredPeak)
            measuredPeak = measured, measuredPeakHz = hz;
    }
    EXPECT_NEAR(measuredPeakHz, modelPeakHz, 10.0);
    EXPECT_NEAR(Db(measuredPeak), Db(modelPeak), 0.5);
    EXPECT_NEAR(measuredPeakHz, 1000.0, 30.0);
    // 20 dB is the 7.96 dB passband plus 12.
    EXPECT_GT(Db(measuredPeak), 7.96 + 12.0) << "a resonant peak well above the passband";
}

// Resonance 1 rings near self-oscillation; tanh keeps it bounded.
TEST(FilterResonance, FullResonanceRingsButStaysBounded)
{
    FilterRig rig;
    rig.mParams.mResonance = 1.0f;
    rig.Set(Response::kLowPass);
    rig.Start();
    // Only the first sample is 0.5; the rest of the block is zero.
    float impulse[kKernelBlockSize] = {0.5f};
    const float silence[kKernelBlockSize] = {};
    const Signal out = rig.RenderWith([&](int block) { return block == 0 ? impulse : silence; }, 44100);
    // Damping 0.036 gives a decay time constant of about 9 ms at 1 kHz.
    const Signal tail = TestSupport::Slice(out, 441, 1764);
    EXPECT_GT(TestSupport::Rms(tail), 0.05 * TestSupport::Rms(TestSupport::Slice(out, 0, 441))) << "still ringing 10-40 ms later";
    EXPECT_LT(TestSupport::PeakAbs(out), 10.0);
    // The ringing must sit at the cutoff, located by FFT between 200 and 5000 Hz.
    EXPECT_NEAR(TestSupport::FrequencyByFft(tail, 44100.0, 200.0, 5000.0), 1000.0, 30.0);
}

TEST(FilterModes, BandPassSwitchIgnoresTheMorph)
{
    SineSource sine(700.0, 0.2, 44100.0);
    Signal outputs[2];
    for (int i = 0; i < 2; ++i)
    {
        FilterRig rig;
        rig.mParams.mFilterSwitch = 0;
        rig.mParams.mMorph = i == 0 ? 0.0f : 1.0f;
        // Both rigs use the same default seed, so a difference could only come from the morph.
        rig.Start();
        outputs[i] = rig.RenderWith([&](int block) { return sine.Block(block); }, 8192);
    }
    // The outputs must be bitwise equal, not merely close.
    EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(FilterModes, SwitchingToTheMorphCrossfadesOverAFewBlocks)
{
    FilterRig rig;
    rig.mParams.mFilterSwitch = 0;
    rig.mParams.mMorph = 0.0f;
    rig.Start();
    SineSource sine(125.0, 0.1, 44100.0);
    // Band-pass at 125 Hz is about -10 dB; low-pass about +8 dB.
    const Signal out = rig.RenderWith(
        [&](int block) {
            // The switch is flipped in the live record just before block 400 receives its input.
            if (block == 400)
                rig.mParams.mFilterSwitch = 1;
            return sine.Block(block);
        },
        32 * 800);
    // 11 blocks are 352 samples, about one 352.8-sample period of 125 Hz, so the peak over them is
    // the sine's level.
    const auto levelOfBlock = [&](int block) { return TestSupport::PeakAbs(TestSupport::Slice(out, block * 32, block * 32 + 32 * 11)); };
    const double before = levelOfBlock(380);
    const double after = levelOfBlock(600);
    // -10.2 dB before and +7.9 dB after give a rise of about 18.1 dB.
    EXPECT_NEAR(Db(after / before), 7.9 + 10.2, 1.0);
    // No jump: successive blocks around the switch differ by less than the whole change.
    double previous = TestSupport::PeakAbs(TestSupport::Slice(out, 399 * 32, 400 * 32));
    for (int block = 400; block < 410; ++block)
    {
        const double level = TestSupport::PeakAbs(TestSupport::Slice(out, block * 32, block * 32 + 32));
        // Neighbouring single-block peaks may differ by at most 70% of the total rise, so the
        // change has to spread over several blocks.
        EXPECT_LT(std::fabs(level - previous), 0.7 * (after - before)) << block;
        previous = level;
    }
}

// --- Cutoff ----------------------------------------------------------------------------------

TEST(FilterCutoff, ModulationIsCappedAtTwentyKilohertz)
{
    // Two cutoffs far above the cap sound alike; an uncapped one does not.
    const auto render = [](float cutoffWord, float modulation) {
        FilterRig rig;
        rig.mParams.mCutoff = cutoffWord;
        rig.Set(Response::kLowPass);
        rig.mBench->SetInput(1, modulation);
        // A fixed seed makes the renders comparable sample for sample.
        rig.Start(99u);
        uint32_t noise = 1u;
        float block[kKernelBlockSize];
        return rig.RenderWith(
            [&](int) {
                for (float& v : block)
                    v = static_cast<float>(static_cast<int32_t>(noise = noise * 196314165u + 907633515u)) * 2e-10f;
                return block;
            },
            4096);
    };
    const Signal capped = render(15000.0f, 1.0f);
    // 15 kHz raised 80 semitones and 19 kHz raised 20 semitones both exceed the cap, so they must
    // render identically.
    EXPECT_EQ(capped, render(19000.0f, 0.25f));
    EXPECT_NE(capped, render(15000.0f, 0.0f));
}

// Keyboard tracking (254 semitones per unit) and cutoff modulation (80 per unit) move the cutoff
// an octave up: the response at 2 kHz is then the response at the cutoff.
TEST(FilterCutoff, TrackingAndModulationMoveTheCutoffInSemitones)
{
    const double atCutoff = Db(std::abs(ModelResponse(2000.0, 44100.0, 2000.0, 2.0, Response::kLowPass)));
    // Each input is set to move the cutoff 12 semitones, from 1 kHz to 2 kHz: 12 / 80 of a unit on
    // input 1 and 12 / 254 on input 3.
    for (int input : {1, 3})
    {
        FilterRig rig;
        rig.Set(Response::kLowPass);
        rig.mBench->SetInput(input, input == 1 ? 12.0f / 80.0f : 12.0f / 254.0f);
        rig.Start();
        EXPECT_NEAR(Db(rig.Gain(2000.0)), atCutoff, 0.3) << input;
    }
    FilterRig unconnected;
    unconnected.Set(Response::kLowPass);
    // With the trailing 0 the input counts as unconnected, so its value must have no effect and
    // the cutoff stays at 1 kHz.
    unconnected.mBench->SetInput(3, 12.0f / 254.0f, 0);
    unconnected.Start();
    EXPECT_NEAR(Db(unconnected.Gain(2000.0)), Db(std::abs(ModelResponse(2000.0, 44100.0, 1000.0, 2.0, Response::kLowPass))), 0.3)
        << "an unconnected input counts as 0";
}

TEST(FilterCutoff, LowSampleRatesStayStable)
{
    // Sample rates whose Nyquist frequency is below the 15 kHz cutoff, at full resonance and full
    // upward modulation.
    for (float rate : {8000.0f, 16000.0f, 22050.0f})
    {
        FilterRig rig(rate);
        rig.mParams.mCutoff = 15000.0f;
        rig.mParams.mResonance = 1.0f;
        rig.mBench->SetInput(1, 1.0f);
        rig.Start();
        SineSource sine(rate / 7.0, 0.8, rate);
        const Signal out = rig.RenderWith([&](int block) { return sine.Block(block); }, static_cast<size_t>(rate));
        bool finite = true;
        // A single non-finite sample fails the whole render.
        for (float v : out)
            finite = finite && std::isfinite(v);
        EXPECT_TRUE(finite) << rate;
        EXPECT_LT(TestSupport::PeakAbs(out), 10.0) << rate;
    }
}

TEST(FilterCutoff, ParameterChangeIsSmoothedOverAboutAHundredBlocks)
{
    for (float rate : {44100.0f, 96000.0f})
    {
        FilterRig rig(rate);
        // Started at 1 kHz, after which the target moves to 2 kHz.
        rig.Start();
        rig.mParams.mCutoff = 2000.0f;
        // The block count scales with the sample rate so both runs span the same time: 100 blocks
        // at 44.1 kHz, 218 at 96 kHz.
        const int blocks = static_cast<int>(std::lround(100.0 * rate / 44100.0));
        for (int b = 0; b < blocks; ++b)
            rig.mBench->RunBlock(*rig.mFilter);
        // mCutoff is read straight from the filter; 0.634 of the way is close to 1 - e^-1 = 0.632.
        EXPECT_NEAR((rig.mFilter->mCutoff - 1000.0f) / 1000.0f, 0.634, 0.01) << rate;
    }
}

// --- Starts ----------------------------------------------------------------------------------

TEST(FilterStart, KeepStateContinuesARingingFilterAndAFreshStartSilencesIt)
{
    for (bool keep : {true, false})
    {
        FilterRig rig;
        rig.mParams.mResonance = 0.95f;
        rig.Start();
        float impulse[kKernelBlockSize] = {0.5f};
        const float silence[kKernelBlockSize] = {};
        rig.RenderWith([&](int block) { return block == 0 ? impulse : silence; }, 32 * 20);
        // Only this header flag differs between the two passes, and it is set before the second
        // Start.
        rig.mFilter->mHeader.mKeepState = keep ? ModuleHeader::kKeepStateFlag : 0;
        rig.Start();
        const Signal after = rig.RenderWith([&](int) { return silence; }, 32 * 4);
        // Kept state carries the ringing into the restarted filter; a fresh start must give exact
        // silence from silent input.
        if (keep)
            EXPECT_GT(TestSupport::Rms(after), 1e-5);
        else
            EXPECT_EQ(TestSupport::PeakAbs(after), 0.0);
    }
}
} // namespace
} // namespace Sylo::VoiceDspTest
