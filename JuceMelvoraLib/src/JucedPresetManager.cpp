#include "JuceMelvoraLib/src/JucedPresetManager.h"

#include "JuceMelvoraLib/src/JucedFileManager.h"
#include "JuceMelvoraLib/src/JucedFileStream.h"
#include "JuceMelvoraLib/src/JucedPresetListCache.h"
#include "JuceMelvoraLib/src/PresetArchive.h"
#include "JuceMelvoraLib/src/PresetBankFolder.h"
#include "JuceMelvoraLib/src/PresetFileLayout.h"
#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Preset/FileExceptions.h"
#include "WrapperLib/src/Preset/GzipStreamFactory.h"
#include "WrapperLib/src/VST3/IUIThreadMessenger.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>

#include "JuceMelvoraLib/src/JucedMessageThread.h"

#include <juce_events/juce_events.h>

namespace Sylo
{
namespace
{
bool JucedMessageThreadRunning()
{
    return JucedMessageThread::IsRunning() || juce::MessageManager::getInstanceWithoutCreating() != nullptr;
}
} // namespace

struct JucedPresetWorkerThread::State
{
    std::shared_ptr<IPresetWorkerThreadClient> mClient;
    int32_t mKind = 0;
    std::mutex mMutex;
    std::condition_variable mEnded;
    bool mDone = false;
};

JucedPresetWorkerThread::JucedPresetWorkerThread(std::shared_ptr<IPresetWorkerThreadClient> client, int32_t kind,
                                                 bool runHereWithoutThread, const char* threadName)
    : mState(std::make_shared<State>())
{
    mState->mClient = std::move(client);
    mState->mKind = kind;
    std::shared_ptr<State> state = mState;
    // The thread shares the job's state with this object, so that an abandoned job ends alone and
    // its state goes with the last of the two. (The toolkit's self-deleting threads may delete
    // themselves while their starter still holds their lock, when the job is short.)
    try
    {
        mThread = std::thread([state, name = juce::String(threadName)] {
            juce::Thread::setCurrentThreadName(name);
            std::shared_ptr<IPresetWorkerThreadClient> job = std::move(state->mClient);
            job->DoJob(state->mKind);
            // What the job holds goes before anyone learns that it has ended.
            job.reset();
            std::lock_guard<std::mutex> lock(state->mMutex);
            state->mDone = true;
            state->mEnded.notify_all();
        });
    }
    catch (const std::system_error& e)
    {
        if (runHereWithoutThread)
            Run();
        else
        {
            mStartFailure = e.code().message();
            if (mStartFailure.empty())
                mStartFailure = "the system refused";
            mState->mClient.reset();
            mState->mDone = true;
        }
    }
}

JucedPresetWorkerThread::~JucedPresetWorkerThread()
{
    if (!mThread.joinable())
        return;
    // Past the end of its job the thread still runs code of this module (it unlocks, lets go of
    // the state, returns): it is waited for to its very end, so that the host cannot unload the
    // module under it. Only an abandoned thread goes on alone, and it keeps the module loaded.
    if (mAbandoned)
        mThread.detach();
    else
        mThread.join();
}

void JucedPresetWorkerThread::Run()
{
    // Only when no thread could be started: the job runs on the calling thread.
    std::shared_ptr<IPresetWorkerThreadClient> job = std::move(mState->mClient);
    if (job != nullptr)
        job->DoJob(mState->mKind);
    job.reset();
    std::lock_guard<std::mutex> lock(mState->mMutex);
    mState->mDone = true;
    mState->mEnded.notify_all();
}

bool JucedPresetWorkerThread::WaitUntilDone(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mState->mMutex);
    if (timeoutMs < 0)
    {
        mState->mEnded.wait(lock, [this] { return mState->mDone; });
        return true;
    }
    return mState->mEnded.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return mState->mDone; });
}

