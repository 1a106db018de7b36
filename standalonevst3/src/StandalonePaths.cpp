#include "standalonevst3/src/StandalonePaths.h"

#include "JuceMelvoraLib/src/JucedFileManager.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Sylo
{
namespace
{
constexpr const char* kProductName = JucedFileManager::kProductFolderName;

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    return home != nullptr ? home : "";
}

} // namespace

// The plug-in's own folders, as its file manager finds them, whatever the length of their paths.
std::string StandalonePaths::ProductDataFolder()
{
    return JucedFileManager::GetSpecialFolder(kProductFolder).getFullPathName().toStdString();
}

StandalonePaths::LastStatePaths StandalonePaths::GetLastStatePaths()
{
    return {JucedFileManager::GetLastStateFile(true).getFullPathName().toStdString(),
            JucedFileManager::GetLastStateFile(false).getFullPathName().toStdString()};
}

std::string StandalonePaths::SettingsFilePath()
{
    return ProductDataFolder() + "/Standalone.pref";
}

std::string StandalonePaths::DefaultModulePath()
{
    return HomeFolder() + "/.vst3/" + kProductName + ".vst3";
}

std::string StandalonePaths::ResolveModuleBinary(const std::string& modulePath)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path path(modulePath);
    if (!fs::is_directory(path, error))
        return modulePath;
    // "Name.vst3/" and "Name.vst3" name the same bundle.
    if (!path.has_filename())
        path = path.parent_path();
    return (path / "Contents" / "x86_64-linux" / (path.stem().string() + ".so")).string();
}

bool StandalonePaths::ReadWholeFile(const std::string& path, std::vector<char>& outBytes)
{
    outBytes.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    char chunk[8192];
    bool ok = true;
    for (;;)
    {
        const size_t got = std::fread(chunk, 1, sizeof(chunk), file);
        outBytes.insert(outBytes.end(), chunk, chunk + got);
        if (got < sizeof(chunk))
        {
            ok = std::ferror(file) == 0;
            break;
        }
    }
    std::fclose(file);
    return ok;
}

namespace
{
std::string ErrnoText()
{
    return std::strerror(errno);
}

// The bytes into a file at the path (made anew, or only when it does not exist yet), flushed to
// disk before it is closed. False with the reason (errno is EEXIST for a name that is taken).
bool WriteFlushedFileWith(const std::string& path, const std::vector<char>& bytes, int createFlags,
                          std::string& outError)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | createFlags, 0644);
    if (fd < 0)
    {
        outError = ErrnoText();
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size())
    {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        done += static_cast<size_t>(written);
    }
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (!ok)
        outError = ErrnoText();
    if (::close(fd) != 0 && ok)
    {
        ok = false;
        outError = ErrnoText();
    }
    return ok;
}

bool WriteFlushedFile(const std::string& path, const std::vector<char>& bytes, std::string& outError)
{
    return WriteFlushedFileWith(path, bytes, O_TRUNC, outError);
}

bool Rename(const std::string& from, const std::string& to, std::string& outError)
{
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return true;
    outError = ErrnoText();
    return false;
}

bool Exists(const std::string& path)
{
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0;
}

// Renames are durable only once the folder itself is flushed.
void FlushFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

std::string FolderOf(const std::string& path)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// Earlier builds wrote every pair through this one name; any process now through its own.
constexpr const char* kSharedTemporarySuffix = ".tmp";
constexpr const char* kTemporarySuffix = ".tmp-";
constexpr const char* kCompleteSuffix = ".new";
constexpr const char* kKeptSuffix = ".unrestored-";
constexpr const char* kUnsavedSuffix = ".unsaved-";

std::string TemporaryPath(const std::string& path)
{
    return path + kTemporarySuffix + std::to_string(::getpid());
}

// "<file>.tmp-<digits>": a temporary file of ours for that file, of whichever process.
bool IsTemporaryOf(const std::string& name, const std::string& fileName)
{
    const std::string prefix = fileName + kTemporarySuffix;
    return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0
           && name.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

void RemoveTemporaryFiles(const std::string& path)
{
    ::unlink((path + kSharedTemporarySuffix).c_str());
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path file(path);
    const std::string fileName = file.filename().string();
    for (fs::directory_iterator it(file.parent_path(), error), end; !error && it != end; it.increment(error))
        if (IsTemporaryOf(it->path().filename().string(), fileName))
            ::unlink(it->path().c_str());
}

std::string TimeStamp()
{
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
    return stamp;
}
// The bytes into a new file that did not exist, flushed. False with the reason; a name that is
// taken (errno EEXIST) is left alone, a file this call made is not left half written.
bool WriteNewFlushedFile(const std::string& path, const std::vector<char>& bytes, std::string& outError)
{
    if (WriteFlushedFileWith(path, bytes, O_EXCL, outError))
        return true;
    const int error = errno;
    if (error != EEXIST)
        ::unlink(path.c_str());
    errno = error;
    return false;
}
} // namespace

