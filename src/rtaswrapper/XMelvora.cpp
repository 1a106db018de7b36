/*
 * Turns the installation folder stored in the settings store into the plug-in file's full path,
 * then loads that file. FindVst2Library reads the value, trims and checks it, converts folder plus
 * file name from UTF-8 to UTF-16 and stores the result in a fixed-size XMelvoraPath.
 * LoadVst2Library converts that path back to UTF-8 for dlopen, looks up VSTPluginMain and hands
 * the loader record to the helper. Failures to find the path throw CDAEError with
 * kErrorNoVst2Library, while load failures come back as the return value.
 */
#include "src/rtaswrapper/XMelvora.h"

#include "PlatformLayers/rtas/DAEError.h"
#include "SharedSources/SyloAssert.h"
#include "src/rtaswrapper/SettingsStore.h"
#include "src/rtaswrapper/XMelvoraHelper.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace Sylo
{
namespace
{
// Strict UTF-8 to UTF-16; false for malformed text.
bool Utf8ToUtf16(const std::string& in, std::u16string& out)
{
    out.clear();
    for (size_t i = 0; i < in.size();)
    {
        const auto c = static_cast<unsigned char>(in[i]);
        uint32_t cp = 0;
        size_t extra = 0;
        // The lead byte decides how many continuation bytes follow: 0xC3 keeps payload 0x03 and
        // wants one more byte, and with 0xA9 after it cp = (0x03 << 6) | 0x29 = 0xE9.
        if (c < 0x80)
            cp = c;
        else if ((c & 0xE0) == 0xC0)
            cp = c & 0x1F, extra = 1;
        else if ((c & 0xF0) == 0xE0)
            cp = c & 0x0F, extra = 2;
        else if ((c & 0xF8) == 0xF0)
            cp = c & 0x07, extra = 3;
        else
            return false;
        // The last continuation byte sits at i + extra, so that index must be below the size; a
        // sequence cut off by the end of the text fails.
        if (extra > 0 && i + extra >= in.size())
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            const auto cc = static_cast<unsigned char>(in[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        i += extra + 1;
        // Code points above 0xFFFF become a surrogate pair: U+1F600 leaves 0xF600 after the
        // subtraction, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000)
        {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
        else
            out.push_back(static_cast<char16_t>(cp));
    }
    return true;
}
} // namespace

// The buffer is value-initialised, so a new path reads as empty.
XMelvoraPath::XMelvoraPath() : mPath(new char16_t[kCapacity]())
{
}

XMelvoraPath::XMelvoraPath(const XMelvoraPath& other) : mPath(new char16_t[kCapacity])
{
    std::copy(other.mPath.get(), other.mPath.get() + kCapacity, mPath.get());
}

XMelvoraPath& XMelvoraPath::operator=(const XMelvoraPath& other)
{
    if (this != &other)
        std::copy(other.mPath.get(), other.mPath.get() + kCapacity, mPath.get());
    return *this;
}

bool XMelvoraPath::Set(const std::u16string& path)
{
    // Cleared before the checks, so a rejected path leaves the object empty rather than still
    // holding the old path.
    std::fill(mPath.get(), mPath.get() + kCapacity, u'\0');
    // A 259-unit path fits with its NUL, but 260 does not; an embedded NUL would end the path
    // early when it is read back.
    if (path.size() >= kCapacity || path.find(u'\0') != std::u16string::npos)
        return false;
    std::copy(path.begin(), path.end(), mPath.get());
    return true;
}

std::string XMelvoraPath::ToUtf8() const
{
    std::string out;
    for (size_t i = 0; i < kCapacity && mPath[i] != 0; ++i)
    {
        uint32_t cp = mPath[i];
        // A high surrogate joins the next unit only when that unit is a low surrogate inside the
        // buffer: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is written
        // as four bytes.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < kCapacity && mPath[i + 1] >= 0xDC00 && mPath[i + 1] < 0xE000)
        {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (mPath[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x80)
            out.push_back(static_cast<char>(cp));
        else if (cp < 0x800)
        {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        else if (cp < 0x10000)
        {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        else
        {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::unique_ptr<XMelvoraPath> FindVst2Library()
{
    SettingsValue value;
    if (!GetSettingsStore().ReadValue(XMelvoraPath::kKey, XMelvoraPath::kValueName, value))
        throw CDAEError(kErrorNoVst2Library);
    // Only text names a folder, and only as much as the value buffer holds; text stored with its
    // terminator is accepted, a NUL inside is not.
    if (value.mType != SettingsValue::Type::kString || value.mBytes.size() > XMelvoraPath::kMaxValueBytes)
        throw CDAEError(kErrorNoVst2Library);
    std::string folder(value.mBytes.begin(), value.mBytes.end());
    // Text stored with one or more terminators ends in NULs; these are dropped before the check
    // for a NUL inside.
    while (!folder.empty() && folder.back() == '\0')
        folder.pop_back();
    if (folder.empty() || folder.find('\0') != std::string::npos)
        throw CDAEError(kErrorNoVst2Library);
    std::u16string path;
    // The folder is taken as UTF-8, and malformed text fails the same way a missing value does.
    if (!Utf8ToUtf16(folder + "/" + XMelvoraPath::kFileName, path))
        throw CDAEError(kErrorNoVst2Library);
    auto file = std::make_unique<XMelvoraPath>();
    if (!file->Set(path))
        throw CDAEError(kErrorNoVst2Library);
    return file;
}

bool LoadVst2Library(const XMelvoraPath* file, XMelvoraHelper* helper)
{
    if (!SYLO_ASSERT(file != 0) || helper == nullptr)
        return false;
    auto loader = std::make_unique<XMelvoraLoader>(*file);
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than at a
    // later call.
    loader->mModule = dlopen(file->ToUtf8().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (loader->mModule != nullptr)
        loader->mMain = reinterpret_cast<Vst2::PluginMainProc>(dlsym(loader->mModule, "VSTPluginMain"));
    const bool ok = loader->mModule != nullptr && loader->mMain != nullptr;
    // The record goes to the helper even when loading failed, so the helper holds the path and any
    // handle that was opened.
    helper->mLibLoader = std::move(loader);
    return ok;
}
} // namespace Sylo