void JucedPresetWorkerThread::Abandon()
{
    mAbandoned = true;
    Dl_info info;
    if (::dladdr(reinterpret_cast<void*>(&JucedPresetWorkerThread::CodeAnchor), &info) != 0 && info.dli_fname != nullptr)
        ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

void JucedPresetWorkerThread::CodeAnchor() {}

JucedPresetManager::JucedPresetManager(ParamManagerInterface* params, IUIThreadMessenger* messenger,
                                       IControllerProcessorNotifier* notifier)
    : PresetManager(params, messenger, notifier)
{
}

JucedPresetManager::~JucedPresetManager()
{
    StopImport();
    mPresetListCacheHolder = nullptr;
    DestroyPresetListCache(std::move(mPresetListCache));
}

std::unique_ptr<IPresetListCache> JucedPresetManager::CreatePresetListCache()
{
    PathString library;
    try
    {
        GetPresetLibraryPath(library);
    }
    catch (...)
    {
        // A library whose path is too long to be held: it lists nothing, and the user is told why.
        ShowError(DescribeJobFailure(kLoadPreset, std::current_exception()));
        library.Clear();
    }
    return std::make_unique<JucedPresetListCache>(this, library, kPresetExtension);
}

namespace
{
void DestroyOnMessageThread(void* cache)
{
    delete static_cast<IPresetListCache*>(cache);
}
} // namespace

void JucedPresetManager::DestroyPresetListCache(std::unique_ptr<IPresetListCache> cache)
{
    if (cache == nullptr)
        return;
    // Its change messages are handled on the toolkit's thread: it goes there.
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (manager == nullptr || manager->isThisTheMessageThread() || !JucedMessageThreadRunning())
        cache.reset();
    else
        manager->callFunctionOnMessageThread([](void* c) -> void* { DestroyOnMessageThread(c); return nullptr; },
                                             cache.release());
}

std::unique_ptr<IFileManager> JucedPresetManager::CreateFileManager()
{
    return std::make_unique<JucedFileManager>();
}

std::unique_ptr<PresetWorkerThread> JucedPresetManager::CreateWorkerThread(
    std::shared_ptr<IPresetWorkerThreadClient> client, int32_t kind)
{
    return std::make_unique<JucedPresetWorkerThread>(std::move(client), kind);
}

const JucedPresetManager::TypeCode JucedPresetManager::kTypeCodes[13] = {
    {u"Arpeggio", u"ARP"}, {u"Bass", u"BA"},         {u"Brass", u"BR"},  {u"Fx", u"FX"},      {u"Keyboard", u"KB"},
    {u"Lead", u"LD"},      {u"Organ", u"OR"},        {u"Pad", u"PAD"},   {u"Percussive", u"PC"}, {u"Sequence", u"SQ"},
    {u"Synth", u"SY"},     {u"Strings", u"ST"},      {u"Woodwind", u"WO"},
};

namespace
{
using namespace PresetQueries;

juce::String Text(const BaseUnicodeString& s)
{
    return ToJuceString(s);
}

// The checks an import makes of an entry (below), which an export makes of what it writes.
bool SplitEntryName(const juce::String& entryName, juce::String& bank, juce::String& file, juce::String& why);

// The bank folders of "User" that one operation works in, each listed once, when it first needs
// it: a look-up of a preset's files then costs the same in a bank of ten presets as in one of ten
// thousand.
class UserBanks
{
public:
    // clearLeftovers: the operation writes into the folders, and what cut-off saves left there
    // goes first, once for each folder.
    UserBanks(const juce::File& user, bool clearLeftovers) : mUser(user), mClearLeftovers(clearLeftovers) {}

    PresetBankFolder& Of(const juce::String& bank)
    {
        auto at = mBanks.find(bank);
        if (at == mBanks.end())
        {
            const juce::File folder = JucedFileManager::JoinPath(mUser, bank);
            if (mClearLeftovers && folder != juce::File())
                JucedFileOutputStream::RemoveStaleSaveFiles(folder.getFullPathName().toStdString());
            at = mBanks.emplace(bank, PresetBankFolder(folder, PresetManager::kPresetExtension)).first;
        }
        return at->second;
    }

private:
    const juce::File mUser;
    const bool mClearLeftovers;
    std::unordered_map<juce::String, PresetBankFolder> mBanks;
};

// A preset's files, the one that is the preset first.
std::vector<PresetBankFolder::File> PickFirst(const PresetBankFolder::Preset& preset)
{
    std::vector<PresetBankFolder::File> files = {preset.GetPick()};
    for (size_t i = 0; i < preset.mFiles.size(); ++i)
        if (i != preset.mPick)
            files.push_back(preset.mFiles[i]);
    return files;
}

// The first of the presets (and of the names they would take) that a link stands in the way of,
// as "<file> is a link" or "<file> is reached through the link <link>"; empty when none is. An
// operation that would meet a link does nothing at all.
juce::String LinkInTheWay(UserBanks& banks, const std::vector<BankAndName>& presets,
                          const std::function<juce::String(const juce::String&)>& newName = nullptr)
{
    for (const BankAndName& preset : presets)
    {
        PresetBankFolder& folder = banks.Of(ToJuceString(preset.mBank));
        for (const juce::String& name : {ToJuceString(preset.mName), newName ? newName(ToJuceString(preset.mName))
                                                                             : juce::String()})
        {
            juce::File path;
            const juce::String predicate = name.isEmpty() ? juce::String() : folder.LinkInTheWay(name, path);
            if (predicate.isNotEmpty())
                return JucedFileManager::Printable(path.getFullPathName()) + " " + predicate;
        }
    }
    return {};
}
} // namespace

juce::File JucedPresetManager::GetUserFolder()
{
    // Whatever the length of its path: each file's path is checked where it is used.
    return JucedFileManager::JoinPath(JucedFileManager::GetSpecialFolder(kPresetLibraryFolder), "User");
}

juce::File JucedPresetManager::GetUserBankFolder(const NameString& bank)
{
    return JucedFileManager::JoinPath(GetUserFolder(), Text(bank));
}

bool JucedPresetManager::IsInsideUserFolder(const juce::File& path)
{
    if (JucedFileManager::LiesInside(path, GetUserFolder()))
        return true;
    ShowError("Error: " + path.getFullPathName().toStdString()
              + " lies outside the \"User\" folder of the preset library; it was left as it is\n");
    return false;
}

namespace
{
// Why a write through a file manager failed, in words ("" when the failure says nothing).
juce::String WriteFailureText(std::exception_ptr error)
{
    try
    {
        std::rethrow_exception(error);
    }
    catch (const ECantSaveData& e)
    {
        return e.GetSystemText();
    }
    catch (const EFileException& e)
    {
        return e.GetSystemText();
    }
    catch (...)
    {
        return {};
    }
}

// "it could not be written", with the reason when there is one.
juce::String NotWrittenText(std::exception_ptr error)
{
    const juce::String why = WriteFailureText(error);
    return "it could not be written" + (why.isEmpty() ? juce::String() : " (" + why + ")");
}

void WriteAndClose(IFileManager& files, Steinberg::IBStream* stream, const void* data, size_t size)
{
    Steinberg::int32 written = 0;
    stream->write(const_cast<void*>(data), Steinberg::int32(size), &written);
    files.CloseOutputStream(stream);
}

// Writes bytes to a file through a file manager's safe replace.
void WriteFileThrough(IFileManager& files, const juce::File& file, const void* data, size_t size)
{
    WriteAndClose(files, files.OpenOutputStream(JucedFileManager::PathOf(file), true), data, size);
}

// The same into a folder whose leftovers of cut-off saves the operation removed before. Without
// replace the file is written only where nothing has its name: false (nothing written) otherwise.
bool WriteFileInClearedFolder(JucedFileManager& files, const juce::File& file, const void* data, size_t size,
                              bool replace = true)
{
    try
    {
        WriteAndClose(files, files.OpenOutputStreamInClearedFolder(JucedFileManager::PathOf(file), replace), data,
                      size);
        return true;
    }
    catch (const ECantSaveData& e)
    {
        if (replace || e.GetErrorCode() != EEXIST)
            throw;
        return false;
    }
}
} // namespace

void JucedPresetManager::WriteFileSafely(const juce::File& file, const void* data, size_t size)
{
    WriteFileThrough(*mFileManager, file, data, size);
}

bool JucedPresetManager::WaitForList(bool andImport)
{
    return WaitForLibrary(true, andImport);
}

bool JucedPresetManager::WaitForLibrary(bool list, bool import)
{
    const auto current = [this, list, import] {
        // The import first: it ends by starting the rescan, so once it is seen ended the list is
        // seen pending until the rescan is done. (Looked at the other way round, a list seen ready
        // just before the import ended would be the one from before the import.)
        const bool importRunning = import && IsImportRunning();
        if (!list)
            return !importRunning;
        IPresetListCache** holder = GetPresetListCacheHolder();
        return holder == nullptr || *holder == nullptr || (!importRunning && (*holder)->IsReady());
    };
    // The list is put in place on the toolkit's thread: waiting there would never end.
    if (juce::MessageManager::existsAndIsCurrentThread())
        return current();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(mListWaitMs.load());
    while (!current())
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool JucedPresetManager::WaitForListOrSay(const char* nothingDone, bool onTheList)
{
    // A running import changes the library under the list, which is listed again once it ends.
    if (WaitForLibrary(onTheList, true))
        return true;
    ShowError(std::string("Error: ") + nothingDone + ": " + (IsImportRunning() ? kBeingImportedText : kBeingListedText)
              + "\n");
    return false;
}

bool JucedPresetManager::DeletePresets(const NameString& bank, const NameString& type, const NameString& name)
{
    const bool anyBank = IsNoBankFilter(bank);
    const bool anyType = IsNoTypeFilter(type);
    // Deleting a type works on the listed presets: not on a list about to be replaced. Deleting a
    // bank or all of them works on the folders a running import writes to: what it wrote after
    // the deletion would stay.
    if (name.IsEmpty() && !WaitForListOrSay("no preset was deleted", !anyType))
        return false;
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mFileManager == nullptr)
        return false;
    bool result = false;
    // Names become paths: nothing acts on "User" itself or on the library root.
    if ((!anyBank && !IsLegalName(bank)) || (!name.IsEmpty() && !IsLegalName(name)))
    {
        ShowError("Error: the name of a bank or a preset is not valid\n");
        Rescan();
        return false;
    }
    using Files = JucedFileManager;
    try
    {
        if (anyBank && anyType && name.IsEmpty())
        {
            // The file manager leaves a "User" that is a link, or that holds one, as it is.
            const juce::File user = GetUserFolder();
            struct stat info;
            result = ::lstat(user.getFullPathName().toRawUTF8(), &info) != 0
                     || mFileManager->DeleteFilesInFolder(Files::PathOf(user));
        }
        else if (!anyBank && anyType && name.IsEmpty())
        {
            const juce::File folder = GetUserBankFolder(bank);
            result = IsInsideUserFolder(folder) && DeleteUserPath(folder, true);
        }
        else if (!anyBank && !name.IsEmpty())
        {
            UserBanks banks(GetUserFolder(), false);
            juce::File path;
            const juce::String inTheWay = banks.Of(Text(bank)).LinkInTheWay(Text(name), path);
            if (inTheWay.isNotEmpty())
                throw ECantDeleteFile(path.getFullPathName().toStdString(), ELOOP, ("it " + inTheWay).toStdString());
            result = DeletePresetFiles(banks.Of(Text(bank)), Text(name));
        }
        else if (!anyType && name.IsEmpty())
        {
            std::vector<BankAndName> presets;
            CollectPresets(&mPresetListCacheHolder, bank, type, presets, true);
            UserBanks banks(GetUserFolder(), false);
            const juce::String inTheWay = LinkInTheWay(banks, presets);
            if (inTheWay.isNotEmpty())
                ShowError("Error: no preset was deleted: " + inTheWay.toStdString() + "\n");
            result = inTheWay.isEmpty();
            for (size_t i = 0; result && i < presets.size(); ++i)
                result = DeletePresetFiles(banks.Of(Text(presets[i].mBank)), Text(presets[i].mName));
        }
    }
    catch (const EFileException& e)
    {
        // A path too long to be held, a link in the way, a bank that cannot be read or a file that
        // the system keeps: said, with what the delete stopped at.
        ShowError("Error: " + e.GetPathText() + " was not deleted: " + e.GetSystemText() + "\n");
        result = false;
    }
    Rescan();
    return result;
}

bool JucedPresetManager::DeletePresetFiles(PresetBankFolder& folder, const juce::String& name)
{
    const PresetBankFolder::Preset* preset = folder.Find(name);
    // Gone since it was listed (another instance, or by hand, took it or its whole bank): its
    // delete has nothing left to do. In a bank that cannot be read it may well be there.
    if (preset == nullptr)
    {
        if (folder.IsUnreadable())
            throw ECantDeleteFile(JucedFileManager::PathOf(folder.FileOf(name)), folder.GetError());
        return true;
    }
    // A preset is its name: a file of it left behind (its extension in other letters) would be
    // the preset again at the next rescan.
    for (const PresetBankFolder::File& file : std::vector<PresetBankFolder::File>(preset->mFiles))
    {
        if (!IsInsideUserFolder(file.mPath) || !DeleteUserPath(file.mPath, false))
            return false;
        folder.Remove(file.mPath);
    }
    return true;
}

bool JucedPresetManager::DeleteUserPath(const juce::File& path, bool recursive)
{
    const PathString held = JucedFileManager::PathOf(path);
    if (mFileManager->DeletePath(held, recursive))
        return true;
    // Nothing of the kind asked for is there. Missing: gone since the bank was listed, and so
    // deleted. Otherwise a file for a folder or the other way, or what cannot be looked at.
    struct stat info;
    const int error = ::lstat(path.getFullPathName().toRawUTF8(), &info) != 0 ? errno
                      : recursive                                              ? ENOTDIR
                                                                               : EISDIR;
    if (error == ENOENT)
        return true;
    throw ECantDeleteFile(held, error);
}

bool JucedPresetManager::RenameType(const NameString& bank, const NameString& oldType, const NameString& newType)
{
    if (!SYLO_ASSERT(!IsNoTypeFilter(oldType) && !IsNoTypeFilter(newType)))
        return false;
    // The type field holds 31 units and the zero after them.
    if (newType.GetLength() > 31)
    {
        ShowError("Error: the type was not renamed: its new name is longer than 31 characters\n");
        return false;
    }
    if (!WaitForListOrSay("the type was not renamed"))
        return false;
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mFileManager == nullptr)
        return false;
    std::printf("\nold:%s\nnew:%s", Text(oldType).toRawUTF8(), Text(newType).toRawUTF8());
    std::fflush(stdout);
    std::vector<BankAndName> presets;
    CollectPresets(&mPresetListCacheHolder, bank, oldType, presets, true);
    UserBanks banks(GetUserFolder(), true);
    const juce::String inTheWay = LinkInTheWay(banks, presets);
    if (inTheWay.isNotEmpty())
    {
        ShowError("Error: the type of no preset was changed: " + inTheWay.toStdString() + "\n");
        Rescan();
        return false;
    }
    JucedFileManager files;
    juce::StringArray untouched;
    // Every file of a preset gets the new type: whichever of them the listing takes for the
    // preset (its extension's letters decide) holds it.
    std::vector<juce::File> toPatch;
    for (const BankAndName& preset : presets)
        if (const PresetBankFolder::Preset* listed = banks.Of(Text(preset.mBank)).Find(Text(preset.mName)))
            for (const PresetBankFolder::File& file : PickFirst(*listed))
                if (file.mRegular)
                    toPatch.push_back(file.mPath);
    for (const juce::File& file : toPatch)
    {
        if (!IsInsideUserFolder(file))
            continue;
        juce::MemoryBlock bytes;
        juce::String why;
        const bool read = JucedFileManager::ReadWholeFile(file, kMaxPresetFileSize, bytes, why);
        auto* data = static_cast<uint8_t*>(bytes.getData());
        int32_t pruiSize = 0;
        if (read && bytes.getSize() >= LoaderSaverInFile::kPresetTypeOffset + LoaderSaverInFile::kPresetTypeSize)
            std::memcpy(&pruiSize, data + 16, 4);
        // Only a file whose first block is a complete "PRUI" block is patched.
        const bool pruiFirst = read && bytes.getSize() >= 24 && std::memcmp(data, "RIFF", 4) == 0
                               && std::memcmp(data + 8, "VTQM", 4) == 0 && std::memcmp(data + 12, "PRUI", 4) == 0
                               && pruiSize >= int32_t(4 + LoaderSaverInFile::kPresetTypeSize)
                               && bytes.getSize() >= size_t(20) + size_t(pruiSize);
        if (!pruiFirst)
        {
            untouched.add(file.getFullPathName() + ": " + (read ? LoaderSaverInFile::kNotPresetFileReason : why));
            continue;
        }
        std::memset(data + LoaderSaverInFile::kPresetTypeOffset, 0, LoaderSaverInFile::kPresetTypeSize);
        std::memcpy(data + LoaderSaverInFile::kPresetTypeOffset, newType.GetBuffer(), newType.GetLength() * 2u);
        try
        {
            WriteFileInClearedFolder(files, file, bytes.getData(), bytes.getSize());
        }
        catch (...)
        {
            untouched.add(file.getFullPathName() + ": " + NotWrittenText(std::current_exception()));
        }
    }
    if (!untouched.isEmpty())
        ShowError("The type of these presets could not be changed:\n" + untouched.joinIntoString("\n").toStdString() + "\n");
    Rescan();
    return untouched.isEmpty();
}

