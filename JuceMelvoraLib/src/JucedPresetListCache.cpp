#include "JuceMelvoraLib/src/JucedPresetListCache.h"

#include "JuceMelvoraLib/src/JucedFileManager.h"
#include "JuceMelvoraLib/src/JucedFileStream.h"
#include "JuceMelvoraLib/src/JucedPresetManager.h"
#include "JuceMelvoraLib/src/PresetBankFolder.h"
#include "JuceMelvoraLib/src/PresetFileLayout.h"
#include "WrapperLib/src/Preset/FileExceptions.h"
#include "WrapperLib/src/Preset/GzipStreamFactory.h"
#include "WrapperLib/src/Preset/LoaderSaverInFile.h"
#include "WrapperLib/src/Preset/PresetManager.h"
#include "WrapperLib/src/Preset/PresetQueries.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <sys/stat.h>

namespace Sylo
{
struct JucedPresetListCache::Scan
{
    Scan() = default;
    Scan(const Scan&) = delete;
    Scan& operator=(const Scan&) = delete;
    ~Scan()
    {
        for (BankInfo* bank : mBanks)
            delete bank;
    }

    uint64_t mNumber = 0;
    std::vector<BankInfo*> mBanks;
    std::vector<LeftOut> mLeftOut;
};

namespace
{
std::atomic<JucedPresetListCache::ReadWatch> sReadWatch{nullptr};
} // namespace

JucedPresetListCache::ReadWatch JucedPresetListCache::SetReadWatch(ReadWatch watch)
{
    return sReadWatch.exchange(watch);
}

// Scans the library when asked, one scan at a time; a scan asked for while one runs stops that one
// and starts again. Each finished scan goes to the GUI thread. The loop runs as the one job of a
// preset worker thread and shares nothing with the cache but the cache's liveness: a cache that
// goes while a read stands still leaves the loop behind, and the loop ends once the read returns.
class JucedPresetListCache::ScanLoop final : public IPresetWorkerThreadClient
{
public:
    ScanLoop(const juce::File& library, const juce::String& extension,
             std::shared_ptr<std::atomic<JucedPresetListCache*>> alive)
        : mLibrary(library), mExtension(extension), mAlive(std::move(alive))
    {
    }

    void Ask(uint64_t number)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mAsked.store(number);
        mChanged.notify_all();
    }

    // No scan starts any more, and the one running gives up between two files.
    void Stop()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping.store(true);
        mChanged.notify_all();
    }

    void DoJob(int32_t) override
    {
        uint64_t done = 0;
        for (;;)
        {
            uint64_t asked = 0;
            {
                std::unique_lock<std::mutex> lock(mMutex);
                mChanged.wait(lock, [this, done] { return mStopping.load() || mAsked.load() != done; });
                if (mStopping.load())
                    return;
                asked = mAsked.load();
            }
            done = asked;
            const auto stopped = [this, asked] { return mStopping.load() || mAsked.load() != asked; };
            std::shared_ptr<Scan> scan = ScanLibrary(mLibrary, mExtension, stopped);
            scan->mNumber = asked;
            // Posted under the lock that Stop takes: once the cache has stopped the loop, nothing
            // more is posted (the toolkit may be gone by the time a scan left behind ends).
            std::lock_guard<std::mutex> lock(mMutex);
            if (stopped())
                continue;
            std::shared_ptr<std::atomic<JucedPresetListCache*>> alive = mAlive;
            juce::MessageManager::callAsync([alive, scan] {
                if (JucedPresetListCache* cache = alive->load())
                    cache->Install(scan);
            });
        }
    }

private:
    const juce::File mLibrary;
    const juce::String mExtension;
    const std::shared_ptr<std::atomic<JucedPresetListCache*>> mAlive;
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::atomic<uint64_t> mAsked{0};
    std::atomic<bool> mStopping{false};
};

