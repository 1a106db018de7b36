// What a host sees of the edit controller: the 290 parameters with their names, units, steps,
// defaults, automation flags and value texts.
#include "../TestHost.h"

#include <map>

namespace Sylo::TestHost
{
namespace
{
// Parameter ids are expected to be exactly 0 to kNumParams - 1.
constexpr int kNumParams = 290;

// Parameters by their VST id.
std::map<int, juce::AudioProcessorParameter*> ById(juce::AudioPluginInstance& plugin)
{
    std::map<int, juce::AudioProcessorParameter*> out;
    // Parameters that are not hosted parameters are skipped. Ids read as the same integer share
    // one key, and the later one overwrites, so duplicates make the map smaller than the list.
    for (auto* p : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(p))
            out[hosted->getParameterID().getIntValue()] = p;
    return out;
}

void CheckParameters(CheckContext& ctx)
{
    Loaded loaded;
    juce::String error;
    if (!Load(ctx.mBundle, 48000.0, 512, loaded, error))
    {
        ctx.Fail(error);
        return;
    }
    auto& plugin = *loaded.mInstance;
    const int count = plugin.getParameters().size();
    ctx.Expect(count == kNumParams, "lists " + juce::String(count) + " parameters");
    const auto params = ById(plugin);
    // The size matches only when the ids are distinct; together with the loop below, it requires
    // every id from 0 to 289 to be present.
    ctx.Expect(static_cast<int>(params.size()) == kNumParams, "parameter ids are not 0..289");
    for (int id = 0; id < kNumParams; ++id)
        ctx.Expect(params.count(id) == 1, "no parameter with id " + juce::String(id));
    // Stops here because the params.at calls below throw on a missing id.
    if (static_cast<int>(params.size()) != kNumParams)
        return;

    for (const auto& [id, p] : params)
    {
        const float d = p->getDefaultValue();
        // Defaults are normalised values, so each must lie in 0..1.
        ctx.Expect(d >= 0.0f && d <= 1.0f, "default of " + juce::String(id) + " is " + juce::String(d));
        ctx.Expect(p->getName(128).isNotEmpty(), "parameter " + juce::String(id) + " has no name");
    }

    struct Expected
    {
        int mId;
        const char* mName;
        const char* mLabel;
        int mSteps; // 0: continuous
        bool mAutomatable;
        float mDefault;
    };
    // Defaults are normalised; for example, Master Volume expects 10/13, about 0.769.
    const Expected expected[] = {
        {0, "Master Volume", "dB", 0, true, 10.0f / 13.0f},
        {1, "Master Tune", "Hz", 0, true, 0.5f},
        {3, "VCO1 Freq (coarse)", "semitones", 49, true, 0.5f},
        {10, "VCO Hard Sync", "", 2, true, 0.0f},
        {17, "VCF Freq", "Hz", 0, true, 1.0f},
        {18, "VCF Mode", "", 0, true, 0.175f},
        {139, "Playing Modes", "", 6, true, 0.0f},
        {155, "Pitch-bend", "", 0, false, 0.5f},
        {159, "MIDICC 0 Assignment Helper", "", 0, false, 0.0f},
        {233, "MIDICC 74 Assignment Helper", "", 0, false, 0.0f},
        {287, "AllSoundsOff", "", 2, false, 0.0f},
        {289, "Bypass", "", 2, true, 0.0f},
    };
    for (const auto& e : expected)
    {
        auto* p = params.at(e.mId);
        const juce::String where = "parameter " + juce::String(e.mId) + ": ";
        ctx.Expect(p->getName(128) == e.mName, where + "name '" + p->getName(128) + "'");
        ctx.Expect(p->getLabel() == e.mLabel, where + "label '" + p->getLabel() + "'");
        // A step count is checked only for discrete parameters; every other parameter must report
        // itself continuous.
        if (e.mSteps > 0)
            ctx.Expect(p->isDiscrete() && p->getNumSteps() == e.mSteps,
                       where + juce::String(p->getNumSteps()) + " steps");
        else
            ctx.Expect(!p->isDiscrete(), where + "discrete");
        ctx.Expect(p->isAutomatable() == e.mAutomatable, where + "automatable flag");
        // The default is compared within 1e-5, not exactly, because it is a float.
        ctx.Expect(std::abs(p->getDefaultValue() - e.mDefault) < 1e-5f,
                   where + "default " + juce::String(p->getDefaultValue()));
    }

    struct Text
    {
        int mId;
        float mValue;
        const char* mText;
    };
    // The values are normalised. For id 3, 0.5 reads "0" and 1.0 reads "+24", so the 48 semitones
    // of the range map linearly onto 0..1.
    const Text texts[] = {{3, 0.5f, "0"},           {3, 1.0f, "+24"},       {1, 0.5f, "440.0000"},
                          {10, 1.0f, "ON"},         {10, 0.0f, "OFF"},      {19, 0.0f, "0.0000"},
                          {2, 0.5f, "0.0000"},      {4, 1.0f, "90.0000"}};
    for (const auto& t : texts)
    {
        const juce::String text = params.at(t.mId)->getText(t.mValue, 128);
        ctx.Expect(text == t.mText, "text of " + juce::String(t.mId) + " at " + juce::String(t.mValue) + " is '"
                                        + text + "'");
    }
    // This is the inverse direction: "+3" is 24 + 3 = 27 semitones from the bottom of the range,
    // so it should read as 27/48 = 0.5625.
    const float parsed = params.at(3)->getValueForText("+3");
    ctx.Expect(std::abs(parsed - 27.0f / 48.0f) < 1e-6f, "'+3' reads as " + juce::String(parsed));
    // Resources are released before the Loaded goes out of scope.
    plugin.releaseResources();
}

const bool sRegistered = RegisterCheck("parameters", 3, CheckParameters);
} // namespace
} // namespace Sylo::TestHost