bool JucedPresetManager::AppendTypeCodesToFileNames(const NameString& bank)
{
    if (!SYLO_ASSERT(!IsNoBankFilter(bank)) || !IsLegalName(bank))
        return false;
    if (!WaitForListOrSay("no file name was changed"))
        return false;
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mFileManager == nullptr)
        return false;
    juce::StringArray notes;
    UserBanks banks(GetUserFolder(), false);
    // Each type's presets of the bank with the code their names would end with.
    std::vector<std::pair<juce::String, std::vector<BankAndName>>> byCode;
    for (const TypeCode& code : kTypeCodes)
    {
        const juce::String suffix = "_" + juce::String(juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(code.mCode)));
        byCode.emplace_back(suffix, std::vector<BankAndName>());
        CollectPresets(&mPresetListCacheHolder, bank, NameString(code.mType), byCode.back().second, false);
        const juce::String inTheWay =
            LinkInTheWay(banks, byCode.back().second, [&suffix](const juce::String& stem) { return stem + suffix; });
        if (inTheWay.isNotEmpty())
        {
            ShowError("Error: no file name was changed: " + inTheWay.toStdString() + "\n");
            Rescan();
            return false;
        }
    }
    for (const auto& [suffix, presets] : byCode)
    {
        for (const BankAndName& preset : presets)
        {
            PresetBankFolder& folder = banks.Of(Text(preset.mBank));
            const juce::String stem = Text(preset.mName);
            const PresetBankFolder::Preset* listed = folder.Find(stem);
            if (listed == nullptr || stem.endsWith(suffix))
                continue;
            const juce::File source = listed->GetPick().mPath;
            const juce::String extension = source.getFileExtension();
            juce::File target = JucedFileManager::JoinPath(source.getParentDirectory(), stem + suffix + extension);
            if (!IsInsideUserFolder(source) || !IsInsideUserFolder(target))
                continue;
            // Counted as the files count names, in UTF-16 units. (The new name is longer than the
            // old one by its code, so the two never name one file, whatever the letter case.)
            if (Utf16Length(stem + suffix) > JucedPresetListCache::kMaxNameLength)
            {
                notes.add(source.getFullPathName() + ": the name with its code is too long");
                continue;
            }
            const Move move = MovePresetFiles(folder, stem, stem + suffix, notes);
            if (move != Move::kTaken)
                continue;
            // The name belongs to another preset: both stay, the renamed one takes a free name.
            Move freeMove = Move::kTaken;
            for (int n = 2; n < 100 && freeMove == Move::kTaken; ++n)
            {
                const juce::String free = stem + suffix + " " + juce::String(n);
                // Counted as the files count names, in UTF-16 units.
                if (Utf16Length(free) > JucedPresetListCache::kMaxNameLength)
                    break;
                target = JucedFileManager::JoinPath(source.getParentDirectory(), free + extension);
                freeMove = MovePresetFiles(folder, stem, free, notes);
            }
            // A move that failed has said why.
            if (freeMove != Move::kFailed)
                notes.add(source.getFullPathName()
                          + (freeMove == Move::kMoved ? " -> " + target.getFileName() + " (the name was taken)"
                                                      : juce::String(": the name with its code is taken")));
        }
    }
    if (!notes.isEmpty())
        ShowError("Type codes:\n" + notes.joinIntoString("\n").toStdString() + "\n");
    Rescan();
    return true;
}