JucedPresetListCache::JucedPresetListCache(PresetManager* owner, const PathString& libraryPath,
                                           const juce::String& extension)
    : IPresetListCache(owner, libraryPath),
      mManager(owner),
      mExtension(extension),
      mAlive(std::make_shared<std::atomic<JucedPresetListCache*>>(this))
{
    mScanLoop = std::make_shared<ScanLoop>(JucedFileManager::PathFromText(ToJuceString(mLibraryPath)), mExtension,
                                           mAlive);
    mScanThread = std::make_unique<JucedPresetWorkerThread>(mScanLoop, 0, false, "PresetCache");
    // Without a thread of its own the scans run on the GUI thread.
    if (!mScanThread->HasStarted())
        mScanThread.reset();
}

JucedPresetListCache::~JucedPresetListCache()
{
    mAlive->store(nullptr);
    if (mScanThread == nullptr)
        return;
    // A scan gives up between two files; one that stands in a read the file system does not
    // answer is left behind as the preset workers are (the GUI thread never waits without bound),
    // and ends alone once the read returns.
    mScanLoop->Stop();
    if (!mScanThread->WaitUntilDone(PresetManager::kWorkerExitWaitMs))
        mScanThread->Abandon();
    mScanThread.reset();
}

bool JucedPresetListCache::Refresh()
{
    const juce::File library(ToJuceString(mLibraryPath));
    mLibraryExists = library.isDirectory();
    if (!mLibraryExists && !library.createDirectory().wasOk())
    {
        mIsBusy = false;
        return false;
    }
    mIsBusy = true;
    // The list belongs to the GUI thread, and so does the count of scans asked for.
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (manager == nullptr || manager->isThisTheMessageThread())
    {
        StartScan();
        return true;
    }
    std::shared_ptr<std::atomic<JucedPresetListCache*>> alive = mAlive;
    if (!juce::MessageManager::callAsync([alive] {
            if (JucedPresetListCache* cache = alive->load())
                cache->StartScan();
        }))
        StartScan(); // no toolkit loop any more: nothing else touches the list
    return true;
}

void JucedPresetListCache::StartScan()
{
    const uint64_t number = ++mScansAsked;
    const juce::File library(ToJuceString(mLibraryPath));
    // Without a toolkit loop no finished scan could reach this thread, and without a scan thread
    // there is none to run it: the scan runs here. An empty library needs none.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr || mScanThread == nullptr
        || library.getNumberOfChildFiles(juce::File::findDirectories) == 0)
    {
        std::shared_ptr<Scan> scan = ScanLibrary(library, mExtension, [] { return false; });
        scan->mNumber = number;
        Install(scan);
        return;
    }
    mScanLoop->Ask(number);
}

const std::vector<BankInfo*>& JucedPresetListCache::WaitForBanks()
{
    // The list is put in place on the toolkit's message thread. Waiting for it there would mean
    // running the message loop inside the caller's frame (every queued message, the toolbar's own
    // refill among them, would run in the middle of a query, and with the host's run loop
    // attached the host's GUI would stall); any other thread may hold the message-manager lock,
    // which stops the message thread, so waiting there might never end. So nobody waits: the list
    // comes as it stands (the previous one while a refresh is pending), and the rebuild's display
    // update fills the GUI again.
    return mBanks;
}

juce::String JucedPresetListCache::NameFault(const juce::String& name, const char* what)
{
    // Counted as the files count it, in UTF-16 units, before it is converted at all.
    if (Utf16Length(name) > kMaxNameLength)
        return juce::String("the name of its ") + what + " is longer than 31 characters";
    if (!PresetQueries::IsLegalName(FromJuceString<128>(name)))
        return juce::String("the name of its ") + what + " is not valid";
    return {};
}

bool JucedPresetListCache::HasFactoryBank(const juce::File& library, const juce::String& name)
{
    // As the listing finds factory banks: a folder, or a link to one, with a preset in it.
    const juce::File folder = JucedFileManager::JoinPath(JucedFileManager::JoinPath(library, "Factory"), name);
    if (folder == juce::File() || NameFault(name, "bank").isNotEmpty() || !folder.isDirectory())
        return false;
    return PresetBankFolder(folder, PresetManager::kPresetExtension).HoldsAPreset();
}

