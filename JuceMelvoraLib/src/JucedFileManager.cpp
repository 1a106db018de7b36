#include "JuceMelvoraLib/src/JucedFileManager.h"

#include "JuceMelvoraLib/src/JucedFileStream.h"
#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Preset/FileExceptions.h"
#include "WrapperLib/src/Preset/LoaderSaverInFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Steinberg::IBStream;

namespace Sylo
{
namespace
{
std::string ToNative(const PathString& path)
{
    return ToJuceString(path).toStdString();
}

using Files = JucedFileManager;

bool IsOneStep(const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && !name.containsChar('/');
}

// Why a file is not one to read: a folder as before ("Is a directory"), a named pipe, a device or
// a socket as "Not a regular file"; 0 for a regular file.
int NotRegularFileError(const struct stat& info, std::string& text)
{
    if (S_ISDIR(info.st_mode))
        return EISDIR;
    if (S_ISREG(info.st_mode))
        return 0;
    text = JucedFileManager::kNotRegularFileText;
    return EINVAL;
}

// Removes what cut-off saves of our own files left where a new save goes: the new files of preset
// files in a folder of the library, those of the preferences in the product folder. Nothing is
// removed anywhere else: an export goes wherever the user chose, among other programs' files.
void RemoveOwnLeftovers(const PathString& path)
{
    const juce::File target = Files::PathFromText(ToJuceString(path));
    const juce::File folder = target.getParentDirectory();
    const std::string native = folder.getFullPathName().toStdString();
    if (Files::LiesInside(folder, Files::GetSpecialFolder(kPresetLibraryFolder)))
        JucedFileOutputStream::RemoveStaleSaveFiles(native);
    else if (target == Files::JoinPath(Files::GetSpecialFolder(kProductFolder), Files::kPreferencesFileName))
        JucedFileOutputStream::RemoveStaleSaveFilesOf(native, Files::kPreferencesFileName);
}

// The old file goes when the new one takes its name; only a folder in the way is an error.
void RefuseFolderInTheWay(const PathString& path)
{
    struct stat info;
    if (::lstat(ToNative(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        throw ECantDeleteFile(path, EISDIR);
}

// A descriptor that closes itself.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : mFd(fd) {}
    ~Descriptor()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return mFd; }

private:
    int mFd;
};

// The entries of an open folder with their lstat modes (no "." or ".."), read to the end before
// anything is done with them. error, when given, gets the first error number of the reading (an
// entry gone since it was read is no error): a folder without the search permission can be opened
// but neither read nor looked into.
std::vector<std::pair<std::string, mode_t>> EntriesOf(int folder, int* error = nullptr)
{
    std::vector<std::pair<std::string, mode_t>> entries;
    const auto note = [error](int number) {
        if (error != nullptr && *error == 0)
            *error = number != 0 ? number : EIO;
    };
    // A descriptor of its own: a duplicate would share the position of the folder's reading.
    const int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = own >= 0 ? ::fdopendir(own) : nullptr;
    if (dir == nullptr)
    {
        note(errno);
        if (own >= 0)
            ::close(own);
        return entries;
    }
    for (;;)
    {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr)
        {
            if (errno != 0)
                note(errno);
            break;
        }
        const std::string name = entry->d_name;
        struct stat info;
        if (name == "." || name == "..")
            continue;
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
            entries.emplace_back(name, info.st_mode);
        else if (errno != ENOENT)
            note(errno);
    }
    ::closedir(dir);
    return entries;
}

// The first link found below an open folder (whose path is path), or empty.
std::string FindLinkBelow(int folder, const std::string& path)
{
    for (const auto& [name, mode] : EntriesOf(folder))
    {
        if (S_ISLNK(mode))
            return path + "/" + name;
        if (!S_ISDIR(mode))
            continue;
        const Descriptor inner(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (inner.Get() < 0)
            continue;
        const std::string found = FindLinkBelow(inner.Get(), path + "/" + name);
        if (!found.empty())
            return found;
    }
    return {};
}

// A folder to be emptied or deleted (path, open as folder) that holds a link is left as it is: its
// deletion would take the link, which was not ours to remove, and what it holds stays.
void RefuseLinkBelow(int folder, const std::string& native, const PathString& path)
{
    const std::string found = FindLinkBelow(folder, native);
    if (!found.empty())
    {
        const juce::String printable = JucedFileManager::Printable(juce::String::fromUTF8(found.c_str()));
        throw ECantDeleteFile(path, ELOOP, "it holds the link " + printable.toStdString());
    }
}

// What a deletion that the system refused stopped at: the path and the error number.
struct DeleteFailure
{
    std::string mPath;
    int mError = 0;

    bool Note(const std::string& path)
    {
        if (mError == 0)
        {
            mError = errno != 0 ? errno : EIO;
            mPath = path;
        }
        return false;
    }
    // The refusal in words, for the caller. The path may be of a file the user made below a bank,
    // whatever its name holds: it is shown printable.
    [[noreturn]] void Throw() const
    {
        throw ECantDeleteFile(JucedFileManager::Printable(juce::String::fromUTF8(mPath.c_str())).toStdString(), mError,
                              SystemText(mError));
    }
};

// Whether a removal that returned done left the entry gone: done, or it was gone already (another
// program, or a rescan removing the empty folders it finds, took it first).
bool Gone(bool done)
{
    return done || errno == ENOENT;
}

std::atomic<JucedFileManager::DeleteWatch> sDeleteWatch{nullptr};

// Deletes every file below an open folder (whose path is path; folders stay), never following a
// link; stops at the first failure.
bool DeleteFilesBelow(int folder, const std::string& path, DeleteFailure& failure)
{
    for (const auto& [name, mode] : EntriesOf(folder))
    {
        const std::string inner = path + "/" + name;
        if (S_ISDIR(mode))
        {
            const Descriptor below(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (below.Get() < 0 && !Gone(false))
                return failure.Note(inner);
            if (below.Get() >= 0 && !DeleteFilesBelow(below.Get(), inner, failure))
                return false;
        }
        else if (!Gone(::unlinkat(folder, name.c_str(), 0) == 0))
            return failure.Note(inner);
    }
    return true;
}

// Deletes an entry of an open folder (its path is path) with everything below it, never following
// a link; what it cannot delete stays, the first of it noted.
bool DeleteTree(int parent, const std::string& name, const std::string& path, DeleteFailure& failure)
{
    struct stat info;
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return Gone(false) || failure.Note(path);
    if (!S_ISDIR(info.st_mode))
        return Gone(::unlinkat(parent, name.c_str(), 0) == 0) || failure.Note(path);
    bool ok = true;
    {
        const Descriptor folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.Get() < 0)
            return Gone(false) || failure.Note(path);
        for (const auto& entry : EntriesOf(folder.Get()))
            ok = DeleteTree(folder.Get(), entry.first, path + "/" + entry.first, failure) && ok;
    }
    // A folder that still holds what could not be deleted says nothing more of its own.
    return Gone(::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0) ? ok : ok ? failure.Note(path) : false;
}

// The steps of a path below the library folder, "." and empty steps dropped and ".." taken as text
// (a link is never climbed out of); false for a path that does not lie below it.
bool StepsBelowLibrary(const std::string& path, std::string& library, std::vector<std::string>& steps)
{
    library = Files::GetSpecialFolder(kPresetLibraryFolder).getFullPathName().toStdString();
    const std::string prefix = library == "/" ? library : library + "/";
    if (library.empty() || library[0] != '/' || path.compare(0, prefix.size(), prefix) != 0)
        return false;
    steps.clear();
    for (size_t at = prefix.size(); at <= path.size();)
    {
        size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        const std::string step = path.substr(at, end - at);
        if (step == "..")
        {
            if (steps.empty())
                return false;
            steps.pop_back();
        }
        else if (!step.empty() && step != ".")
            steps.push_back(step);
        at = end + 1;
    }
    return !steps.empty();
}

// The rule holds for these steps below the library: all but reading below "Factory".
bool KeepsLinksOf(const std::vector<std::string>& steps, Files::LinkUse use)
{
    return use == Files::LinkUse::kWrite || steps.front() != "Factory";
}

// Opens the library folder (following links: it may be one) and then the first count steps below
// it without following any; make: the missing ones are made.
int OpenSteps(const std::string& library, const std::vector<std::string>& steps, size_t count, bool make,
              int& error, std::string& link)
{
    int fd = ::open(library.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && make)
    {
        std::string failed;
        if (!Files::MakeFolders(library, error, failed))
            return -1;
        fd = ::open(library.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0)
    {
        error = errno;
        return -1;
    }
    std::string at = library;
    for (size_t i = 0; i < count; ++i)
    {
        const char* step = steps[i].c_str();
        at += "/" + steps[i];
        int next = ::openat(fd, step, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && make && (::mkdirat(fd, step, 0777) == 0 || errno == EEXIST))
            next = ::openat(fd, step, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
        {
            error = errno;
            struct stat info;
            if (::fstatat(fd, step, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
            {
                error = ELOOP;
                link = at;
            }
            ::close(fd);
            return -1;
        }
        ::close(fd);
        fd = next;
    }
    return fd;
}

// Opens a folder as the system follows links; make: it is made with its parents first.
int OpenFolderFollowing(const std::string& folder, bool make, int& error)
{
    std::string failed;
    if (make && !Files::MakeFolders(folder, error, failed))
        return -1;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        error = errno;
    return fd;
}


// What something that is not a regular file is, in words.
juce::String KindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISDIR(mode))
        return "a folder";
    return "not a regular file";
}
} // namespace

juce::File JucedFileManager::GetSpecialFolder(int32_t kind)
{
    using juce::File;
    switch (kind)
    {
    case kUserDocumentsFolder: return File::getSpecialLocation(File::userDocumentsDirectory);
    case kUserDesktopFolder: return File::getSpecialLocation(File::userDesktopDirectory);
    case kUserApplicationDataFolder: return File::getSpecialLocation(File::userApplicationDataDirectory);
    case kCommonApplicationDataFolder: return File::getSpecialLocation(File::commonApplicationDataDirectory);
    case kTemporaryFolder: return File::getSpecialLocation(File::tempDirectory);
    case kPluginFile:
    case kPluginFile2:
    case kPluginFile3: return File::getSpecialLocation(File::currentExecutableFile);
    case kHostProgramFile: return File::getSpecialLocation(File::hostApplicationPath);
    case kProgramFilesFolder: return File::getSpecialLocation(File::globalApplicationsDirectory);
    case kUserMusicFolder: return File::getSpecialLocation(File::userMusicDirectory);
    case kUserMoviesFolder: return File::getSpecialLocation(File::userMoviesDirectory);
    case kMakerFolder: return JoinPath(GetDataHome(), kMakerFolderName);
    case kProductFolder: return JoinPath(GetSpecialFolder(kMakerFolder), kProductFolderName);
    case kPresetLibraryFolder:
        return JoinPath(GetSpecialFolder(kProductFolder), kPresetLibraryFolderName);
    default: return File::getSpecialLocation(File::userHomeDirectory);
    }
}

juce::File JucedFileManager::GetDataHome()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return juce::File(juce::String::fromUTF8(xdg));
    return JoinPath(JoinPath(juce::File::getSpecialLocation(juce::File::userHomeDirectory), ".local"), "share");
}

bool JucedFileManager::FolderEntry::IsFolder() const
{
    return S_ISDIR(mode_t(mMode));
}

std::vector<JucedFileManager::FolderEntry> JucedFileManager::ListFolder(const juce::File& folder,
                                                                        juce::StringArray* unnamed, juce::String* link,
                                                                        int* error)
{
    std::vector<FolderEntry> result;
    const std::string native = folder.getFullPathName().toStdString();
    int openError = 0;
    std::string met;
    const Descriptor fd(OpenFolder(native, LinkUse::kRead, false, openError, met));
    if (link != nullptr)
        *link = juce::String::fromUTF8(met.c_str());
    if (error != nullptr)
        *error = openError;
    if (fd.Get() < 0)
        return result;
    for (const auto& [name, mode] : EntriesOf(fd.Get(), error))
    {
        const std::string full = native + "/" + name;
        if (!juce::CharPointer_UTF8::isValidString(name.c_str(), int(name.size())))
        {
            if (unnamed != nullptr)
                unnamed->add(PrintableBytes(full));
            continue;
        }
        result.push_back({juce::File(juce::String::fromUTF8(full.c_str())), juce::String::fromUTF8(name.c_str()),
                          uint32_t(mode)});
    }
    std::sort(result.begin(), result.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return ListedBefore(a.mName, b.mName); });
    return result;
}

juce::Array<juce::File> JucedFileManager::ListFolderSorted(const juce::File& folder, bool files, bool folders,
                                                           juce::StringArray* unnamed)
{
    juce::Array<juce::File> result;
    for (const FolderEntry& entry : ListFolder(folder, unnamed))
        if (entry.IsFolder() ? folders : files)
            result.add(entry.mFile);
    return result;
}

juce::File JucedFileManager::JoinPath(const juce::File& folder, const juce::String& name)
{
    const juce::String base = folder.getFullPathName();
    if (!base.startsWithChar('/') || !IsOneStep(name))
        return {};
    // A File made from an absolute path expands nothing.
    return juce::File(base == "/" ? "/" + name : base + "/" + name);
}

juce::File JucedFileManager::PathFromText(const juce::String& path)
{
    if (path.isEmpty())
        return {};
    if (path.startsWithChar('/'))
        return juce::File(path);
    return juce::File(juce::File::getCurrentWorkingDirectory().getFullPathName() + "/" + path);
}

bool JucedFileManager::LiesInside(const juce::File& path, const juce::File& folder)
{
    const juce::String inner = path.getFullPathName();
    const juce::String outer = folder.getFullPathName();
    const juce::String prefix = outer == "/" ? outer : outer + "/";
    if (!outer.startsWithChar('/') || !inner.startsWith(prefix) || inner.length() == prefix.length())
        return false;
    juce::StringArray steps;
    steps.addTokens(inner.substring(prefix.length()), "/", {});
    for (const juce::String& step : steps)
        if (!IsOneStep(step))
            return false;
    return true;
}

juce::String JucedFileManager::Printable(const juce::String& text)
{
    juce::String out;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const juce::juce_wchar c = p.getAndAdvance();
        if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            out += "\\x" + juce::String::toHexString(int(c)).toUpperCase().paddedLeft('0', 2);
        else if (c == '\\')
            out += "\\\\";
        else
            out += juce::String::charToString(c);
    }
    return out;
}

juce::String JucedFileManager::PrintableBytes(const std::string& bytes)
{
    std::string out;
    for (const char c : bytes)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || byte == '\\')
        {
            static const char* const kDigits = "0123456789ABCDEF";
            out += byte == '\\' ? std::string("\\\\") : std::string("\\x") + kDigits[byte >> 4] + kDigits[byte & 15];
        }
        else
            out += c;
    }
    return juce::String(out);
}

