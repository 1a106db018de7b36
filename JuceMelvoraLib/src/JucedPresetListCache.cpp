#include "JuceMelvoraLib/src/JucedPresetListCache.h"

#include "JuceMelvoraLib/src/JucedFileManager.h"
#include "JuceMelvoraLib/src/JucedFileStream.h"
#include "JuceMelvoraLib/src/JucedToolkitAccess.h"
#include "JuceMelvoraLib/src/PresetFileLayout.h"
#include "WrapperLib/src/Preset/FileExceptions.h"
#include "WrapperLib/src/Preset/PresetManager.h"
#include "WrapperLib/src/Preset/PresetQueries.h"

#include <algorithm>
#include <map>

namespace Sylo
{
JucedPresetListCache::JucedPresetListCache(PresetManager* owner, const PathString& libraryPath,
                                           const juce::String& extension)
    : IPresetListCache(owner, libraryPath),
      mManager(owner),
      mExtension(extension),
      mPresetWildcard("*" + extension),
      mFilter(mPresetWildcard, "*", "preset files"),
      mDirectoryList(&mFilter, mScanThread)
{
    mScanThread.startThread(juce::Thread::Priority::background);
    mAlive = std::make_shared<std::atomic<JucedPresetListCache*>>(this);
    // The directory list's listeners belong to the GUI thread. A controller is made on the host's
    // thread: the cache then signs up from the message loop, before the first scan that Refresh
    // posts there.
    if (JucedToolkitAccess::MayTouchComponents() || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
    {
        ListenToDirectoryList();
        return;
    }
    std::shared_ptr<std::atomic<JucedPresetListCache*>> alive = mAlive;
    if (!juce::MessageManager::callAsync([alive] {
            if (JucedPresetListCache* cache = alive->load())
                cache->ListenToDirectoryList();
        }))
        ListenToDirectoryList(); // no toolkit loop: nothing else touches the list
}

void JucedPresetListCache::ListenToDirectoryList()
{
    if (!mListening)
        mDirectoryList.addChangeListener(this);
    mListening = true;
}

JucedPresetListCache::~JucedPresetListCache()
{
    mAlive->store(nullptr);
    if (mListening)
        mDirectoryList.removeChangeListener(this);
    mDirectoryList.clear();
    mScanThread.stopThread(-1);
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
    // The directory list and the banks belong to the GUI thread.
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
    const juce::File library(ToJuceString(mLibraryPath));
    if (library.getNumberOfChildFiles(juce::File::findDirectories) == 0)
    {
        mScanPending = false;
        mDirectoryList.clear();
        Rebuild();
        return;
    }
    if (!mDirectoryList.getDirectory().getFullPathName().equalsIgnoreCase(library.getFullPathName()))
        mDirectoryList.clear();
    mDirectoryList.setDirectory(library, true, true);
    mScanPending = true;
    mDirectoryList.refresh();
}

const std::vector<BankInfo*>& JucedPresetListCache::WaitForBanks()
{
    // The rebuild runs on the toolkit's message thread. Waiting for it there would mean running
    // the message loop inside the caller's frame (every queued message, the toolbar's own refill
    // among them, would run in the middle of a query, and with the host's run loop attached the
    // host's GUI would stall); any other thread may hold the message-manager lock, which stops
    // the message thread, so waiting there might never end. So nobody waits: the list comes as it
    // stands (the previous one while a refresh is pending), and the rebuild's display update
    // fills the GUI again.
    return mBanks;
}

void JucedPresetListCache::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == &mDirectoryList && mScanPending && !mDirectoryList.isStillLoading())
    {
        mScanPending = false;
        Rebuild();
    }
}