JucedPresetManager::Move JucedPresetManager::MovePresetFiles(PresetBankFolder& folder, const juce::String& name,
                                                             const juce::String& newName, juce::StringArray& notes)
{
    const PresetBankFolder::Preset* preset = folder.Find(name);
    if (preset == nullptr)
        return Move::kFailed;
    // A file of the new name in any letter case would be that preset, or its files would become
    // this one's.
    if (folder.Find(newName) != nullptr)
        return Move::kTaken;
    const int extensionLength = juce::String(kPresetExtension).length();
    // All the files of the preset go: one left behind would be the preset of the old name again.
    // The preset's own file first: when it cannot go, nothing does.
    bool first = true;
    for (const PresetBankFolder::File& file : PickFirst(*preset))
    {
        const juce::String extension = file.mPath.getFileName().getLastCharacters(extensionLength);
        const juce::File target = JucedFileManager::JoinPath(file.mPath.getParentDirectory(), newName + extension);
        if (!IsInsideUserFolder(target))
            return Move::kFailed;
        bool taken = false;
        // A file whose new path could not be held would never be listed again.
        const bool fits = JucedFileManager::FitsPath(target);
        const bool moved = fits && JucedFileManager::MoveFile(file.mPath, target, taken);
        const juce::String why = !fits ? juce::String(EFileException::kPathTooLongText)
                                 : taken ? juce::String("its name is taken")
                                         : juce::String(SystemText(errno));
        if (moved)
        {
            folder.Remove(file.mPath);
            folder.Add(target, file.mRegular);
        }
        else if (first && taken)
            return Move::kTaken;
        else if (first)
        {
            notes.add(file.mPath.getFullPathName() + ": it could not be renamed to " + target.getFileName() + " ("
                      + why + ")");
            return Move::kFailed;
        }
        else
            notes.add(file.mPath.getFullPathName() + ": it names the same preset and could not follow it to "
                      + target.getFileName() + " (" + why + ")");
        first = false;
    }
    return Move::kMoved;
}

