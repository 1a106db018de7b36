#pragma once
// The preset list cache on the toolkit. A refresh has the "PresetCache" thread list the library's
// folders and read and check every preset file in them; the GUI thread then only puts the
// finished list in place. The list is read and written only on the GUI thread.
#include "WrapperLib/src/Preset/PresetListCache.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace Sylo
{
class JucedPresetWorkerThread;
class PresetManager;

class JucedPresetListCache : public IPresetListCache
{
public:
    // Names of 32 units or more are not listed.
    static constexpr int kMaxNameLength = 31;
    // Said once for each new set of files that a rebuild leaves out, followed by each file's
    // printable path and the reason.
    static constexpr const char* kLeftOutText = "These files of the preset library are not listed:";
    // Why a user bank, or an entry of an archive for one, is refused: the name is a factory bank's.
    static constexpr const char* kFactoryBankNameText = "a factory bank has that name";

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
    // Whether the listing of the library would list a factory bank of that name, which hides a user
    // bank of the same name: looked up in the library's "Factory" folder itself, so that it holds
    // whether the list is ready or not.
    static bool HasFactoryBank(const juce::File& library, const juce::String& name);

    // Called by a scan before it reads a preset file (none by default): tests hold a read there as
    // a file system that does not answer would. Returns the one before.
    using ReadWatch = void (*)(const juce::File& file);
    static ReadWatch SetReadWatch(ReadWatch watch);

private:
    // What one scan of the library found: the banks with their presets, and the files left out.
    struct Scan;
    class ScanLoop;

    // Has the library scanned for a new list (GUI thread).
    void StartScan();
    // Reads the library (the scan thread's work; stopped tells it to give up).
    static std::shared_ptr<Scan> ScanLibrary(const juce::File& library, const juce::String& extension,
                                             const std::function<bool()>& stopped);
    static void ScanTopFolder(Scan& scan, const juce::File& top, bool factory, const juce::String& extension,
                              const std::function<bool()>& stopped);
    // Puts a finished scan's list in place (GUI thread); a scan older than the last one asked for
    // is dropped.
    void Install(const std::shared_ptr<Scan>& scan);
    void TellWhatIsLeftOut();

    PresetManager* mManager;
    juce::String mExtension;
    std::vector<LeftOut> mLeftOut;
    juce::StringArray mLeftOutSaid; // the files left out that the user was last told of
    uint64_t mScansAsked = 0;       // GUI thread
    // Lets a scan's result posted to the GUI thread find out whether the cache still exists.
    std::shared_ptr<std::atomic<JucedPresetListCache*>> mAlive;
    // The scans' loop, shared with its thread so that a thread left behind ends alone.
    std::shared_ptr<ScanLoop> mScanLoop;
    std::unique_ptr<JucedPresetWorkerThread> mScanThread;
};
} // namespace Sylo