std::shared_ptr<JucedPresetListCache::Scan> JucedPresetListCache::ScanLibrary(const juce::File& library,
                                                                              const juce::String& extension,
                                                                              const std::function<bool()>& stopped)
{
    auto scan = std::make_shared<Scan>();
    bool hasFactory = false;
    bool hasUser = false;
    for (const JucedFileManager::FolderEntry& entry : JucedFileManager::ListFolder(library))
    {
        // "Factory" is only read: it may be a link (installed by hand). "User" is written: a link
        // there is not followed, and the user is told.
        if (entry.mName == "Factory")
            hasFactory = entry.IsFolder() || (S_ISLNK(entry.mMode) && entry.mFile.isDirectory());
        else if (entry.mName == "User" && S_ISLNK(entry.mMode))
            scan->mLeftOut.push_back(
                {{}, false, JucedFileManager::Printable(entry.mFile.getFullPathName()) + ": " + JucedFileManager::kLinkText});
        else if (entry.mName == "User")
            hasUser = entry.IsFolder();
    }
    // Factory banks first, so that a user bank of the same name is the one left out.
    if (hasFactory)
        ScanTopFolder(*scan, JucedFileManager::JoinPath(library, "Factory"), true, extension, stopped);
    if (hasUser)
        ScanTopFolder(*scan, JucedFileManager::JoinPath(library, "User"), false, extension, stopped);
    return scan;
}

void JucedPresetListCache::ScanTopFolder(Scan& scan, const juce::File& top, bool factory,
                                         const juce::String& extension, const std::function<bool()>& stopped)
{
    // What it reads of compressed blocks is read through the compression streams' factory.
    GzipStreamFactory::Use factoryUse;
    const auto leaveOut = [&scan, factory](const juce::String& bank, const juce::String& printablePath,
                                           const juce::String& why) {
        scan.mLeftOut.push_back({bank, factory, printablePath + ": " + why});
    };
    // A folder that the user may not read (copied from another account, say) holds banks that
    // cannot be listed: it is named with the system's reason.
    const auto unreadable = [](int error) { return "it could not be read (" + juce::String(SystemText(error)) + ")"; };
    juce::StringArray unnamed;
    int topError = 0;
    const std::vector<JucedFileManager::FolderEntry> entries = JucedFileManager::ListFolder(top, &unnamed, nullptr,
                                                                                             &topError);
    if (topError != 0 && topError != ENOENT)
        leaveOut({}, JucedFileManager::Printable(top.getFullPathName()), unreadable(topError));
    for (const juce::String& path : unnamed)
        leaveOut({}, path, "its name is not valid UTF-8 text");
    for (const JucedFileManager::FolderEntry& entry : entries)
    {
        if (stopped())
            return;
        const juce::File& folder = entry.mFile;
        const juce::String folderName = entry.mName;
        // A factory bank may be a link to a folder; a link among the user banks is not followed.
        if (S_ISLNK(entry.mMode) && !factory)
        {
            leaveOut(folderName, JucedFileManager::Printable(folder.getFullPathName()), JucedFileManager::kLinkText);
            continue;
        }
        if (!entry.IsFolder() && !(S_ISLNK(entry.mMode) && folder.isDirectory()))
            continue;
        // Saves into a user bank that were cut off left their new files behind.
        if (!factory)
            JucedFileOutputStream::RemoveStaleSaveFiles(folder.getFullPathName().toStdString());
        unnamed.clear();
        const PresetBankFolder bankFolder(folder, extension, &unnamed);
        if (bankFolder.IsUnreadable())
        {
            leaveOut(folderName, JucedFileManager::Printable(folder.getFullPathName()),
                     unreadable(bankFolder.GetError()));
            continue;
        }
        for (const juce::String& path : unnamed)
            if (path.endsWithIgnoreCase(extension))
                leaveOut(folderName, path, "its name is not valid UTF-8 text");
        // Only regular files are presets: a named pipe or a device of a preset's name would block
        // the scan, and a link is followed only below "Factory". Each of the others is named.
        for (const PresetBankFolder::Preset& preset : bankFolder.GetPresets())
            for (const PresetBankFolder::File& file : preset.mFiles)
                if (!file.mRegular)
                    leaveOut(folderName, JucedFileManager::Printable(file.mPath.getFullPathName()),
                             JucedFileManager::NotRegularReason(file.mPath, file.mMode, bankFolder.FollowsLinks()));
        if (!bankFolder.HoldsAPreset())
        {
            // Only a truly empty user bank folder goes; anything else the user keeps stays.
            if (!factory && !bankFolder.HoldsAnything())
                JucedFileManager::RemoveEmptyFolder(folder);
            continue;
        }
        const juce::String bankFault = NameFault(folderName, "bank");
        if (bankFault.isNotEmpty())
        {
            leaveOut(folderName, JucedFileManager::Printable(folder.getFullPathName()), bankFault);
            continue;
        }
        const NameString bankName = FromJuceString<128>(folderName);
        const bool listed = std::any_of(scan.mBanks.begin(), scan.mBanks.end(),
                                        [&bankName](const BankInfo* bank) { return bank->GetName() == bankName; });
        if (listed)
        {
            // Factory banks come first: a user bank of the same name is the one never listed.
            leaveOut(folderName, JucedFileManager::Printable(folder.getFullPathName()), kFactoryBankNameText);
            continue;
        }
        auto* bank = new BankInfo(bankName, factory);
        scan.mBanks.push_back(bank);
        for (const PresetBankFolder::Preset& preset : bankFolder.GetPresets())
        {
            if (stopped())
                return;
            const PresetBankFolder::File& pick = preset.GetPick();
            if (!pick.mRegular)
                continue;
            const juce::File& file = pick.mPath;
            // One file per preset: the others that name it are said to be left out.
            for (const PresetBankFolder::File& twin : preset.mFiles)
                if (twin.mRegular && twin.mPath != file)
                    leaveOut(folderName, JucedFileManager::Printable(twin.mPath.getFullPathName()),
                             "it names the same preset as " + JucedFileManager::Printable(file.getFileName()));
            const juce::String printable = JucedFileManager::Printable(file.getFullPathName());
            const juce::String nameFault = NameFault(preset.mName, "preset");
            if (nameFault.isNotEmpty() || !JucedFileManager::FitsPath(file))
            {
                leaveOut(folderName, printable,
                         nameFault.isNotEmpty() ? nameFault : juce::String(EFileException::kPathTooLongText));
                continue;
            }
            const juce::String fileExtension = file.getFileName().getLastCharacters(extension.length());
            // What an import of it would refuse is not listed either (read once, with its type).
            NameString type;
            juce::MemoryBlock bytes;
            juce::String why;
            if (const ReadWatch watch = sReadWatch.load())
                watch(file);
            if (!JucedFileManager::ReadWholeFile(file, LoaderSaverInFile::kMaxPresetFileBytes, bytes, why)
                || !PresetFileLayout::IsWholePreset(bytes, why, &type))
            {
                leaveOut(folderName, printable, why);
                continue;
            }
            bank->AddPreset(new PresetInfo(FromJuceString<128>(preset.mName), type,
                                           FromJuceString<128>(fileExtension).ToU16String()));
        }
    }
}