bool JucedPresetListCache::IsPresetFile(const juce::File& file) const
{
    // ".QRMP" files copied from another system are presets too.
    return file.getFileName().endsWithIgnoreCase(mExtension) && file.getFileName().length() > mExtension.length();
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

juce::File JucedPresetListCache::PickPresetFile(const juce::Array<juce::File>& sameName, const juce::String& extension)
{
    for (const juce::File& file : sameName)
        if (file.getFileName().endsWith(extension))
            return file;
    return sameName.isEmpty() ? juce::File() : sameName.getFirst();
}

void JucedPresetListCache::LeaveOut(const juce::String& bank, const juce::String& printablePath,
                                    const juce::String& why)
{
    mLeftOut.push_back({bank, mAddingFactory, printablePath + ": " + why});
}

void JucedPresetListCache::AddBanks(const juce::File& top, bool factory)
{
    LoaderSaverInFile* loader = mManager != nullptr ? mManager->GetLoaderSaver() : nullptr;
    mAddingFactory = factory;
    juce::StringArray unnamed;
    const juce::Array<juce::File> folders = JucedFileManager::ListFolderSorted(top, false, true, &unnamed);
    for (const juce::String& path : unnamed)
        LeaveOut({}, path, "its name is not valid UTF-8 text");
    for (const juce::File& folder : folders)
    {
        // Saves into a user bank that were cut off left their new files behind.
        if (!factory)
            JucedFileOutputStream::RemoveStaleSaveFiles(folder.getFullPathName().toStdString());
        juce::Array<juce::File> presets;
        bool holdsAnything = false;
        unnamed.clear();
        for (const juce::File& entry : JucedFileManager::ListFolderSorted(folder, true, true, &unnamed))
        {
            holdsAnything = true;
            // Only regular files are opened: a named pipe or a device of a preset's name would
            // block the rebuild.
            if (IsPresetFile(entry) && JucedFileManager::IsRegularFile(entry))
                presets.add(entry);
        }
        for (const juce::String& path : unnamed)
            if (path.endsWithIgnoreCase(mExtension))
                LeaveOut(folder.getFileName(), path, "its name is not valid UTF-8 text");
        if (presets.isEmpty())
        {
            // Only a truly empty user bank folder goes; anything else the user keeps stays.
            if (!factory && !holdsAnything)
                folder.deleteFile();
            continue;
        }
        const juce::String bankFault = NameFault(folder.getFileName(), "bank");
        if (bankFault.isNotEmpty())
        {
            LeaveOut(folder.getFileName(), JucedFileManager::Printable(folder.getFullPathName()), bankFault);
            continue;
        }
        const NameString bankName = FromJuceString<128>(folder.getFileName());
        bool listed = false;
        for (const BankInfo* bank : mBanks)
            listed = listed || bank->GetName() == bankName;
        if (listed)
            continue;
        auto* bank = new BankInfo(bankName, factory);
        mBanks.push_back(bank);
        // One file per preset: files whose names differ only in the extension's case name one.
        std::vector<std::pair<juce::String, juce::Array<juce::File>>> byName;
        std::map<juce::String, size_t> nameAt;
        for (const juce::File& file : presets)
        {
            const juce::String stem = file.getFileName().dropLastCharacters(mExtension.length());
            const auto at = nameAt.emplace(stem, byName.size());
            if (at.second)
                byName.push_back({stem, {}});
            byName[at.first->second].second.add(file);
        }
        for (const auto& [stem, files] : byName)
        {
            const juce::File file = PickPresetFile(files, mExtension);
            for (const juce::File& twin : files)
                if (twin != file)
                    LeaveOut(folder.getFileName(), JucedFileManager::Printable(twin.getFullPathName()),
                             "it names the same preset as " + JucedFileManager::Printable(file.getFileName()));
            const juce::String printable = JucedFileManager::Printable(file.getFullPathName());
            const juce::String nameFault = NameFault(stem, "preset");
            if (nameFault.isNotEmpty() || !JucedFileManager::FitsPath(file))
            {
                LeaveOut(folder.getFileName(), printable,
                         nameFault.isNotEmpty() ? nameFault : juce::String(EFileException::kPathTooLongText));
                continue;
            }
            const juce::String extension = file.getFileName().getLastCharacters(mExtension.length());
            const NameString name = FromJuceString<128>(stem);
            NameString type;
            std::string why;
            try
            {
                if (loader == nullptr)
                    continue;
                if (!loader->CheckPresetFile(JucedFileManager::PathOf(file), type, why))
                {
                    LeaveOut(folder.getFileName(), printable, juce::String(why));
                    continue;
                }
                // Within the size a preset file may have (checked above): what an import of it
                // would refuse is not listed either.
                juce::MemoryBlock bytes;
                if (!file.loadFileAsData(bytes) || !PresetFileLayout::HoldsOnlyThePreset(bytes))
                {
                    LeaveOut(folder.getFileName(), printable, PresetFileLayout::kPaddedReason);
                    continue;
                }
            }
            catch (const EFileException& e)
            {
                LeaveOut(folder.getFileName(), printable,
                         "it cannot be opened (" + juce::String(e.GetSystemText()) + ")");
                continue;
            }
            catch (const std::exception&)
            {
                continue;
            }
            bank->AddPreset(new PresetInfo(name, type, FromJuceString<128>(extension).ToU16String()));
        }
    }
}

void JucedPresetListCache::Rebuild()
{
    ClearBanks();
    mLeftOut.clear();
    bool hasFactory = false;
    bool hasUser = false;
    for (int i = 0; i < mDirectoryList.getNumFiles(); ++i)
    {
        const juce::File entry = mDirectoryList.getFile(i);
        if (!entry.isDirectory())
            continue;
        hasFactory = hasFactory || entry.getFileName() == "Factory";
        hasUser = hasUser || entry.getFileName() == "User";
    }
    const juce::File library(ToJuceString(mLibraryPath));
    // Factory banks first, so that a user bank of the same name is the one left out.
    if (hasFactory)
        AddBanks(library.getChildFile("Factory"), true);
    if (hasUser)
        AddBanks(library.getChildFile("User"), false);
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