bool JucedFileManager::IsRegularFile(const juce::File& file)
{
    struct stat info;
    return ::stat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG(info.st_mode);
}

int JucedFileManager::OpenRegularFile(const std::string& path, int& error, std::string& text)
{
    error = 0;
    text.clear();
    // Only a regular file is read: a named pipe or a device would block the open or the reads for
    // ever. It is looked at before it is opened (opening some devices does something), opened
    // without waiting, and looked at again through the descriptor, in case something else took
    // its name in between. Inside the library no link is followed on the way (below "Factory" a
    // read may follow them).
    std::string name, link;
    bool keeps = false;
    const Descriptor folder(OpenFolderOf(path, LinkUse::kRead, false, name, keeps, error, link));
    if (folder.Get() < 0)
    {
        if (!link.empty())
            text = LinkWords(path, link);
        return -1;
    }
    const int noFollow = keeps ? AT_SYMLINK_NOFOLLOW : 0;
    struct stat info;
    if (::fstatat(folder.Get(), name.c_str(), &info, noFollow) != 0)
    {
        error = errno;
        return -1;
    }
    if (keeps && S_ISLNK(info.st_mode))
    {
        error = ELOOP;
        text = kLinkText;
        return -1;
    }
    if ((error = NotRegularFileError(info, text)) != 0)
        return -1;
    const int fd = ::openat(folder.Get(), name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (keeps ? O_NOFOLLOW : 0));
    if (fd < 0)
    {
        error = errno;
        if (keeps && error == ELOOP)
            text = kLinkText;
        return -1;
    }
    if (::fstat(fd, &info) != 0)
        error = errno;
    else
        error = NotRegularFileError(info, text);
    if (error != 0)
    {
        ::close(fd);
        return -1;
    }
    // Reads of a regular file wait for the disk as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool JucedFileManager::ReadWholeFile(const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes,
                                     juce::String& why, juce::Time* modified)
{
    bytes.reset();
    int error = 0;
    std::string text;
    const int fd = OpenRegularFile(file.getFullPathName().toStdString(), error, text);
    if (fd < 0)
    {
        // A link in the way says so itself ("it is a link", "it is reached through ...").
        if (error == ELOOP && !text.empty())
            why = juce::String::fromUTF8(text.c_str());
        else
            why = "it could not be read (" + juce::String(text.empty() ? SystemText(error) : text) + ")";
        return false;
    }
    struct stat info;
    if (modified != nullptr && ::fstat(fd, &info) == 0)
        *modified = juce::Time(juce::int64(info.st_mtim.tv_sec) * 1000 + juce::int64(info.st_mtim.tv_nsec) / 1000000);
    const std::unique_ptr<juce::InputStream> in = MakeDescriptorInputStream(fd);
    if (in->getTotalLength() > maxBytes)
    {
        why = LoaderSaverInFile::kTooLargeReason;
        return false;
    }
    in->readIntoMemoryBlock(bytes, static_cast<ssize_t>(maxBytes) + 1);
    if (juce::int64(bytes.getSize()) > maxBytes)
    {
        why = LoaderSaverInFile::kTooLargeReason;
        return false;
    }
    return true;
}

