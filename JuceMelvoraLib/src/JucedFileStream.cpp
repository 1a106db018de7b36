#include "JuceMelvoraLib/src/JucedFileStream.h"

#include "JuceMelvoraLib/src/JucedFileManager.h"

#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Preset/FileExceptions.h"
#include "WrapperLib/src/Preset/PresetManager.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using Steinberg::IBStream;
using Steinberg::int32;
using Steinberg::int64;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;
using Steinberg::tresult;

namespace Sylo
{
juce::String ToJuceString(const BaseUnicodeString& text)
{
    using Units = juce::CharPointer_UTF16::CharType;
    const auto* begin = reinterpret_cast<const Units*>(text.GetBuffer());
    return juce::String(juce::CharPointer_UTF16(begin), juce::CharPointer_UTF16(begin + text.GetLength()));
}

int Utf16Length(const juce::String& text)
{
    return int(juce::CharPointer_UTF16::getBytesRequiredFor(text.getCharPointer()) / 2);
}

bool SetFromJuceString(BaseUnicodeString& text, const juce::String& source)
{
    const juce::CharPointer_UTF16 utf16 = source.toUTF16();
    const auto* units = reinterpret_cast<const char16_t*>(utf16.getAddress());
    size_t count = 0;
    while (units[count] != 0)
        ++count;
    if (!text.Set(units, count))
    {
        text.Clear();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
JucedInputStream::JucedInputStream(juce::InputStream* source, bool owned) : mSource(source), mOwned(owned) {}

JucedInputStream::~JucedInputStream()
{
    if (mOwned)
        delete mSource;
}

tresult PLUGIN_API JucedInputStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    int32 count = 0;
    if (mSource != nullptr && buffer != nullptr && numBytes > 0)
        count = std::max(0, mSource->read(buffer, numBytes));
    if (numBytesRead != nullptr)
        *numBytesRead = count;
    return kResultOk;
}

tresult PLUGIN_API JucedInputStream::write(void*, int32, int32* numBytesWritten)
{
    return RefuseTransfer(numBytesWritten);
}

tresult PLUGIN_API JucedInputStream::seek(int64 pos, int32 mode, int64* result)
{
    if (mSource == nullptr)
        return kResultFalse;
    int64 target = 0;
    switch (mode)
    {
    case kIBSeekSet: target = pos; break;
    case kIBSeekCur: target = mSource->getPosition() + pos; break;
    case kIBSeekEnd: target = mSource->getTotalLength() + pos; break;
    default: SYLO_ASSERT(0); return kResultFalse;
    }
    mSource->setPosition(target);
    if (result != nullptr)
        *result = target;
    return kResultOk;
}

tresult PLUGIN_API JucedInputStream::tell(int64* pos)
{
    if (pos == nullptr || mSource == nullptr)
        return kResultFalse;
    *pos = mSource->getPosition();
    return kResultOk;
}

namespace
{
// A toolkit input stream over a descriptor that the file manager opened and checked: the stream
// reads exactly the file that was checked, never a file put under its name afterwards.
class DescriptorInputStream final : public juce::InputStream
{
public:
    explicit DescriptorInputStream(int fd) : mFd(fd)
    {
        struct stat info;
        if (::fstat(mFd, &info) == 0)
            mLength = juce::int64(info.st_size);
    }
    ~DescriptorInputStream() override
    {
        if (mFd >= 0)
            ::close(mFd);
    }

    juce::int64 getTotalLength() override { return mLength; }
    bool isExhausted() override { return mPosition >= mLength; }
    juce::int64 getPosition() override { return mPosition; }

    bool setPosition(juce::int64 position) override
    {
        const off_t at = ::lseek(mFd, off_t(std::max<juce::int64>(0, position)), SEEK_SET);
        if (at < 0)
            return false;
        mPosition = juce::int64(at);
        return true;
    }

    int read(void* destination, int count) override
    {
        auto* bytes = static_cast<char*>(destination);
        int done = 0;
        while (done < count)
        {
            const ssize_t n = ::read(mFd, bytes + done, size_t(count - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += int(n);
        }
        mPosition += done;
        return done;
    }

private:
    int mFd;
    juce::int64 mLength = 0;
    juce::int64 mPosition = 0;
};
} // namespace

JucedFileInputStream::JucedFileInputStream(int fileDescriptor)
    : JucedInputStream(new DescriptorInputStream(fileDescriptor), true)
{
}

std::unique_ptr<juce::InputStream> MakeDescriptorInputStream(int fileDescriptor)
{
    return std::make_unique<DescriptorInputStream>(fileDescriptor);
}

// ---------------------------------------------------------------------------------------------
namespace
{
// The name of a new file of a save of the file named name. A name near the longest a folder takes
// (an archive's name is the user's to choose) is cut, at a character's start, so that the new
// file's name fits too.
std::string NewTempName(const std::string& name)
{
    static std::atomic<uint32_t> sCounter{0};
    const std::string mark =
        JucedFileOutputStream::kSavingMark + std::to_string(::getpid()) + "-" + std::to_string(++sCounter);
    size_t keep = std::min(name.size(), size_t(NAME_MAX) - 1 - mark.size());
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    return "." + name.substr(0, keep) + mark;
}

// The process id of a save's new file named "." + name + ".saving-<pid>-<n>", and the name of the
// file it was saving; 0 for any other name.
pid_t SavingProcess(const std::string& fileName, std::string& target)
{
    const size_t mark = fileName.rfind(JucedFileOutputStream::kSavingMark);
    if (fileName.size() < 2 || fileName[0] != '.' || mark == std::string::npos || mark < 2)
        return 0;
    target = fileName.substr(1, mark - 1);
    const std::string tail = fileName.substr(mark + std::strlen(JucedFileOutputStream::kSavingMark));
    const size_t dash = tail.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 >= tail.size() || dash > 9)
        return 0;
    for (size_t i = 0; i < tail.size(); ++i)
        if (i != dash && (tail[i] < '0' || tail[i] > '9'))
            return 0;
    return pid_t(std::stol(tail.substr(0, dash)));
}

// A preset file's name: a name and the preset extension in any letter case.
bool IsPresetFileName(const std::string& name)
{
    const juce::String text = juce::String::fromUTF8(name.c_str());
    const juce::String extension = PresetManager::kPresetExtension;
    return text.length() > extension.length() && text.endsWithIgnoreCase(extension);
}

// Removes the stale new files in a folder whose saved file's name the rule accepts. Inside the
// library a folder that a link stands in the way of is left alone.
template <class Rule>
int RemoveStale(const std::string& folder, Rule isOurs)
{
    int error = 0;
    std::string link;
    const int fd = JucedFileManager::OpenFolder(folder, JucedFileManager::LinkUse::kWrite, false, error, link);
    const int listed = fd >= 0 ? ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (dir == nullptr)
    {
        if (listed >= 0)
            ::close(listed);
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    std::vector<std::string> stale;
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir))
    {
        std::string target;
        const pid_t pid = SavingProcess(entry->d_name, target);
        // Only the new files of our own saves: any other program may name its files alike.
        // Our own saves may be running; a process that exists (or that we may not signal) may
        // still be saving.
        if (pid <= 0 || !isOurs(target) || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        struct stat info;
        // Only plain files that have not changed for a while: a process id says nothing about
        // another machine's saves into a shared folder.
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)
            && now - info.st_mtime >= JucedFileOutputStream::kStaleSaveAgeSeconds)
            stale.push_back(entry->d_name);
    }
    ::closedir(dir);
    int removed = 0;
    for (const std::string& name : stale)
        removed += ::unlinkat(fd, name.c_str(), 0) == 0 ? 1 : 0;
    ::close(fd);
    return removed;
}

std::atomic<JucedFileOutputStream::DiskSync> sDiskSync{&::fsync};

// Has the disk hold what was written through a descriptor; the error number, 0 when it does.
int SyncDescriptor(int fd)
{
    while (sDiskSync.load()(fd) != 0)
        if (errno != EINTR)
            return errno != 0 ? errno : EIO;
    return 0;
}

} // namespace

int JucedFileOutputStream::RemoveStaleSaveFiles(const std::string& folder)
{
    return RemoveStale(folder, IsPresetFileName);
}

int JucedFileOutputStream::RemoveStaleSaveFilesOf(const std::string& folder, const std::string& fileName)
{
    return RemoveStale(folder, [&fileName](const std::string& target) { return target == fileName; });
}

// A toolkit output stream over the new file's descriptor, which it owns. Writes gather in a buffer
// of its own; flushing writes the buffer out and no more: the toolkit's file stream would also
// have the disk hold the bytes at each flush, which Commit asks for once, when all is written.
class JucedFileOutputStream::Output final : public juce::OutputStream
{
public:
    Output(int fd, size_t bufferSize) : mFd(fd), mBuffer(bufferSize) {}
    ~Output() override { Close(); }

