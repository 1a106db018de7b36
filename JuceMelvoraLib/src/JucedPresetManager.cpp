#include "JuceMelvoraLib/src/JucedPresetManager.h"

#include "JuceMelvoraLib/src/JucedFileManager.h"
#include "JuceMelvoraLib/src/JucedFileStream.h"
#include "JuceMelvoraLib/src/JucedPresetListCache.h"
#include "JuceMelvoraLib/src/PresetArchive.h"
#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Preset/FileExceptions.h"

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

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

JucedPresetWorkerThread::JucedPresetWorkerThread(IPresetWorkerThreadClient* client, int32_t kind)
    : juce::Thread("Preset Worker Thread"), mClient(client), mKind(kind)
{
    startThread();
}

JucedPresetWorkerThread::~JucedPresetWorkerThread()
{
    WaitUntilDone(-1);
}

void JucedPresetWorkerThread::run()
{
    Run();
}

void JucedPresetWorkerThread::Run()
{
    mClient->DoJob(mKind);
}

bool JucedPresetWorkerThread::WaitUntilDone(int timeoutMs)
{
    return waitForThreadToExit(timeoutMs);
}

void JucedPresetWorkerThread::Abandon()
{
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
    mPresetListCacheHolder = nullptr;
    DestroyPresetListCache(std::move(mPresetListCache));
}

