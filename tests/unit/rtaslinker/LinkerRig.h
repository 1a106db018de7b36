#pragma once
// The linker's surroundings for the tests: a settings store in memory, an installation folder
// whose "vst2.dll" is a link to a chosen plug-in file, and an owning process that records what
// the host callback does to it.
#include "src/rtaswrapper/CVST2HostLinker.h"
#include "src/rtaswrapper/ILinkerProcess.h"
#include "src/rtaswrapper/SettingsStore.h"
#include "src/rtaswrapper/XMelvora.h"
#include "tests/mocks/vst2/MockVst2Script.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Sylo::TestSupport
{
class MemorySettingsStore final : public ISettingsStore
{
public:
    bool ReadValue(const std::string& key, const std::string& name, SettingsValue& out) override
    {
        auto it = mValues.find(key + "|" + name);
        if (it == mValues.end())
            return false;
        out = it->second;
        return true;
    }
    void SetText(const std::string& text, const std::string& key = XMelvoraPath::kKey,
                 const std::string& name = XMelvoraPath::kValueName)
    {
        SettingsValue v;
        v.mType = SettingsValue::Type::kString;
        v.mBytes.assign(text.begin(), text.end());
        mValues[key + "|" + name] = v;
    }
    void Set(const SettingsValue& value)
    {
        mValues[std::string(XMelvoraPath::kKey) + "|" + XMelvoraPath::kValueName] = value;
    }
    std::map<std::string, SettingsValue> mValues;
};

// Installs a store and an installation folder for one test.
class InstallRig
{
public:
    InstallRig()
    {
        char pattern[] = "/tmp/sylo-linker-XXXXXX";
        mFolder = mkdtemp(pattern);
        mPrevious = SetSettingsStore(&mStore);
        mInstall = mFolder;
        mStore.SetText(mFolder);
        MockVst2::Reset();
    }
    ~InstallRig()
    {
        SetSettingsStore(mPrevious);
        std::error_code ec;
        std::filesystem::remove_all(mFolder, ec);
    }
    // A fresh installation folder below the first one. The loader remembers every name a
    // library was loaded under, so a test that links "vst2.dll" to another file takes a new folder.
    void UseSubfolder(const std::string& name)
    {
        mInstall = mFolder + "/" + name;
        std::filesystem::create_directories(mInstall);
        mStore.SetText(mInstall);
    }
    // "vst2.dll" in the installation folder becomes a link to this file.
    void Install(const std::string& target)
    {
        const std::string link = mInstall + "/vst2.dll";
        std::filesystem::remove(link);
        std::filesystem::create_symlink(target, link);
    }
    std::unique_ptr<XMelvoraPath> Path() { return FindVst2Library(); }

    static bool IsLoaded(const char* file)
    {
        void* handle = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
        if (handle == nullptr)
            return false;
        dlclose(handle);
        return true;
    }

    MemorySettingsStore mStore;
    ISettingsStore* mPrevious = nullptr;
    std::string mFolder;
    std::string mInstall;
};

// Records what the callback does to the owning process.
class RecordingProcess final : public ILinkerProcess
{
public:
    struct ControlValue
    {
        int32_t mControl;
        double mValue;
    };

    int32_t ControlOfParameter(int32_t parameterIndex) override
    {
        return parameterIndex >= 0 && parameterIndex < mControlCount - 1 ? parameterIndex + 2 : 0;
    }
    void SetControlValueFromNormalized(int32_t control, double value) override
    {
        std::lock_guard<std::mutex> lock(mLock);
        mValues.push_back({control, value});
    }
    int32_t TouchControl(int32_t control) override
    {
        std::lock_guard<std::mutex> lock(mLock);
        mTouched.push_back(control);
        return 0;
    }
    int32_t ReleaseControl(int32_t control) override
    {
        std::lock_guard<std::mutex> lock(mLock);
        mReleased.push_back(control);
        return 0;
    }
    void LibraryIdle() override { ++mIdles; }
    int32_t GetIntegerSampleRate() override { return mSampleRate; }
    bool GetTempo(double* tempo) override
    {
        if (mTempo <= 0.0)
            return false;
        *tempo = mTempo;
        return true;
    }

    int32_t mControlCount = 1000;
    int32_t mSampleRate = 48000;
    double mTempo = 0.0;
    std::atomic<int> mIdles{0};
    std::mutex mLock;
    std::vector<ControlValue> mValues;
    std::vector<int32_t> mTouched;
    std::vector<int32_t> mReleased;
};
} // namespace Sylo::TestSupport
