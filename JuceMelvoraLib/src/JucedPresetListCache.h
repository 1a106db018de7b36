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
    // Said once for each new set of files that a rebuild leaves out, followed by each file's
    // printable path and the reason.
    static constexpr const char* kLeftOutText = "These files of the preset library are not listed:";

    JucedPresetListCache(PresetManager* owner, const PathString& libraryPath, const juce::String& extension);
    ~JucedPresetListCache() override;

    bool Refresh() override;
    // The list as it stands, on any thread and at once: check IsReady afterwards.
    const std::vector<BankInfo*>& WaitForBanks() override;

    // The files the last rebuild left out: each file's printable path, ": " and the reason.
    struct LeftOut
    {
        juce::String mBank; // the bank folder's name (empty for a folder whose name is not text)
        bool mFactory = false;
        juce::String mWhat;
    };
    const std::vector<LeftOut>& GetLeftOut() const { return mLeftOut; }

    // Why a bank's or a preset's name (what: "bank" or "preset") is not one that the listing shows,
    // an export writes and an import takes; empty when it is.
    static juce::String NameFault(const juce::String& name, const char* what);

    // Of the files of one bank that hold one preset (their names differ only in the extension's
    // letter case), the one that is the preset: the one whose extension is written as ours,
    // else the first in listing order.
    static juce::File PickPresetFile(const juce::Array<juce::File>& sameName, const juce::String& extension);

private:
    void ListenToDirectoryList();
    // Points the directory list at the library and starts its scan (GUI thread).
    void StartScan();
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void Rebuild();
    void AddBanks(const juce::File& top, bool factory);
    bool IsPresetFile(const juce::File& file) const;
    void LeaveOut(const juce::String& bank, const juce::String& printablePath, const juce::String& why);
    void TellWhatIsLeftOut();

    PresetManager* mManager;
    juce::String mExtension;
    juce::String mPresetWildcard;
    juce::TimeSliceThread mScanThread{"PresetCache"};
    juce::WildcardFileFilter mFilter;
    juce::DirectoryContentsList mDirectoryList;
    bool mRefreshRequested = false;
    bool mScanPending = false; // a scan this cache started has not been rebuilt from yet
    bool mListening = false;   // signed up with the directory list (on the message thread)
    std::vector<LeftOut> mLeftOut;
    bool mAddingFactory = false; // the banks being added are factory banks
    juce::StringArray mLeftOutSaid; // the files left out that the user was last told of
    // Lets a refresh posted to the GUI thread find out whether the cache still exists.
    std::shared_ptr<std::atomic<JucedPresetListCache*>> mAlive;
};
} // namespace Sylo