bool JucedPresetManager::DoExportPresets(const NameString& bankFilter, const NameString& typeFilter,
                                         const NameString& name)
{
    // An export works on the listed presets: not on a list about to be replaced.
    if (!WaitForListOrSay("nothing was exported"))
        return false;
    std::vector<PresetArchive::EntryToWrite> entries;
    juce::int64 totalBytes = 0;
    juce::StringArray unreadable;
    // What the filters named besides the user presets: for the words when nothing is exported.
    bool userBankMatched = false;
    bool factoryPresetMatched = false;
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        if (mPresetListCacheHolder == nullptr)
            return false;
        const juce::File user = GetUserFolder();
        UserBanks banks(user, false);
        for (const BankInfo* bank : mPresetListCacheHolder->WaitForBanks())
        {
            if (!(IsNoBankFilter(bankFilter) || bank->GetName() == bankFilter))
                continue;
            userBankMatched = userBankMatched || !bank->IsFactory();
            for (const PresetInfo* preset : bank->GetPresets())
            {
                if (!(IsNoTypeFilter(typeFilter) || preset->GetType().GetName() == typeFilter))
                    continue;
                if (!name.IsEmpty() && !(preset->GetName() == name))
                    continue;
                if (bank->IsFactory())
                {
                    factoryPresetMatched = true;
                    continue;
                }
                PresetBankFolder& folder = banks.Of(Text(bank->GetName()));
                juce::File file;
                const juce::String inTheWay = folder.LinkInTheWay(Text(preset->GetName()), file);
                const juce::String shown = JucedFileManager::Printable(file.getFullPathName());
                // No link of the library is followed, not even to read it.
                if (inTheWay.isNotEmpty())
                {
                    unreadable.add(shown + ": it " + inTheWay);
                    continue;
                }
                // Gone since it was listed. In a bank that can no longer be read it may be there
                // still: the read below says why it is left out.
                if (folder.Find(Text(preset->GetName())) == nullptr && !folder.IsUnreadable())
                    continue;
                // Only files of the library go into an archive.
                if (!JucedFileManager::LiesInside(file, user))
                {
                    unreadable.add(file.getFullPathName());
                    continue;
                }
                PresetArchive::EntryToWrite entry;
                entry.mName = Text(bank->GetName()) + "/" + Text(preset->GetName()) + kPresetExtension;
                // Only a regular file is read (anything else could block the read), and no more of
                // it than an entry may hold. The archive holds only what its import takes.
                juce::String bankPart, filePart, why;
                if (JucedFileManager::ReadWholeFile(file, PresetArchive::kMaxEntryBytes, entry.mData, why,
                                                    &entry.mTime)
                    && SplitEntryName(entry.mName, bankPart, filePart, why))
                    PresetFileLayout::IsWholePreset(entry.mData, why);
                if (why.isNotEmpty())
                {
                    unreadable.add(shown + ": " + why);
                    continue;
                }
                totalBytes += juce::int64(entry.mData.getSize());
                entries.push_back(std::move(entry));
            }
        }
        // What the listing left out of the exported banks is not in the archive either.
        auto* cache = dynamic_cast<JucedPresetListCache*>(mPresetListCacheHolder);
        if (cache != nullptr && IsNoTypeFilter(typeFilter) && name.IsEmpty())
            for (const JucedPresetListCache::LeftOut& file : cache->GetLeftOut())
                if (!file.mFactory && (IsNoBankFilter(bankFilter) || file.mBank == Text(bankFilter)))
                    unreadable.add(file.mWhat);
    }
    if (entries.empty() && unreadable.isEmpty())
    {
        std::string text = kNoUserPresetText;
        if (!IsNoBankFilter(bankFilter) && !userBankMatched && !factoryPresetMatched)
            text = "There is no user bank named \"" + JucedFileManager::Printable(Text(bankFilter)).toStdString() + "\".";
        else if (factoryPresetMatched)
            text = kFactoryPresetsText;
        if (mDialogs != nullptr)
            mDialogs->ShowMessage("Warning", text);
        else
            ShowError(text);
        return false;
    }
    // An archive that its import would refuse is never written: the limits are the import's own.
    juce::String excess;
    if (!PresetArchive::WithinLimits(juce::int64(entries.size()), totalBytes, excess))
    {
        ShowError("Error: nothing was exported: the archive would hold " + excess.toStdString()
                  + "; export fewer banks, or fewer types, at a time\n");
        return false;
    }
    if (!unreadable.isEmpty())
    {
        ShowError(std::string(kNotExportedText) + "\n" + unreadable.joinIntoString("\n").toStdString() + "\n");
        if (entries.empty())
            return false;
    }
    std::string chosen;
    if (mDialogs == nullptr || !mDialogs->ChooseExportFile(chosen))
        return false;
    // The archive goes exactly where the user chose, its name taken as it is.
    juce::File archive = JucedFileManager::PathFromText(juce::String::fromUTF8(chosen.c_str()));
    if (!archive.hasFileExtension(".qrmx"))
        archive = JucedFileManager::PathFromText(archive.getFullPathName() + ".qrmx");
    juce::MemoryOutputStream zip;
    if (!PresetArchive::Write(zip, entries))
        throw ECantSaveData(ECantSaveData::kShortWrite);
    WriteFileSafely(archive, zip.getData(), zip.getDataSize());
    return true;
}