void JucedPresetListCache::Install(const std::shared_ptr<Scan>& scan)
{
    // A newer scan is coming: this one may not hold what the refresh after it was asked for.
    if (scan->mNumber != mScansAsked)
        return;
    ClearBanks();
    mBanks.swap(scan->mBanks);
    mLeftOut.swap(scan->mLeftOut);
    TellWhatIsLeftOut();
    mIsBusy = false;
    if (mOwner != nullptr)
        mOwner->OnPresetListChanged();
}

void JucedPresetListCache::TellWhatIsLeftOut()
{
    // Said when the files left out are not the ones the user was told of last: a rescan that
    // finds the same ones again says nothing.
    juce::StringArray files;
    for (const LeftOut& file : mLeftOut)
        files.add(file.mWhat);
    if (files == mLeftOutSaid)
        return;
    mLeftOutSaid = files;
    if (files.isEmpty() || mManager == nullptr)
        return;
    constexpr int kShown = 20;
    juce::String text = juce::String(kLeftOutText) + "\n";
    for (int i = 0; i < files.size() && i < kShown; ++i)
        text += files[i] + "\n";
    if (files.size() > kShown)
        text += "... and " + juce::String(files.size() - kShown) + " more\n";
    mManager->ReportError(text.toStdString());
}
} // namespace Sylo
