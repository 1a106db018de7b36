#pragma once
// The preset list cache on the toolkit: the library folder is listed on the "PresetCache" thread,
// then the banks and presets are rebuilt on the GUI thread, each preset with the type read from its
// file. The list is read and written only on the GUI thread.
#include "WrapperLib/src/Preset/PresetListCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace Sylo
{
class PresetManager;

class JucedPresetListCache : public IPresetListCache, private juce::ChangeListener
{
public:
    // Names of 32 units or more are not listed.
    static constexpr int kMaxNameLength = 31;

    JucedPresetListCache(PresetManager* owner, const PathString& libraryPath, const juce::String& extension);
    ~JucedPresetListCache() override;

    bool Refresh() override;
    // The list as it stands, on any thread and at once: check IsReady afterwards.
    const std::vector<BankInfo*>& WaitForBanks() override;

private:
    void ListenToDirectoryList();
    // Points the directory list at the library and starts its scan (GUI thread).
    void StartScan();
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
    bool mScanPending = false; // a scan this cache started has not been rebuilt from yet
    bool mListening = false;   // signed up with the directory list (on the message thread)
    // Lets a refresh posted to the GUI thread find out whether the cache still exists.
    std::shared_ptr<std::atomic<JucedPresetListCache*>> mAlive;
};
} // namespace Sylo
