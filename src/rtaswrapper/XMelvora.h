#pragma once
// Finding and loading the VST 2.4 build that the adaptor hosts: the path object, the loader record
// and the two steps. The installation folder comes from the settings store (key
// "Software\Melvora\Vantorin Qorm V", value "installdir"); the file in it is "vst2.dll", which on
// Linux is the VST 2.4 build itself or a symbolic link to it.
#include "PlatformLayers/vst2/VstInterface.h"
#include "SharedSources/SyloIdentity.h"

#include <memory>
#include <string>

namespace Sylo
{
class XMelvoraHelper;

// The full path of the plug-in file: at most 259 UTF-16 units and a terminating NUL.
class XMelvoraPath
{
public:
    static constexpr size_t kCapacity = 260;
    static constexpr const char* kKey = "Software\\" SYLO_VENDOR_NAME "\\" SYLO_PRODUCT_NAME;
    static constexpr const char* kValueName = "installdir";
    static constexpr const char* kFileName = "vst2.dll";
    // The installation folder is read into this many bytes at most.
    static constexpr size_t kMaxValueBytes = 1000;

    XMelvoraPath();
    XMelvoraPath(const XMelvoraPath& other);
    XMelvoraPath& operator=(const XMelvoraPath& other);

    // False (and the path left empty) when the text does not fit with its NUL.
    bool Set(const std::u16string& path);
    const char16_t* Get() const { return mPath.get(); }
    std::string ToUtf8() const;

private:
    std::unique_ptr<char16_t[]> mPath;
};

// One loaded plug-in file.
struct XMelvoraLoader
{
    explicit XMelvoraLoader(const XMelvoraPath& path) : mPath(path) {}
    XMelvoraPath mPath;
    void* mModule = nullptr;
    Vst2::PluginMainProc mMain = nullptr;
};

// The path of the plug-in file from the settings store; CDAEError -7055 when the key or the value
// is missing, the value is not text, or the joined path does not fit.
std::unique_ptr<XMelvoraPath> FindVst2Library();

// Loads the file and finds VSTPluginMain; the loader record becomes the helper's. True exactly
// when both were found.
bool LoadVst2Library(const XMelvoraPath* file, XMelvoraHelper* helper);

constexpr int32_t kErrorNoVst2Library = -7055;
constexpr int32_t kErrorNoVst2Effect = -7054;
} // namespace Sylo
