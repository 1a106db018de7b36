#pragma once
// The preset list cache on the toolkit: the library folder is listed on the "PresetCache" thread,
// then the banks and presets are rebuilt on the GUI thread, each preset with the type read from its
// file. The list is read and written only on the GUI thread.
#include "WrapperLib/src/Preset/PresetListCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Sylo
{
class PresetManager;

class JucedPresetListCache : public IPresetListCache, private juce::ChangeListener
{
public:
    static constexpr int kWaitSliceMs = 200;
    // Names of 32 units or more are not listed.
    static constexpr int kMaxNameLength = 31;

    JucedPresetListCache(PresetManager* owner, const PathString& libraryPath, const juce::String& extension);
    ~JucedPresetListCache() override;

    bool Refresh() override;
    const std::vector<BankInfo*>& WaitForBanks() override;

private:
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void Rebuild();
    void AddBanks(const juce::File& top, bool factory);
    bool IsPresetFile(const juce::File& file) const;

    PresetManager* mManager;
    juce::String mExtension;
    juce::String mPresetWildcard;
    juce::TimeSliceThread mScanThread{"PresetCache"};
    juce::WildcardFileFilter mFilter;
    juce::DirectoryContentsList mDirectoryList;
    bool mRefreshRequested = false;
};
} // namespace Sylo