namespace
{
// The archive's path of a preset, "<bank>/<name>.qrmp" with names a bank and a preset may have,
// split into its two names; false, with the reason, for any other path (folders, "..", absolute
// paths, other files, names too long or not valid).
bool SplitEntryName(const juce::String& entryName, juce::String& bank, juce::String& file, juce::String& why)
{
    bank = entryName.upToFirstOccurrenceOf("/", false, false);
    file = entryName.fromFirstOccurrenceOf("/", false, false);
    const juce::String stem = file.dropLastCharacters(juce::String(PresetManager::kPresetExtension).length());
    if (!entryName.containsChar('/') || file.containsChar('/')
        || !file.endsWithIgnoreCase(PresetManager::kPresetExtension))
    {
        why = "it is not a preset of a bank";
        return false;
    }
    why = JucedPresetListCache::NameFault(bank, "bank");
    if (why.isEmpty())
        why = JucedPresetListCache::NameFault(stem, "preset");
    return why.isEmpty();
}

// The list of refused entries for a message: every name with its reason, the first 20 of them.
juce::String DescribeRefused(const juce::StringArray& refused)
{
    constexpr int kShown = 20;
    juce::StringArray shown;
    for (int i = 0; i < refused.size() && i < kShown; ++i)
        shown.add(refused[i]);
    if (refused.size() > kShown)
        shown.add("... and " + juce::String(refused.size() - kShown) + " more");
    return shown.joinIntoString("\n");
}
} // namespace

// An import as its thread runs it. It has what it needs from the start (the archive's path, the
// "User" folder, a file manager of its own and a use of the compression streams' factory), asks
// the overwrite question through the GUI thread and waits for the answer, and reports through the
// record's own lock, so that an import left behind by the shutdown touches nothing of the manager.
class JucedPresetManager::ImportRun final : public IPresetWorkerThreadClient
{
public:
    ImportRun(const juce::File& archive, const juce::File& user, IUIThreadMessenger* messenger,
              std::shared_ptr<IPresetDialogs> answers)
        : mArchiveFile(archive), mUser(user), mMessenger(messenger), mAnswers(std::move(answers)),
          mTally(std::make_shared<ImportTally>()), mBanks(user, true)
    {
    }

    void DoJob(int32_t) override;

    const juce::File& GetArchiveFile() const { return mArchiveFile; }
    // Who answers the overwrite questions instead of the dialogs (null: the dialogs).
    IPresetDialogs* GetAnswers() const { return mAnswers.get(); }
    const std::shared_ptr<ImportTally>& GetTally() const { return mTally; }

    // GUI thread: the question waiting for an answer (empty when none), and its answer.
    std::string TakeQuestion()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return std::exchange(mQuestion, std::string());
    }
    void Answer(int answer)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mAnswer = answer;
        mChanged.notify_all();
    }
    // No entry starts any more, a question waiting is answered "Keep local", and the import
    // posts nothing (its manager may be gone when it ends); what it has to say stays with it.
    void Abandon()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mCancelled = true;
        mAbandoned = true;
        mChanged.notify_all();
    }
    // What the import has to say when it ends (empty when nothing went wrong).
    std::string TakeReport()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return std::move(mReport);
    }
    // The entries looked at so far, and the archive's entries.
    std::pair<size_t, size_t> GetProgress()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return {mEntriesDone, mEntryCount};
    }

private:
    // The worker's side of the overwrite question: asks through the GUI thread and waits.
    int Ask(const std::string& text)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        if (mCancelled)
            return IPresetDialogs::kKeepLocal;
        mQuestion = text;
        mAnswer = kNoAnswer;
        mMessenger->PostUiMessage(IUIThreadMessenger::kPresetImportQuestion, 0, 0, nullptr);
        mChanged.wait(lock, [this] { return mAnswer != kNoAnswer || mCancelled; });
        mQuestion.clear();
        return mAnswer != kNoAnswer ? mAnswer : int(IPresetDialogs::kKeepLocal);
    }
    // Whether a factory bank of the library has the name: a user bank of it would never be listed.
    // Looked up once for each bank.
    bool IsFactoryBankName(const juce::String& bank)
    {
        auto at = mFactoryBankNames.find(bank);
        if (at == mFactoryBankNames.end())
            at = mFactoryBankNames.emplace(bank, JucedPresetListCache::HasFactoryBank(mUser.getParentDirectory(), bank))
                     .first;
        return at->second;
    }
    bool IsCancelled()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCancelled;
    }
    void Finish(std::string report)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mReport = std::move(report);
        if (!mAbandoned)
            mMessenger->PostUiMessage(IUIThreadMessenger::kPresetImportDone, 0, 0, nullptr);
    }

    static constexpr int kNoAnswer = -100;

    // The use of the factory goes last, after everything that may read through it.
    GzipStreamFactory::Use mFactoryUse;
    const juce::File mArchiveFile;
    const juce::File mUser;
    IUIThreadMessenger* const mMessenger;
    const std::shared_ptr<IPresetDialogs> mAnswers;
    const std::shared_ptr<ImportTally> mTally;
    std::unordered_map<juce::String, bool> mFactoryBankNames;
    JucedFileManager mFiles;
    // The bank folders the entries go to, each listed once.
    UserBanks mBanks;
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::string mQuestion;
    int mAnswer = kNoAnswer;
    bool mCancelled = false;
    bool mAbandoned = false;
    std::string mReport;
    size_t mEntriesDone = 0;
    size_t mEntryCount = 0;
};

