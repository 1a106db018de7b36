#include "standalonevst3/src/StandalonePaths.h"

#include "JuceMelvoraLib/src/JucedFileManager.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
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

std::string ToUtf8(const PathString& path)
{
    return juce::String(juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(path.GetBuffer())),
                        static_cast<size_t>(path.GetLength()))
        .toStdString();
}
} // namespace

// The plug-in's own folders, as its file manager finds them.
std::string StandalonePaths::ProductDataFolder()
{
    PathString folder;
    JucedFileManager().GetSpecialFolderPath(kProductFolder, folder);
    return ToUtf8(folder);
}

StandalonePaths::LastStatePaths StandalonePaths::GetLastStatePaths()
{
    PathString controller;
    PathString processor;
    JucedFileManager().GetLastStatePaths(controller, processor);
    return {ToUtf8(controller), ToUtf8(processor)};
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

bool StandalonePaths::ReplaceFileContents(const std::string& path, const void* bytes, size_t size,
                                          std::string& outError)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path target(path);
    if (target.has_parent_path())
        fs::create_directories(target.parent_path(), error);

    const std::string temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        outError = std::strerror(errno);
        return false;
    }
    const char* data = static_cast<const char*>(bytes);
    size_t done = 0;
    bool ok = true;
    while (done < size)
    {
        const ssize_t written = ::write(fd, data + done, size - done);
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
        outError = std::strerror(errno);
    if (::close(fd) != 0 && ok)
    {
        ok = false;
        outError = std::strerror(errno);
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        ok = false;
        outError = std::strerror(errno);
    }
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}
} // namespace Sylo
