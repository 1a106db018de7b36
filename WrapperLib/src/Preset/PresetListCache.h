#pragma once
// The banks and presets of the preset library as the list cache holds them in memory, and the
// cache's interface. The cache owns every BankInfo and PresetInfo; pointers handed out stay valid
// until its next rebuild.
#include "WrapperLib/src/Preset/IFileManager.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace Sylo
{
class BankInfo;
class IPresetManager;

class PresetTypeInfo
{
public:
    explicit PresetTypeInfo(const NameString& name) : mName(name) {}
    const NameString& GetName() const { return mName; }

private:
    NameString mName;
};

class PresetInfo
{
public:
    // extension: the file's extension as it was listed (".qrmp", or ".QRMP" for a file copied
    // from a system that wrote it in capitals): the name and it make the file's name.
    PresetInfo(const NameString& name, const NameString& type, std::u16string extension = u".qrmp")
        : mName(name), mType(type), mFileExtension(std::move(extension))
    {
    }
    const NameString& GetName() const { return mName; }
    const PresetTypeInfo& GetType() const { return mType; }
    const std::u16string& GetFileExtension() const { return mFileExtension; }
    BankInfo* GetParentBankInfo() const { return mBank; }
    void SetParentBankInfo(BankInfo* bank) { mBank = bank; }

private:
    NameString mName;
    PresetTypeInfo mType;
    std::u16string mFileExtension;
    BankInfo* mBank = nullptr;
};

class BankInfo
{
public:
    BankInfo(const NameString& name, bool factory) : mIsFactory(factory), mName(name) {}
    ~BankInfo()
    {
        for (PresetInfo* preset : mPresets)
            delete preset;
    }
    BankInfo(const BankInfo&) = delete;
    BankInfo& operator=(const BankInfo&) = delete;

    void AddPreset(PresetInfo* preset)
    {
        preset->SetParentBankInfo(this);
        mPresets.push_back(preset);
    }
    const std::vector<PresetInfo*>& GetPresets() const { return mPresets; }
    bool IsFactory() const { return mIsFactory; }
    const NameString& GetName() const { return mName; }

private:
    std::vector<PresetInfo*> mPresets;
    bool mIsFactory;
    NameString mName;
};

class IPresetListCache
{
public:
    IPresetListCache(IPresetManager* owner, const PathString& libraryPath) : mLibraryPath(libraryPath), mOwner(owner) {}
    virtual ~IPresetListCache() { ClearBanks(); }
    IPresetListCache(const IPresetListCache&) = delete;
    IPresetListCache& operator=(const IPresetListCache&) = delete;

    // Starts a rebuild; false only when the library folder is missing and cannot be created.
    virtual bool Refresh() = 0;
    virtual bool IsReady() { return !mIsBusy.load(); }
    // The banks as they stand, at once: nothing waits for a pending rebuild (and no message loop
    // runs), so while one is pending this is the previous list. IsReady tells whether it is the
    // new one; the rebuild's display update tells the GUI when it is.
    virtual const std::vector<BankInfo*>& WaitForBanks() = 0;

    const PathString& GetLibraryPath() const { return mLibraryPath; }
    bool LibraryExists() const { return mLibraryExists; }

protected:
    void ClearBanks()
    {
        for (BankInfo* bank : mBanks)
            delete bank;
        mBanks.clear();
    }

    std::vector<BankInfo*> mBanks;
    bool mLibraryExists = false;
    PathString mLibraryPath;
    std::atomic<bool> mIsBusy{true};
    IPresetManager* mOwner;
};
} // namespace Sylo