std::unique_ptr<IPresetListCache> JucedPresetManager::CreatePresetListCache()
{
    PathString library;
    GetPresetLibraryPath(library);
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

std::unique_ptr<PresetWorkerThread> JucedPresetManager::CreateWorkerThread(IPresetWorkerThreadClient* client,
                                                                           int32_t kind)
{
    return std::make_unique<JucedPresetWorkerThread>(client, kind);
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

bool IsSymlink(const juce::File& file)
{
    struct stat info;
    return ::lstat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool IsRegularFile(const juce::File& file)
{
    struct stat info;
    return ::stat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG(info.st_mode);
}

bool SameFile(const juce::File& a, const juce::File& b)
{
    struct stat x, y;
    return ::stat(a.getFullPathName().toRawUTF8(), &x) == 0 && ::stat(b.getFullPathName().toRawUTF8(), &y) == 0
           && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// Moves a file without ever replacing another: false when the target name is taken.
bool MoveWithoutReplacing(const juce::File& source, const juce::File& target, bool& targetTaken)
{
    targetTaken = false;
    const std::string from = source.getFullPathName().toStdString();
    const std::string to = target.getFullPathName().toStdString();
    if (::link(from.c_str(), to.c_str()) == 0)
        return ::unlink(from.c_str()) == 0;
    if (errno == EEXIST)
    {
        targetTaken = true;
        return false;
    }
    // A file system without hard links: check, then rename.
    struct stat info;
    if (::lstat(to.c_str(), &info) == 0)
    {
        targetTaken = true;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// The checks an import makes of an entry (below), which an export makes of what it writes.
bool SplitEntryName(const juce::String& entryName, juce::String& bank, juce::String& file, juce::String& why);
bool ReadsAsPreset(const juce::MemoryBlock& data);
} // namespace

juce::File JucedPresetManager::GetUserFolder()
{
    PathString library;
    GetPresetLibraryPath(library);
    return JucedFileManager::JoinPath(JucedFileManager::PathFromText(Text(library)), "User");
}

juce::File JucedPresetManager::GetUserBankFolder(const NameString& bank)
{
    return JucedFileManager::JoinPath(GetUserFolder(), Text(bank));
}

juce::File JucedPresetManager::GetUserPresetFile(const NameString& bank, const NameString& name)
{
    const juce::File folder = GetUserBankFolder(bank);
    const juce::String wanted = Text(name) + kPresetExtension;
    // The file as the list cache saw it (its extension may be in capitals).
    juce::Array<juce::File> sameName;
    for (const juce::File& file : JucedFileManager::ListFolderSorted(folder, true, false))
        if (file.getFileName().equalsIgnoreCase(wanted)
            && file.getFileName().dropLastCharacters(juce::String(kPresetExtension).length()) == Text(name))
            sameName.add(file);
    return sameName.isEmpty() ? JucedFileManager::JoinPath(folder, wanted)
                              : JucedPresetListCache::PickPresetFile(sameName, kPresetExtension);
}

bool JucedPresetManager::IsInsideUserFolder(const juce::File& path)
{
    if (JucedFileManager::LiesInside(path, GetUserFolder()))
        return true;
    ShowError("Error: " + path.getFullPathName().toStdString()
              + " lies outside the \"User\" folder of the preset library; it was left as it is\n");
    return false;
}

void JucedPresetManager::WriteFileSafely(const juce::File& file, const void* data, size_t size)
{
    Steinberg::IBStream* stream = mFileManager->OpenOutputStream(FromJuceString<1024>(file.getFullPathName()), true);
    Steinberg::int32 written = 0;
    stream->write(const_cast<void*>(data), Steinberg::int32(size), &written);
    mFileManager->CloseOutputStream(stream);
}

bool JucedPresetManager::DeletePresets(const NameString& bank, const NameString& type, const NameString& name)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mFileManager == nullptr)
        return false;
    const bool anyBank = IsNoBankFilter(bank);
    const bool anyType = IsNoTypeFilter(type);
    bool result = false;
    // Names become paths: nothing acts on "User" itself or on the library root.
    if ((!anyBank && !IsLegalName(bank)) || (!name.IsEmpty() && !IsLegalName(name)))
    {
        ShowError("Error: the name of a bank or a preset is not valid\n");
    }
    else if (anyBank && anyType && name.IsEmpty())
    {
        const juce::File user = GetUserFolder();
        result = !user.isDirectory() || mFileManager->DeleteFilesInFolder(FromJuceString<1024>(user.getFullPathName()));
    }
    else if (!anyBank && anyType && name.IsEmpty())
    {
        const juce::File folder = GetUserBankFolder(bank);
        result = IsInsideUserFolder(folder)
                 && mFileManager->DeletePath(FromJuceString<1024>(folder.getFullPathName()), true);
    }
    else if (!anyBank && !name.IsEmpty())
    {
        const juce::File file = GetUserPresetFile(bank, name);
        result = IsInsideUserFolder(file)
                 && mFileManager->DeletePath(FromJuceString<1024>(file.getFullPathName()), false);
    }
    else if (!anyType && name.IsEmpty())
    {
        std::vector<BankAndName> presets;
        CollectPresets(&mPresetListCacheHolder, bank, type, presets, true);
        result = true;
        for (const BankAndName& preset : presets)
            if (const juce::File file = GetUserPresetFile(preset.mBank, preset.mName);
                !IsInsideUserFolder(file)
                || !mFileManager->DeletePath(FromJuceString<1024>(file.getFullPathName()), false))
            {
                result = false;
                break;
            }
    }
    Rescan();
    return result;
}

bool JucedPresetManager::RenameType(const NameString& bank, const NameString& oldType, const NameString& newType)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (!SYLO_ASSERT(!IsNoTypeFilter(oldType) && !IsNoTypeFilter(newType)))
        return false;
    // The type field holds 31 units and the zero after them.
    if (newType.GetLength() > 31 || mFileManager == nullptr)
        return false;
    std::printf("\nold:%s\nnew:%s", Text(oldType).toRawUTF8(), Text(newType).toRawUTF8());
    std::fflush(stdout);
    std::vector<BankAndName> presets;
    CollectPresets(&mPresetListCacheHolder, bank, oldType, presets, true);
    juce::StringArray untouched;
    for (const BankAndName& preset : presets)
    {
        const juce::File file = GetUserPresetFile(preset.mBank, preset.mName);
        if (!file.existsAsFile() || !IsInsideUserFolder(file))
            continue;
        juce::MemoryBlock bytes;
        const bool read = file.getSize() <= kMaxPresetFileSize && file.loadFileAsData(bytes);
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
            untouched.add(file.getFullPathName());
            continue;
        }
        std::memset(data + LoaderSaverInFile::kPresetTypeOffset, 0, LoaderSaverInFile::kPresetTypeSize);
        std::memcpy(data + LoaderSaverInFile::kPresetTypeOffset, newType.GetBuffer(), newType.GetLength() * 2u);
        try
        {
            WriteFileSafely(file, bytes.getData(), bytes.getSize());
        }
        catch (const std::exception&)
        {
            untouched.add(file.getFullPathName());
        }
    }
    if (!untouched.isEmpty())
        ShowError("The type of these presets could not be changed:\n" + untouched.joinIntoString("\n").toStdString() + "\n");
    Rescan();
    return untouched.isEmpty();
}

bool JucedPresetManager::AppendTypeCodesToFileNames(const NameString& bank)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (!SYLO_ASSERT(!IsNoBankFilter(bank)) || !IsLegalName(bank) || mFileManager == nullptr)
        return false;
    juce::StringArray notes;
    for (const TypeCode& code : kTypeCodes)
    {
        const juce::String suffix = "_" + juce::String(juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(code.mCode)));
        std::vector<BankAndName> presets;
        CollectPresets(&mPresetListCacheHolder, bank, NameString(code.mType), presets, false);
        for (const BankAndName& preset : presets)
        {
            const juce::File source = GetUserPresetFile(preset.mBank, preset.mName);
            const juce::String stem = Text(preset.mName);
            if (!source.existsAsFile() || stem.endsWith(suffix))
                continue;
            const juce::String extension = source.getFileExtension();
            juce::File target = JucedFileManager::JoinPath(source.getParentDirectory(), stem + suffix + extension);
            if (!IsInsideUserFolder(source) || !IsInsideUserFolder(target))
                continue;
            if (FromJuceString<128>(stem + suffix).GetLength() > 31 || (stem + suffix).length() > 31)
            {
                notes.add(source.getFullPathName() + ": the name with its code is too long");
                continue;
            }
            if (SameFile(source, target))
            {
                source.moveFileTo(target); // only the letter case differs
                continue;
            }
            bool taken = false;
            if (MoveWithoutReplacing(source, target, taken) || !taken)
                continue;
            // The name belongs to another preset: both stay, the renamed one takes a free name.
            bool moved = false;
            for (int n = 2; n < 100 && !moved; ++n)
            {
                const juce::String free = stem + suffix + " " + juce::String(n);
                if (free.length() > 31)
                    break;
                target = JucedFileManager::JoinPath(source.getParentDirectory(), free + extension);
                moved = IsInsideUserFolder(target) && MoveWithoutReplacing(source, target, taken);
            }
            notes.add(source.getFullPathName() + (moved ? " -> " + target.getFileName() + " (the name was taken)"
                                                        : ": the name with its code is taken"));
        }
    }
    if (!notes.isEmpty())
        ShowError("Type codes:\n" + notes.joinIntoString("\n").toStdString() + "\n");
    Rescan();
    return true;
}

