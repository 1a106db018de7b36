#include "JuceMelvoraLib/src/JucedFileStream.h"

#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Preset/FileExceptions.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

JucedFileInputStream::JucedFileInputStream(const juce::File& file) : JucedInputStream(new juce::FileInputStream(file), true)
{
}

// ---------------------------------------------------------------------------------------------
namespace
{
// Creates a folder with its parents. On failure gives the error number and the folder that could
// not be made.
bool MakeFolderChain(const std::string& folder, int& error, std::string& failed)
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
        if (!MakeFolderChain(folder.substr(0, slash), error, failed))
            return false;
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
    {
        error = errno;
        failed = folder;
        return false;
    }
    return true;
}

std::string NewTempPath(const std::string& target)
{
    static std::atomic<uint32_t> sCounter{0};
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return folder + "/." + name + ".saving-" + std::to_string(::getpid()) + "-" + std::to_string(++sCounter);
}
} // namespace

JucedFileOutputStream::JucedFileOutputStream(const UnicodeString<1024>& path)
    : mTargetPath(ToJuceString(path).toStdString())
{
    const size_t slash = mTargetPath.find_last_of('/');
    if (slash != std::string::npos && slash > 0)
    {
        int error = 0;
        std::string failed;
        if (!MakeFolderChain(mTargetPath.substr(0, slash), error, failed))
            throw ECantCreateDir(FromJuceString<1024>(juce::String(mTargetPath.substr(0, slash))), error);
    }
    // A new file of our own, never one that exists already.
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        mTempPath = NewTempPath(mTargetPath);
        fd = ::open(mTempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        throw ECantOpenFile(path, errno);
    ::close(fd);
    mStream = std::make_unique<juce::FileOutputStream>(juce::File(juce::String(mTempPath)), kBufferSize);
    if (mStream->failedToOpen())
    {
        const int error = errno != 0 ? errno : EIO;
        mStream.reset();
        ::unlink(mTempPath.c_str());
        throw ECantOpenFile(path, error);
    }
    mStream->setPosition(0);
}

JucedFileOutputStream::~JucedFileOutputStream()
{
    if (!mCommitted)
        Discard();
}

void JucedFileOutputStream::Discard()
{
    mStream.reset();
    if (!mTempPath.empty())
        ::unlink(mTempPath.c_str());
    mTempPath.clear();
}

bool JucedFileOutputStream::Commit(int32_t& errorCode)
{
    errorCode = 0;
    if (mCommitted)
        return true;
    if (mStream == nullptr || mFailed)
    {
        errorCode = EIO;
        Discard();
        return false;
    }
    // The toolkit's stream does its real writing here; its status tells whether it all went.
    errno = 0;
    mStream->flush();
    if (mStream->getStatus().failed())
    {
        errorCode = errno != 0 ? errno : EIO;
        Discard();
        return false;
    }
    // A write cut short by the disk leaves the status untouched: the file must hold every byte.
    const juce::int64 expected = std::max(mHighWater, mStream->getPosition());
    mStream.reset();
    struct stat info;
    if (::stat(mTempPath.c_str(), &info) != 0 || juce::int64(info.st_size) != expected)
    {
        errorCode = errno != 0 ? errno : ENOSPC;
        Discard();
        return false;
    }
    if (::rename(mTempPath.c_str(), mTargetPath.c_str()) != 0)
    {
        errorCode = errno;
        Discard();
        return false;
    }
    mTempPath.clear();
    mCommitted = true;
    return true;
}

tresult PLUGIN_API JucedFileOutputStream::read(void*, int32, int32* numBytesRead)
{
    return RefuseTransfer(numBytesRead);
}

tresult PLUGIN_API JucedFileOutputStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    const tresult result = WriteOutput(mStream.get(), buffer, numBytes, numBytesWritten, mFailed);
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