void StandalonePaths::FinishInterruptedSave(const LastStatePaths& paths)
{
    const std::string processorNew = paths.mProcessor + kCompleteSuffix;
    const std::string controllerNew = paths.mController + kCompleteSuffix;
    std::string error;
    if (Exists(controllerNew))
    {
        // The pair was complete: finish putting it in place, the controller's file only once the
        // processor's is (something in the processor's place keeps both waiting).
        if (!Exists(processorNew) || Rename(processorNew, paths.mProcessor, error))
            Rename(controllerNew, paths.mController, error);
        FlushFolder(FolderOf(paths.mProcessor));
    }
    else if (Exists(processorNew))
    {
        // Half a pair: the previous pair is still whole in its place.
        ::unlink(processorNew.c_str());
    }
    RemoveTemporaryFiles(paths.mProcessor);
    RemoveTemporaryFiles(paths.mController);
}

bool StandalonePaths::WriteLastStatePair(const LastStatePaths& paths, const std::vector<char>& processor,
                                         const std::vector<char>& controller, std::string& outError)
{
    std::error_code folderError;
    const std::string folder = FolderOf(paths.mProcessor);
    std::filesystem::create_directories(folder, folderError);
    FinishInterruptedSave(paths);

    const std::string processorTemporary = TemporaryPath(paths.mProcessor);
    const std::string controllerTemporary = TemporaryPath(paths.mController);
    const std::string processorNew = paths.mProcessor + kCompleteSuffix;
    const std::string controllerNew = paths.mController + kCompleteSuffix;
    bool ok = WriteFlushedFile(processorTemporary, processor, outError)
              && WriteFlushedFile(controllerTemporary, controller, outError)
              && Rename(processorTemporary, processorNew, outError);
    if (ok)
    {
        FlushFolder(folder);
        // From here the pair is complete on disk.
        ok = Rename(controllerTemporary, controllerNew, outError);
    }
    if (!ok)
    {
        ::unlink(processorTemporary.c_str());
        ::unlink(controllerTemporary.c_str());
        ::unlink(processorNew.c_str());
        return false;
    }
    FlushFolder(folder);
    // A failure here leaves the complete pair under its ".new" names: the next start puts it in
    // place, unless what blocks it (a folder where a file belongs) is still there.
    ok = Rename(processorNew, paths.mProcessor, outError) && Rename(controllerNew, paths.mController, outError);
    FlushFolder(folder);
    return ok;
}

void StandalonePaths::FlushFolderOf(const std::string& path)
{
    FlushFolder(FolderOf(path));
}

std::vector<std::string> StandalonePaths::WriteLastStateAside(const LastStatePaths& paths,
                                                              const std::vector<char>& processor,
                                                              const std::vector<char>& controller,
                                                              std::string& outError)
{
    std::error_code folderError;
    const std::string folder = FolderOf(paths.mProcessor);
    std::filesystem::create_directories(folder, folderError);
    const std::string stamp = TimeStamp();
    for (int attempt = 1; attempt < 1000; ++attempt)
    {
        const std::string suffix = kUnsavedSuffix + stamp + (attempt == 1 ? std::string() : "-" + std::to_string(attempt));
        const std::string processorPath = paths.mProcessor + suffix;
        const std::string controllerPath = paths.mController + suffix;
        if (!WriteNewFlushedFile(processorPath, processor, outError))
        {
            if (errno == EEXIST)
                continue;
            return {};
        }
        if (!WriteNewFlushedFile(controllerPath, controller, outError))
        {
            const bool taken = errno == EEXIST;
            ::unlink(processorPath.c_str());
            if (taken)
                continue;
            return {};
        }
        FlushFolder(folder);
        outError.clear();
        return {processorPath, controllerPath};
    }
    outError = "every name for the kept files is taken";
    return {};
}

std::string StandalonePaths::KeepAside(const std::string& path, std::string& outError)
{
    const std::string base = path + kKeptSuffix + TimeStamp();
    for (int attempt = 1; attempt < 1000; ++attempt)
    {
        const std::string target = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        int result = ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
        if (result != 0 && errno == EINVAL)
        {
            // A file system without the no-replace rename: look first.
            errno = EEXIST;
            result = Exists(target) ? -1 : std::rename(path.c_str(), target.c_str());
        }
        if (result == 0)
        {
            FlushFolder(FolderOf(path));
            return target;
        }
        if (errno != EEXIST)
        {
            outError = ErrnoText();
            return {};
        }
    }
    outError = "every name for the kept file is taken";
    return {};
}

StandalonePaths::LastStateFolderLock::LastStateFolderLock(const LastStatePaths& paths)
{
    std::error_code error;
    const std::string folder = FolderOf(paths.mProcessor);
    std::filesystem::create_directories(folder, error);
    mFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (mFd < 0)
        return;
    constexpr int kAttempts = 200;
    for (int attempt = 0; attempt < kAttempts && !mHeld; ++attempt)
    {
        mHeld = ::flock(mFd, LOCK_EX | LOCK_NB) == 0;
        if (!mHeld)
            ::usleep(10000);
    }
}

StandalonePaths::LastStateFolderLock::~LastStateFolderLock()
{
    if (mFd < 0)
        return;
    if (mHeld)
        ::flock(mFd, LOCK_UN);
    ::close(mFd);
}
} // namespace Sylo
