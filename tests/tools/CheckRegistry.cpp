/*
 * Keeps a process-wide list of named, ordered checks filled by RegisterCheck, hands them out
 * sorted by order then name, and maps a plug-in's host parameters by numeric identifier.
 */
#include "TestHost.h"

#include <algorithm>
#include <tuple>

namespace Sylo::TestHost
{
namespace
{
struct Entry
{
    std::string mName;
    int mOrder;
    Check mCheck;
};

// A function-local static, so registrations made from static initialisers in other files find the
// vector already built, whatever order those files are initialised in.
std::vector<Entry>& Registry()
{
    static std::vector<Entry> sEntries;
    return sEntries;
}
} // namespace

bool RegisterCheck(const std::string& name, int order, Check check)
{
    Registry().push_back({name, order, std::move(check)});
    return true;
}

std::vector<std::pair<std::string, Check>> AllChecks()
{
    // Sorts a copy, so the registry itself keeps registration order.
    auto entries = Registry();
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.mOrder, a.mName) < std::tie(b.mOrder, b.mName);
    });
    std::vector<std::pair<std::string, Check>> out;
    for (auto& e : entries)
        out.emplace_back(e.mName, e.mCheck);
    return out;
}

std::map<int, juce::AudioProcessorParameter*> ParametersById(juce::AudioPluginInstance& plugin)
{
    std::map<int, juce::AudioProcessorParameter*> out;
    for (auto* p : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(p))
            out[hosted->getParameterID().getIntValue()] = p;
    return out;
}
} // namespace Sylo::TestHost
