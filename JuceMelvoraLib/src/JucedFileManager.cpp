#include "JuceMelvoraLib/src/JucedFileManager.h"

#include "JuceMelvoraLib/src/JucedFileStream.h"
#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Preset/FileExceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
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

bool DeleteFilesBelow(const std::string& folder)
{
    const juce::File here = Files::PathFromText(juce::String::fromUTF8(folder.c_str()));
    juce::Array<juce::File> entries = JucedFileManager::ListFolderSorted(here, true, true);
    for (const juce::File& entry : entries)
    {
        const std::string native = entry.getFullPathName().toStdString();
        struct stat info;
        if (::lstat(native.c_str(), &info) != 0)
            return false;
        if (S_ISDIR(info.st_mode))
        {
            if (!DeleteFilesBelow(native))
                return false;
        }
        else if (::unlink(native.c_str()) != 0)
            return false;
    }
    return true;
}

bool DeleteTree(const std::string& path)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode))
        return ::unlink(path.c_str()) == 0;
    bool ok = true;
    const juce::File here = Files::PathFromText(juce::String::fromUTF8(path.c_str()));
    for (const juce::File& entry : JucedFileManager::ListFolderSorted(here, true, true))
        ok = DeleteTree(entry.getFullPathName().toStdString()) && ok;
    return ::rmdir(path.c_str()) == 0 && ok;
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
                                                                        juce::StringArray* unnamed)
{
    std::vector<FolderEntry> result;
    const std::string native = folder.getFullPathName().toStdString();
    DIR* dir = ::opendir(native.c_str());
    if (dir == nullptr)
        return result;
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string full = native + "/" + name;
        struct stat info;
        if (::lstat(full.c_str(), &info) != 0)
            continue;
        if (!juce::CharPointer_UTF8::isValidString(name.c_str(), int(name.size())))
        {
            if (unnamed != nullptr)
                unnamed->add(PrintableBytes(full));
            continue;
        }
        result.push_back({juce::File(juce::String::fromUTF8(full.c_str())), juce::String::fromUTF8(name.c_str()),
                          uint32_t(info.st_mode)});
    }
    ::closedir(dir);
    std::sort(result.begin(), result.end(), [](const FolderEntry& a, const FolderEntry& b) {
        const int order = a.mName.compareIgnoreCase(b.mName);
        return order != 0 ? order < 0 : a.mName.compare(b.mName) < 0;
    });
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
    // its name in between.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
    {
        error = errno;
        return -1;
    }
    if ((error = NotRegularFileError(info, text)) != 0)
        return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        error = errno;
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

IBStream* JucedFileManager::OpenOutputStreamInClearedFolder(const PathString& path)
{
    RefuseFolderInTheWay(path);
    return new JucedFileOutputStream(path);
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

bool JucedFileManager::DeletePath(const PathString& path, bool recursive)
{
    if (path.IsEmpty())
        return false;
    const std::string native = ToNative(path);
    struct stat info;
    if (::lstat(native.c_str(), &info) != 0)
        return false;
    if (recursive)
        return S_ISDIR(info.st_mode) && DeleteTree(native);
    return !S_ISDIR(info.st_mode) && ::unlink(native.c_str()) == 0;
}

bool JucedFileManager::DeleteFilesInFolder(const PathString& folder)
{
    if (folder.IsEmpty())
        return false;
    return DeleteFilesBelow(ToNative(folder));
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