    int GetDescriptor() const { return mFd; }
    // The error number of the first write that failed, 0 when none did.
    int GetError() const { return mError; }
    // Closes the descriptor; false when the system reports an error of the file's writes.
    bool Close()
    {
        const bool closed = mFd < 0 || ::close(mFd) == 0;
        mFd = -1;
        return closed;
    }

    // Writes the buffer out; false when a write failed.
    bool WriteBuffer()
    {
        const size_t used = std::exchange(mUsed, size_t(0));
        return WriteAll(mBuffer.data(), used);
    }

    void flush() override { WriteBuffer(); }
    juce::int64 getPosition() override { return mPosition; }
    bool setPosition(juce::int64 position) override
    {
        if (!WriteBuffer() || position < 0)
            return false;
        if (::lseek(mFd, off_t(position), SEEK_SET) < 0)
            return Fail(errno);
        mPosition = position;
        return true;
    }
    bool write(const void* data, size_t count) override
    {
        if (mError != 0)
            return false;
        if (mUsed + count > mBuffer.size())
        {
            if (!WriteBuffer())
                return false;
            if (count >= mBuffer.size())
            {
                if (!WriteAll(data, count))
                    return false;
                mPosition += juce::int64(count);
                return true;
            }
        }
        std::memcpy(mBuffer.data() + mUsed, data, count);
        mUsed += count;
        mPosition += juce::int64(count);
        return true;
    }

private:
    bool Fail(int error)
    {
        if (mError == 0)
            mError = error != 0 ? error : EIO;
        errno = mError;
        return false;
    }
    bool WriteAll(const void* data, size_t count)
    {
        if (mError != 0)
            return count == 0;
        const auto* bytes = static_cast<const char*>(data);
        while (count > 0)
        {
            const ssize_t n = ::write(mFd, bytes, count);
            if (n < 0 && errno == EINTR)
                continue;
            // A write the file system cuts short to nothing without an error number: the disk is
            // full.
            if (n <= 0)
                return Fail(n < 0 ? errno : ENOSPC);
            bytes += n;
            count -= size_t(n);
        }
        return true;
    }