bool JucedPresetManager::DoImportPresets()
{
    std::string chosen;
    if (mDialogs == nullptr || !mDialogs->ChooseImportFile(chosen))
        return false;
    return StartImport(chosen, nullptr) != nullptr;
}

std::shared_ptr<const JucedPresetManager::ImportTally> JucedPresetManager::ImportArchive(
    const std::string& archive, std::shared_ptr<IPresetDialogs> answers)
{
    return StartImport(archive, std::move(answers));
}

std::shared_ptr<const JucedPresetManager::ImportTally> JucedPresetManager::StartImport(
    const std::string& archive, std::shared_ptr<IPresetDialogs> answers)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    const juce::File archiveFile = JucedFileManager::PathFromText(juce::String::fromUTF8(archive.c_str()));
    const std::string notImported = "The archive " + archiveFile.getFullPathName().toStdString() + " was not imported: ";
    if (mImportRun != nullptr || mFileManager == nullptr)
    {
        ShowError(notImported + "another import is still running.\n");
        return nullptr;
    }
    // The entries are read, checked and written off the GUI thread: an archive of thousands of
    // presets takes seconds. Never on the GUI thread itself: its overwrite questions wait for an
    // answer that only that thread can give.
    auto run = std::make_shared<ImportRun>(archiveFile, GetUserFolder(), mUiThreadMessenger, std::move(answers));
    mImporting.store(true);
    auto thread = std::make_unique<JucedPresetWorkerThread>(run, 0, false);
    if (!thread->HasStarted())
    {
        mImporting.store(false);
        ShowError(notImported + kNoImportThreadText + " (" + thread->GetStartFailure() + ").\n");
        return nullptr;
    }
    mImportRun = run;
    mImportThread = std::move(thread);
    mUiThreadMessenger->PostUiMessage(IUIThreadMessenger::kUpdatePresetDisplay, 0, 0, nullptr);
    return run->GetTally();
}

void JucedPresetManager::OnImportQuestion()
{
    std::shared_ptr<ImportRun> run;
    IPresetDialogs* dialogs = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        run = mImportRun;
        dialogs = mDialogs;
    }
    if (run == nullptr)
        return;
    const std::string question = run->TakeQuestion();
    if (question.empty())
        return;
    // Asked without the manager's lock: the dialog runs until the user answers.
    if (run->GetAnswers() != nullptr)
        dialogs = run->GetAnswers();
    run->Answer(dialogs != nullptr ? dialogs->AskOverwrite(question) : int(IPresetDialogs::kKeepLocal));
}

void JucedPresetManager::OnImportDone()
{
    std::unique_lock<std::recursive_mutex> lock(mMutex);
    std::shared_ptr<ImportRun> run = std::move(mImportRun);
    std::unique_ptr<PresetWorkerThread> thread = std::move(mImportThread);
    if (run == nullptr)
        return;
    // The import has posted its end: its thread is ending and touches nothing any more. Nothing
    // waits for it under the lock.
    lock.unlock();
    if (thread != nullptr && !thread->WaitUntilDone(kWorkerExitWaitMs))
    {
        run->Abandon();
        thread->Abandon();
    }
    thread.reset();
    lock.lock();
    const std::string report = run->TakeReport();
    if (!report.empty())
        ShowError(report);
    // The preset that was current stays current when it is still there.
    if (mPendingPresetName.IsEmpty())
        KeepCurrentPresetAfterRescan();
    Rescan();
    // Cleared after the rescan has started: whoever waits for the import then waits for the list.
    mImporting.store(false);
}

void JucedPresetManager::StopImport()
{
    std::shared_ptr<ImportRun> run;
    std::unique_ptr<PresetWorkerThread> thread;
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        run = std::move(mImportRun);
        thread = std::move(mImportThread);
    }
    if (run == nullptr)
        return;
    // The entry in hand is finished (a file is never left half written), no other one starts.
    run->Abandon();
    const bool ended = thread == nullptr || thread->WaitUntilDone(kWorkerExitWaitMs);
    // A read that the file system does not answer: the import goes on alone with what it owns.
    if (!ended)
        thread->Abandon();
    thread.reset();
    mImporting.store(false);
    const std::pair<size_t, size_t> progress = run->GetProgress();
    std::string text = run->TakeReport();
    if (progress.first < progress.second || !ended)
        text += "The import of " + run->GetArchiveFile().getFullPathName().toStdString()
                + " was stopped when the plug-in closed, after " + std::to_string(progress.first) + " of its "
                + std::to_string(progress.second) + " entries.\n";
    if (!text.empty())
        ShowError(text);
}

void JucedPresetManager::Shutdown()
{
    StopImport();
    PresetManager::Shutdown();
}

