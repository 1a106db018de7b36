#pragma once
// Helpers of the standalone host's tests: a private product data folder per test, the mock
// module's paths and its log.
#include "MockVst3Objects.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" __attribute__((visibility("default"))) MockVst3Config* SyloMockVst3Config();

namespace StandaloneTest
{
// Points XDG_DATA_HOME at a fresh folder for the lifetime of the object.
class ScopedDataHome
{
public:
    ScopedDataHome()
    {
        const char* previous = std::getenv("XDG_DATA_HOME");
        mHadPrevious = previous != nullptr;
        if (mHadPrevious)
            mPrevious = previous;
        std::string pattern = (std::filesystem::temp_directory_path() / "sylo-standalone-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        mFolder = mkdtemp(buffer.data()) != nullptr ? buffer.data() : "";
        setenv("XDG_DATA_HOME", mFolder.c_str(), 1);
    }
    ~ScopedDataHome()
    {
        if (mHadPrevious)
            setenv("XDG_DATA_HOME", mPrevious.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        std::error_code error;
        if (!mFolder.empty())
            std::filesystem::remove_all(mFolder, error);
    }
    const std::string& Folder() const { return mFolder; }

private:
    std::string mFolder;
    std::string mPrevious;
    bool mHadPrevious = false;
};

inline std::string MockModule(const char* variant)
{
    return std::string(SYLO_MOCK_MODULE_DIR) + "/standalone_mock_" + variant + ".so";
}

inline bool IsLoaded(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The log entries from the first one equal to `from` on (all when absent).
inline std::vector<std::string> LogFrom(const std::vector<std::string>& log, const std::string& from)
{
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i] == from)
            return std::vector<std::string>(log.begin() + static_cast<long>(i), log.end());
    return log;
}
} // namespace StandaloneTest