bool JucedFileManager::KeepsLinks(const std::string& path, LinkUse use)
{
    std::string library;
    std::vector<std::string> steps;
    return StepsBelowLibrary(path, library, steps) && KeepsLinksOf(steps, use);
}

std::string JucedFileManager::LinkWords(const std::string& path, const std::string& link)
{
    return "it " + LinkPredicate(juce::String::fromUTF8(path.c_str()), juce::String::fromUTF8(link.c_str())).toStdString();
}

juce::String JucedFileManager::LinkPredicate(const juce::String& path, const juce::String& link)
{
    if (link == path)
        return "is a link";
    return "is reached through the link " + Printable(link);
}

int JucedFileManager::OpenFolder(const std::string& folder, LinkUse use, bool make, int& error, std::string& link)
{
    error = 0;
    link.clear();
    std::string library;
    std::vector<std::string> steps;
    if (!StepsBelowLibrary(folder, library, steps) || !KeepsLinksOf(steps, use))
        return OpenFolderFollowing(folder, make, error);
    return OpenSteps(library, steps, steps.size(), make, error, link);
}

int JucedFileManager::OpenFolderOf(const std::string& path, LinkUse use, bool make, std::string& name, bool& keeps,
                                   int& error, std::string& link)
{
    error = 0;
    link.clear();
    std::string library;
    std::vector<std::string> steps;
    keeps = StepsBelowLibrary(path, library, steps) && KeepsLinksOf(steps, use);
    if (keeps)
    {
        name = steps.back();
        return OpenSteps(library, steps, steps.size() - 1, make, error, link);
    }
    std::string whole = path;
    while (whole.size() > 1 && whole.back() == '/')
        whole.pop_back();
    const size_t slash = whole.find_last_of('/');
    name = whole == "/" ? "." : slash == std::string::npos ? whole : whole.substr(slash + 1);
    return OpenFolderFollowing(slash == std::string::npos ? "." : slash == 0 ? "/" : whole.substr(0, slash), make,
                               error);
}