void JucedPresetManager::ImportRun::DoJob(int32_t)
{
    const juce::File& archiveFile = mArchiveFile;
    // Only a regular file is opened: opening anything else could block.
    int error = 0;
    std::string systemText;
    const int fd = JucedFileManager::OpenRegularFile(archiveFile.getFullPathName().toStdString(), error, systemText);
    std::unique_ptr<juce::InputStream> in = fd >= 0 ? MakeDescriptorInputStream(fd) : nullptr;
    PresetArchive::Reader archive;
    juce::String why = "it could not be opened ("
                       + juce::String(systemText.empty() ? SystemText(error) : systemText) + ")";
    if (in == nullptr || !archive.Open(*in, why))
    {
        Finish("The archive " + archiveFile.getFullPathName().toStdString() + " was not imported: " + why.toStdString()
               + ".\n");
        return;
    }
    const juce::File user = mUser;
    juce::StringArray refused;
    bool overwriteAll = false;
    bool keepAll = false;
    const auto& entries = archive.GetEntries();
    // An archive that is empty, or whose directory says so whatever it holds, brings nothing.
    if (entries.empty())
    {
        Finish("The archive " + archiveFile.getFullPathName().toStdString() + " was not imported: "
               + kNoPresetsInArchiveText + ".\n");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEntryCount = entries.size();
    }
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (IsCancelled())
            break;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mEntriesDone = i;
        }
        mTally->mEntriesStarted.store(i + 1);
        const PresetArchive::Reader::Entry& entry = entries[i];
        // Names are shown and printed with their control characters escaped: a terminal would
        // obey them.
        const juce::String entryName = JucedFileManager::Printable(entry.mName);
        std::printf("%s\n", entryName.toRawUTF8());
        // Only "<bank>/<name>.qrmp" with legal names lands, and only inside "User".
        juce::String bankPart, filePart, nameFault;
        const bool shapeOk = SplitEntryName(entry.mName, bankPart, filePart, nameFault);
        if (!shapeOk)
        {
            refused.add(entryName + ": " + nameFault);
            continue;
        }
        // An entry that the archive keeps as a link is no preset file.
        if (((entry.mExternalAttributes >> 28) & 0xF) == 0xA)
        {
            refused.add(entryName + ": " + JucedFileManager::kLinkText);
            continue;
        }
        const juce::File bankFolder = JucedFileManager::JoinPath(user, bankPart);
        if (bankFolder.getParentDirectory() != user)
        {
            refused.add(entryName + ": it is not a preset of a bank");
            continue;
        }
        if (IsFactoryBankName(bankPart))
        {
            refused.add(entryName + ": " + JucedPresetListCache::kFactoryBankNameText);
            continue;
        }
        // Within a bank a preset is its name, whatever the case of its file's extension: the
        // entry goes to the local file of that name, if there is one.
        const juce::String presetName = filePart.dropLastCharacters(juce::String(kPresetExtension).length());
        PresetBankFolder& bankListing = mBanks.Of(bankPart);
        juce::File target;
        // A link of the library in its place or on its way is left as it is.
        const juce::String inTheWay = bankListing.LinkInTheWay(presetName, target);
        if (inTheWay.isNotEmpty())
        {
            refused.add(entryName + ": its place " + inTheWay);
            continue;
        }
        if (!JucedFileManager::LiesInside(target, user))
        {
            refused.add(entryName + ": its place lies outside the \"User\" folder");
            continue;
        }
        if (!JucedFileManager::FitsPath(target))
        {
            refused.add(entryName + ": " + EFileException::kPathTooLongText);
            continue;
        }
        const PresetBankFolder::Preset* local = bankListing.Find(presetName);
        const juce::String notAPresetFile = entryName + ": something that is not a preset file has its place";
        if (local != nullptr && !local->GetPick().mRegular)
        {
            refused.add(notAPresetFile);
            continue;
        }
        // Every check comes before the question: a local preset is only ever replaced by an entry
        // that is whole and reads as a preset.
        juce::MemoryBlock data;
        juce::String damage;
        if (!archive.ReadEntry(i, data, damage))
        {
            refused.add(entryName + ": " + damage);
            continue;
        }
        if (!PresetFileLayout::IsWholePreset(data, damage))
        {
            refused.add(entryName + ": " + damage);
            continue;
        }
        // Writes the entry in its place, replacing what has the name or only where nothing has it.
        enum class Landed
        {
            kWritten,
            kTaken,  // without replace: something has the name
            kFailed, // said in refused
        };
        const auto land = [&](bool replace) {
            try
            {
                if (!WriteFileInClearedFolder(mFiles, target, data.getData(), data.getSize(), replace))
                    return Landed::kTaken;
                bankListing.Add(target, true);
                mTally->mImported.fetch_add(1);
                return Landed::kWritten;
            }
            catch (...)
            {
                refused.add(entryName + ": " + NotWrittenText(std::current_exception()));
                return Landed::kFailed;
            }
        };
        // The listing is as old as the import: a file of the name that the user saved since is not
        // in it. The new file takes the name only while nothing has it, and a file found there
        // goes the way of a listed local preset: it is never replaced without a word.
        if (local == nullptr)
        {
            if (land(false) != Landed::kTaken)
                continue;
            struct stat info;
            const bool found = ::lstat(target.getFullPathName().toRawUTF8(), &info) == 0;
            // Gone again since: the question is asked all the same, about the file it met.
            bankListing.Add(target, !found || S_ISREG(info.st_mode));
            local = bankListing.Find(presetName);
            if (local == nullptr || !local->GetPick().mRegular)
            {
                refused.add(notAPresetFile);
                continue;
            }
        }
        if (keepAll)
            continue;
        if (!overwriteAll)
        {
            const juce::String text = "The local preset \"" + presetName + "\" in bank \"" + bankPart
                                      + "\" will be overwritten by the one you are importing. "
                                        "What would you like to do?";
            const int answer = Ask(text.toStdString());
            if (IsCancelled())
                break;
            if (answer == IPresetDialogs::kKeepLocal)
                continue;
            if (answer == IPresetDialogs::kKeepAll)
            {
                keepAll = true;
                continue;
            }
            if (answer == IPresetDialogs::kOverwriteAll)
                overwriteAll = true;
        }
        land(true);
    }
    std::fflush(stdout);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mCancelled)
            mEntriesDone = entries.size();
    }
    std::string report;
    if (!refused.isEmpty())
        report = "These entries of the archive were not imported:\n" + DescribeRefused(refused).toStdString() + "\n";
    Finish(std::move(report));
}
} // namespace Sylo