bool JucedPresetManager::DoExportPresets(const NameString& bankFilter, const NameString& typeFilter,
                                         const NameString& name)
{
    std::vector<PresetArchive::EntryToWrite> entries;
    juce::StringArray unreadable;
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        if (mPresetListCacheHolder == nullptr)
            return false;
        for (const BankInfo* bank : mPresetListCacheHolder->WaitForBanks())
        {
            if (bank->IsFactory() || !(IsNoBankFilter(bankFilter) || bank->GetName() == bankFilter))
                continue;
            for (const PresetInfo* preset : bank->GetPresets())
            {
                if (!(IsNoTypeFilter(typeFilter) || preset->GetType().GetName() == typeFilter))
                    continue;
                if (!name.IsEmpty() && !(preset->GetName() == name))
                    continue;
                const juce::File file = GetUserPresetFile(bank->GetName(), preset->GetName());
                if (!file.existsAsFile())
                    continue;
                // Only files of the library go into an archive.
                if (!JucedFileManager::LiesInside(file, GetUserFolder()))
                {
                    unreadable.add(file.getFullPathName());
                    continue;
                }
                PresetArchive::EntryToWrite entry;
                entry.mName = Text(bank->GetName()) + "/" + Text(preset->GetName()) + kPresetExtension;
                entry.mTime = file.getLastModificationTime();
                const juce::String shown = JucedFileManager::Printable(file.getFullPathName());
                // Only a regular file is read (anything else could block the read), and no more of
                // it than a preset file may hold.
                std::unique_ptr<juce::FileInputStream> in;
                if (IsRegularFile(file))
                    in = std::make_unique<juce::FileInputStream>(file);
                if (in == nullptr || !in->openedOk())
                {
                    unreadable.add(shown + ": it could not be read");
                    continue;
                }
                in->readIntoMemoryBlock(entry.mData, static_cast<ssize_t>(kMaxPresetFileSize) + 1);
                // The archive holds only what its import takes.
                juce::String bankPart, filePart, why;
                if (juce::int64(entry.mData.getSize()) > kMaxPresetFileSize)
                    why = LoaderSaverInFile::kTooLargeReason;
                else if (SplitEntryName(entry.mName, bankPart, filePart, why) && !ReadsAsPreset(entry.mData))
                    why = LoaderSaverInFile::kNotPresetFileReason;
                if (why.isNotEmpty())
                {
                    unreadable.add(shown + ": " + why);
                    continue;
                }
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
        if (mDialogs != nullptr)
            mDialogs->ShowMessage("Warning", "It is impossible to export factory presets.");
        else
            ShowError("It is impossible to export factory presets.");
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
    // Lengths first: a name longer than a name can be is not converted at all.
    if (bank.length() > 31 || stem.length() > 31)
    {
        why = "the name of its bank or preset is longer than 31 characters";
        return false;
    }
    if (!IsLegalName(FromJuceString<128>(bank)) || !IsLegalName(FromJuceString<128>(stem)))
    {
        why = "the name of its bank or preset is not valid";
        return false;
    }
    return true;
}

bool ReadsAsPreset(const juce::MemoryBlock& data)
{
    JucedInputStream* stream = new JucedInputStream(new juce::MemoryInputStream(data, false), true);
    const bool preset = LoaderSaverInFile::ReadsAsPresetFile(stream);
    stream->release();
    return preset;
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

void JucedPresetManager::DoImportPresets()
{
    std::string chosen;
    if (mDialogs == nullptr || !mDialogs->ChooseImportFile(chosen))
        return;
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    const juce::File archiveFile = JucedFileManager::PathFromText(juce::String::fromUTF8(chosen.c_str()));
    // Only a regular file is opened: opening anything else could block.
    std::unique_ptr<juce::FileInputStream> in;
    if (IsRegularFile(archiveFile))
        in = std::make_unique<juce::FileInputStream>(archiveFile);
    PresetArchive::Reader archive;
    juce::String why = "it could not be opened";
    if (in == nullptr || !in->openedOk() || !archive.Open(*in, why))
    {
        ShowError("The archive " + archiveFile.getFullPathName().toStdString() + " was not imported: " + why.toStdString()
                  + ".\n");
        Rescan();
        return;
    }
    const juce::File user = GetUserFolder();
    juce::StringArray refused;
    bool overwriteAll = false;
    bool keepAll = false;
    const auto& entries = archive.GetEntries();
    for (size_t i = 0; i < entries.size(); ++i)
    {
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
        const juce::File bankFolder = JucedFileManager::JoinPath(user, bankPart);
        const bool symbolicLink = ((entry.mExternalAttributes >> 28) & 0xF) == 0xA;
        if (symbolicLink || IsSymlink(bankFolder) || IsSymlink(user) || bankFolder.getParentDirectory() != user)
        {
            refused.add(entryName + ": it is not a preset of a bank");
            continue;
        }
        // Within a bank a preset is its name, whatever the case of its file's extension: the
        // entry goes to the local file of that name, if there is one.
        const juce::String presetName = filePart.dropLastCharacters(juce::String(kPresetExtension).length());
        const juce::File target = GetUserPresetFile(FromJuceString<128>(bankPart), FromJuceString<128>(presetName));
        if (!JucedFileManager::LiesInside(target, user))
        {
            refused.add(entryName + ": its place lies outside the \"User\" folder");
            continue;
        }
        if (IsSymlink(target) || (target.exists() && !IsRegularFile(target)))
        {
            refused.add(entryName + ": something that is not a preset file has its place");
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
        if (!ReadsAsPreset(data))
        {
            refused.add(entryName + ": " + LoaderSaverInFile::kNotPresetFileReason);
            continue;
        }
        if (target.existsAsFile())
        {
            if (keepAll)
                continue;
            if (!overwriteAll)
            {
                const juce::String text = "The local preset \"" + presetName + "\" in bank \"" + bankPart
                                          + "\" will be overwritten by the one you are importing. What would you like to do?";
                const int answer = mDialogs->AskOverwrite(text.toStdString());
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
        }
        try
        {
            WriteFileSafely(target, data.getData(), data.getSize());
        }
        catch (const ECantSaveData& e)
        {
            refused.add(entryName + ": it could not be written (" + juce::String(e.GetSystemText()) + ")");
        }
        catch (const EFileException& e)
        {
            refused.add(entryName + ": it could not be written (" + juce::String(e.GetSystemText()) + ")");
        }
        catch (const std::exception&)
        {
            refused.add(entryName + ": it could not be written");
        }
    }
    std::fflush(stdout);
    if (!refused.isEmpty())
        ShowError("These entries of the archive were not imported:\n" + DescribeRefused(refused).toStdString() + "\n");
    Rescan();
}
} // namespace Sylo