bool JucedFileManager::MakeFolders(const std::string& folder, int& error, std::string& failed)
{
    struct stat info;
    if (::stat(folder.c_str(), &info) == 0)
    {
        if (S_ISDIR(info.st_mode))
            return true;
        error = ENOTDIR;
        failed = folder;
        return false;
    }
    const size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0)
        if (!MakeFolders(folder.substr(0, slash), error, failed))
            return false;
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
    {
        error = errno;
        failed = folder;
        return false;
    }
    return true;
}

bool JucedFileManager::RemoveEmptyFolder(const juce::File& folder)
{
    std::string name, link;
    bool keeps = false;
    int error = 0;
    const Descriptor parent(
        OpenFolderOf(folder.getFullPathName().toStdString(), LinkUse::kWrite, false, name, keeps, error, link));
    // Removing a folder never follows a link, here or anywhere.
    return parent.Get() >= 0 && ::unlinkat(parent.Get(), name.c_str(), AT_REMOVEDIR) == 0;
}

bool JucedFileManager::MoveFile(const juce::File& source, const juce::File& target, bool& taken)
{
    taken = false;
    std::string fromName, toName, link;
    bool keeps = false;
    int error = 0;
    const Descriptor from(OpenFolderOf(source.getFullPathName().toStdString(), LinkUse::kWrite, false, fromName,
                                       keeps, error, link));
    // A move within one folder (a new name) opens it once.
    const bool oneFolder = source.getParentDirectory() == target.getParentDirectory();
    int toError = 0;
    const Descriptor other(oneFolder ? -1
                                     : OpenFolderOf(target.getFullPathName().toStdString(), LinkUse::kWrite, false,
                                                    toName, keeps, toError, link));
    if (oneFolder)
        toName = target.getFileName().toStdString();
    const Descriptor& to = oneFolder ? from : other;
    // Why the first folder that could not be opened could not be.
    if (from.Get() < 0 || to.Get() < 0)
    {
        const int why = from.Get() < 0 ? error : toError;
        errno = why != 0 ? why : ENOENT;
        return false;
    }
    return MoveWithoutReplacing(from.Get(), fromName, to.Get(), toName, taken);
}

