#pragma once
// A fresh data folder for one test: a new folder inside the suite's XDG_DATA_HOME (or /tmp when
// none is set) becomes XDG_DATA_HOME while the fixture lives, and is deleted afterwards.
#include "WrapperLib/src/Preset/UnicodeString.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <stdlib.h>
#include <string>
#include <vector>

namespace Sylo::TestSupport
{
class TempDataHome
{
public:
    TempDataHome()
    {
        const char* outer = std::getenv("XDG_DATA_HOME");
        mPrevious = outer != nullptr ? outer : "";
        mHadPrevious = outer != nullptr;
        const juce::File base = outer != nullptr && outer[0] == '/' ? juce::File(outer) : juce::File("/tmp");
        base.createDirectory();
        // Made and named in one step: test processes running side by side share the outer folder.
        std::string pattern = base.getChildFile("presetfiles-XXXXXX").getFullPathName().toStdString();
        mRoot = juce::File(::mkdtemp(pattern.data()) != nullptr ? juce::String(pattern) : juce::String("/nonexistent"));
        ::setenv("XDG_DATA_HOME", mRoot.getFullPathName().toRawUTF8(), 1);
    }
    ~TempDataHome()
    {
        if (mHadPrevious)
            ::setenv("XDG_DATA_HOME", mPrevious.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        mRoot.deleteRecursively();
    }
    TempDataHome(const TempDataHome&) = delete;
    TempDataHome& operator=(const TempDataHome&) = delete;

    const juce::File& Root() const { return mRoot; }
    std::string Path(const std::string& relative) const
    {
        return mRoot.getChildFile(juce::String(relative)).getFullPathName().toStdString();
    }
    // Every path below the root (sorted), to check that nothing was written elsewhere.
    std::vector<std::string> Listing() const
    {
        std::vector<std::string> all;
        for (const auto& entry : juce::RangedDirectoryIterator(mRoot, true, "*", juce::File::findFilesAndDirectories))
            all.push_back(entry.getFile().getRelativePathFrom(mRoot).toStdString());
        std::sort(all.begin(), all.end());
        return all;
    }

private:
    juce::File mRoot;
    std::string mPrevious;
    bool mHadPrevious = false;
};

inline std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    juce::MemoryBlock block;
    juce::File(path).loadFileAsData(block);
    const auto* data = static_cast<const uint8_t*>(block.getData());
    return std::vector<uint8_t>(data, data + block.getSize());
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    juce::File file(path);
    file.getParentDirectory().createDirectory();
    // Not replaceWithData: it deletes the file for an empty buffer.
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return;
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

template <uint16_t N>
UnicodeString<N> U16(const std::string& utf8)
{
    const juce::String text = juce::String::fromUTF8(utf8.c_str());
    UnicodeString<N> out;
    const auto* units = reinterpret_cast<const char16_t*>(text.toUTF16().getAddress());
    size_t n = 0;
    while (units[n] != 0)
        ++n;
    out.Set(units, n);
    return out;
}
} // namespace Sylo::TestSupport