    int mFd;
    std::vector<char> mBuffer;
    size_t mUsed = 0;
    juce::int64 mPosition = 0;
    int mError = 0;
};

JucedFileOutputStream::DiskSync JucedFileOutputStream::SetDiskSync(DiskSync sync)
{
    return sDiskSync.exchange(sync != nullptr ? sync : &::fsync);
}

JucedFileOutputStream::JucedFileOutputStream(const UnicodeString<1024>& path, bool replace)
    : mPath(path), mTargetPath(ToJuceString(path).toStdString()), mReplace(replace)
{
    // An empty path names no file: its new file would land in the working folder. A path that ends
    // with a separator names a folder.
    if (mTargetPath.empty())
        throw ECantOpenFile(path, ENOENT);
    if (mTargetPath.back() == '/')
        throw ECantOpenFile(path, EISDIR);
    // The file's folder, made when missing, and held open: the new file is made, named and
    // flushed in that very folder. Inside the library no link on its way is followed.
    int error = 0;
    std::string link;
    bool keeps = false;
    mFolder = JucedFileManager::OpenFolderOf(mTargetPath, JucedFileManager::LinkUse::kWrite, true, mTargetName, keeps,
                                             error, link);
    if (mFolder < 0 && !link.empty())
        throw ECantOpenFile(path, ELOOP, JucedFileManager::LinkWords(mTargetPath, link));
    if (mFolder < 0)
    {
        // The folder's path is the path's text up to its last separator.
        UnicodeString<1024> parent;
        size_t end = path.GetLength();
        while (end > 0 && path.GetBuffer()[end - 1] != u'/')
            --end;
        parent.Set(path.GetBuffer(), end > 0 ? end - 1 : 0);
        throw ECantCreateDir(parent, error);
    }
    // What has the name already is looked at only when it is to be replaced.
    struct stat existing;
    if (mReplace && ::fstatat(mFolder, mTargetName.c_str(), &existing, keeps ? AT_SYMLINK_NOFOLLOW : 0) == 0)
    {
        // A link in the library is left as it is: the new file would take its place.
        if (keeps && S_ISLNK(existing.st_mode))
        {
            ::close(std::exchange(mFolder, -1));
            throw ECantOpenFile(path, ELOOP, JucedFileManager::kLinkText);
        }
        // Only a file is replaced: a named pipe, a device or a socket in its place is not ours to
        // remove (the listing names it).
        if (!S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode))
        {
            ::close(std::exchange(mFolder, -1));
            throw ECantOpenFile(
                path, EINVAL,
                JucedFileManager::NotRegularReason(juce::File(ToJuceString(path)), existing.st_mode, true).toStdString());
        }
        // The new file would take the old one's name and the default mode: a file the user made
        // read-only (no write permission for anyone, or none for us) stays as it is.
        if (S_ISREG(existing.st_mode)
            && ((existing.st_mode & 0222) == 0 || ::faccessat(mFolder, mTargetName.c_str(), W_OK, 0) != 0))
        {
            ::close(std::exchange(mFolder, -1));
            throw ECantOpenFile(path, EACCES, kReadOnlyText);
        }
    }
    // A new file of our own, never one that exists already.
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        mTempName = NewTempName(mTargetName);
        fd = ::openat(mFolder, mTempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
    {
        error = errno;
        mTempName.clear();
        ::close(std::exchange(mFolder, -1));
        throw ECantOpenFile(path, error);
    }
    mStream = std::make_unique<Output>(fd, kBufferSize);
}

JucedFileOutputStream::~JucedFileOutputStream()
{
    if (!mCommitted)
        Discard();
    if (mFolder >= 0)
        ::close(mFolder);
}

void JucedFileOutputStream::Discard()
{
    mStream.reset();
    if (!mTempName.empty() && mFolder >= 0)
        ::unlinkat(mFolder, mTempName.c_str(), 0);
    mTempName.clear();
}

bool JucedFileOutputStream::Commit(int32_t& errorCode)
{
    errorCode = 0;
    if (mCommitted)
        return true;
    if (mStream == nullptr || mFailed)
    {
        errorCode = mWriteError != 0 ? mWriteError : EIO;
        Discard();
        return false;
    }
    // The buffer's bytes are written here; a write that failed says why.
    errno = 0;
    if (!mStream->WriteBuffer())
    {
        errorCode = mStream->GetError();
        Discard();
        return false;
    }
    // A write cut short by the disk may have left no error: the file must hold every byte.
    const juce::int64 expected = std::max(mHighWater, mStream->getPosition());
    struct stat info;
    if (::fstat(mStream->GetDescriptor(), &info) != 0 || juce::int64(info.st_size) != expected)
    {
        errorCode = errno != 0 ? errno : ENOSPC;
        Discard();
        return false;
    }
    // The bytes reach the disk before the name does: a rename that reaches it first would leave
    // an empty file under the name after a power cut.
    if (const int error = SyncDescriptor(mStream->GetDescriptor()); error != 0)
    {
        errorCode = error;
        Discard();
        return false;
    }
    if (!mStream->Close())
    {
        errorCode = errno != 0 ? errno : EIO;
        Discard();
        return false;
    }
    mStream.reset();
    bool taken = false;
    if (mReplace ? ::renameat(mFolder, mTempName.c_str(), mFolder, mTargetName.c_str()) != 0
                 : !JucedFileManager::MoveWithoutReplacing(mFolder, mTempName, mFolder, mTargetName, taken))
    {
        errorCode = taken ? EEXIST : errno;
        Discard();
        return false;
    }
    mTempName.clear();
    mCommitted = true;
    // The folder's new entry: until it reaches the disk a power cut may bring the old file back.
    // The new file is in place whatever this says, so a failure here is not the save's failure
    // (some file systems refuse to flush a folder).
    SyncDescriptor(mFolder);
    return true;
}

tresult PLUGIN_API JucedFileOutputStream::read(void*, int32, int32* numBytesRead)
{
    return RefuseTransfer(numBytesRead);
}

tresult PLUGIN_API JucedFileOutputStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    errno = 0;
    const tresult result = WriteOutput(mStream.get(), buffer, numBytes, numBytesWritten, mFailed);
    // A write that the file system cut short sets no error number: the disk is full.
    if (result != kResultOk && mWriteError == 0)
        mWriteError = errno != 0 ? errno : ENOSPC;
    if (result == kResultOk)
        mHighWater = std::max(mHighWater, mStream->getPosition());
    return result;
}

tresult PLUGIN_API JucedFileOutputStream::seek(int64 pos, int32 mode, int64* result)
{
    return SeekOutput(mStream.get(), pos, mode, result);
}

tresult PLUGIN_API JucedFileOutputStream::tell(int64* pos)
{
    return TellOutput(mStream.get(), pos);
}
} // namespace Sylo