bool JucedFileManager::MoveWithoutReplacing(int fromFolder, const std::string& fromName, int toFolder,
                                            const std::string& toName, bool& taken)
{
    taken = false;
    // A second name first, then the old one goes: no file is ever replaced (a link is moved as
    // itself, never followed).
    if (::linkat(fromFolder, fromName.c_str(), toFolder, toName.c_str(), 0) == 0)
        return ::unlinkat(fromFolder, fromName.c_str(), 0) == 0;
    if (errno == EEXIST)
    {
        taken = true;
        return false;
    }
    // A file system without hard links: check, then rename.
    struct stat info;
    if (::fstatat(toFolder, toName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
    {
        taken = true;
        errno = EEXIST;
        return false;
    }
    return ::renameat(fromFolder, fromName.c_str(), toFolder, toName.c_str()) == 0;
}

juce::String JucedFileManager::NotRegularReason(const juce::File& file, uint32_t mode, bool followsLinks)
{
    const mode_t kind = mode_t(mode);
    if (S_ISREG(kind))
        return {};
    if (!S_ISLNK(kind))
        return "it is " + KindOf(kind);
    if (!followsLinks)
        return kLinkText;
    struct stat info;
    if (::stat(file.getFullPathName().toRawUTF8(), &info) != 0)
        return "it is a link that leads nowhere";
    return S_ISREG(info.st_mode) ? juce::String() : "it is a link to " + KindOf(info.st_mode);
}

IBStream* JucedFileManager::OpenInputStream(const PathString& path)
{
    if (path.IsEmpty())
        throw ECantOpenFile(path, ENOENT);
    int error = 0;
    std::string text;
    const int fd = OpenRegularFile(ToNative(path), error, text);
    if (fd < 0)
        throw text.empty() ? ECantOpenFile(path, error) : ECantOpenFile(path, error, text);
    return new JucedFileInputStream(fd);
}

IBStream* JucedFileManager::OpenOutputStream(const PathString& path, bool deleteExisting)
{
    if (path.IsEmpty())
        throw ECantOpenFile(path, ENOENT);
    if (deleteExisting)
        RefuseFolderInTheWay(path);
    RemoveOwnLeftovers(path);
    return new JucedFileOutputStream(path);
}

IBStream* JucedFileManager::OpenOutputStreamInClearedFolder(const PathString& path, bool replace)
{
    // Without replace whatever has the name stays as it is, and the commit says so.
    if (replace)
        RefuseFolderInTheWay(path);
    return new JucedFileOutputStream(path, replace);
}

void JucedFileManager::CloseInputStream(IBStream* stream)
{
    auto* input = dynamic_cast<JucedFileInputStream*>(stream);
    if (!SYLO_ASSERT(input != 0))
        return;
    input->release();
}

void JucedFileManager::CloseOutputStream(IBStream* stream)
{
    auto* output = dynamic_cast<JucedFileOutputStream*>(stream);
    if (!SYLO_ASSERT(output != 0))
        return;
    const bool shortWrite = output->HasFailed();
    int32_t error = 0;
    const bool stored = output->Commit(error);
    const PathString path = output->GetPath();
    output->release();
    if (!stored)
        throw ECantSaveData(shortWrite ? ECantSaveData::kShortWrite : ECantSaveData::kNotStored, path, error);
}

void JucedFileManager::AbandonOutputStream(IBStream* stream)
{
    auto* output = dynamic_cast<JucedFileOutputStream*>(stream);
    if (!SYLO_ASSERT(output != 0))
        return;
    output->release();
}

bool JucedFileManager::CreateFolder(const PathString& path, bool& existed)
{
    existed = false;
    const juce::File folder = PathFromText(ToJuceString(path));
    if (folder.isDirectory())
    {
        existed = true;
        return false;
    }
    if (path.IsEmpty())
        return false;
    return folder.createDirectory().wasOk() && folder.isDirectory();
}

JucedFileManager::DeleteWatch JucedFileManager::SetDeleteWatch(DeleteWatch watch)
{
    return sDeleteWatch.exchange(watch);
}

bool JucedFileManager::DeletePath(const PathString& path, bool recursive)
{
    if (path.IsEmpty())
        return false;
    const std::string native = ToNative(path);
    if (const DeleteWatch watch = sDeleteWatch.load())
        watch(native);
    std::string name, link;
    bool keeps = false;
    int error = 0;
    const Descriptor parent(OpenFolderOf(native, LinkUse::kWrite, false, name, keeps, error, link));
    if (parent.Get() < 0 && !link.empty())
        throw ECantDeleteFile(path, ELOOP, LinkWords(native, link));
    struct stat info;
    const int seen = parent.Get() < 0 ? error
                     : ::fstatat(parent.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? 0
                                                                                               : errno;
    // Missing is "nothing there"; any other failure to look is the system's refusal, said as such.
    if (parent.Get() < 0 || seen != 0)
    {
        if (seen != 0 && seen != ENOENT)
            throw ECantDeleteFile(path, seen);
        return false;
    }
    // Inside the library a link is left as it is, and so is a folder that holds one.
    if (keeps && S_ISLNK(info.st_mode))
        throw ECantDeleteFile(path, ELOOP, kLinkText);
    // Nothing of the kind asked for is there: false. What the system refuses is said (thrown).
    if (!recursive)
    {
        if (S_ISDIR(info.st_mode))
            return false;
        if (!Gone(::unlinkat(parent.Get(), name.c_str(), 0) == 0))
            throw ECantDeleteFile(path, errno);
        return true;
    }
    if (!S_ISDIR(info.st_mode))
        return false;
    if (keeps)
    {
        const Descriptor folder(::openat(parent.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.Get() >= 0)
            RefuseLinkBelow(folder.Get(), native, path);
    }
    DeleteFailure failure;
    if (!DeleteTree(parent.Get(), name, native, failure))
        failure.Throw();
    return true;
}

bool JucedFileManager::DeleteFilesInFolder(const PathString& folder)
{
    if (folder.IsEmpty())
        return false;
    const std::string native = ToNative(folder);
    int error = 0;
    std::string link;
    const Descriptor fd(OpenFolder(native, LinkUse::kWrite, false, error, link));
    if (fd.Get() < 0 && !link.empty())
        throw ECantDeleteFile(folder, ELOOP, LinkWords(native, link));
    if (fd.Get() < 0 && error != ENOENT)
        throw ECantDeleteFile(folder, error);
    if (fd.Get() < 0)
        return false;
    if (KeepsLinks(native, LinkUse::kWrite))
        RefuseLinkBelow(fd.Get(), native, folder);
    DeleteFailure failure;
    if (!DeleteFilesBelow(fd.Get(), native, failure))
        failure.Throw();
    return true;
}

void JucedFileManager::GetPathSeparator(UnicodeString<2>& separator)
{
    separator.Set(u"/", 1);
}

juce::File JucedFileManager::GetLastStateFile(bool controller)
{
    return JoinPath(GetSpecialFolder(kProductFolder), juce::String(kLastStateFileStem) + (controller ? "c" : "p"));
}

void JucedFileManager::GetLastStatePaths(PathString& controllerPath, PathString& processorPath)
{
    controllerPath = PathOf(GetLastStateFile(true));
    processorPath = PathOf(GetLastStateFile(false));
}

void JucedFileManager::GetPreferencesFilePath(PathString& path)
{
    path = PathOf(JoinPath(GetSpecialFolder(kProductFolder), kPreferencesFileName));
}

void JucedFileManager::GetSpecialFolderPath(int32_t kind, PathString& path)
{
    path = PathOf(GetSpecialFolder(kind));
}

bool JucedFileManager::ListedBefore(const juce::String& a, const juce::String& b)
{
    const int order = a.compareIgnoreCase(b);
    return order != 0 ? order < 0 : a.compare(b) < 0;
}

bool JucedFileManager::FitsPath(const juce::String& path)
{
    return Utf16Length(path) <= PathString::kCapacity;
}

PathString JucedFileManager::PathOf(const juce::String& path)
{
    if (!FitsPath(path))
        throw ECantOpenFile(path.toStdString(), ENAMETOOLONG, EFileException::kPathTooLongText);
    PathString out;
    SetFromJuceString(out, path);
    return out;
}

bool JucedFileManager::FileExists(const PathString& path)
{
    return !path.IsEmpty() && PathFromText(ToJuceString(path)).existsAsFile();
}

bool JucedFileManager::FolderExists(const PathString& path)
{
    return !path.IsEmpty() && PathFromText(ToJuceString(path)).isDirectory();
}
} // namespace Sylo
