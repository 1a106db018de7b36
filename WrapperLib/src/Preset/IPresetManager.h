#pragma once
// The preset manager as the editor sees it. Every operation runs on the GUI thread.
#include "WrapperLib/src/Preset/PresetListCache.h"

namespace Sylo
{
class LoaderSaverInFile;

class IPresetManager
{
public:
    virtual ~IPresetManager() = default;

    virtual bool Rescan() = 0;
    // Called by the list cache after every rebuild.
    virtual void OnPresetListChanged() = 0;
    virtual PresetInfo* GetCurrentPreset() = 0;
    virtual bool SavePreset(const NameString& bank, const NameString& type, const NameString& name,
                            bool selectAfterSave) = 0;
    virtual bool LoadPreset(PresetInfo* preset) = 0;
    virtual bool ExportPresets(const NameString& bankFilter, const NameString& typeFilter, const NameString& name) = 0;
    // Asks for an archive and starts its import; false when none started (cancelled, or refused
    // in words).
    virtual bool ImportPresets() = 0;
    // The library folder; a path too long to be held raises ECantOpenFile.
    virtual void GetPresetLibraryPath(PathString& path) = 0;
    virtual LoaderSaverInFile* GetLoaderSaver() = 0;
    virtual bool DeletePresets(const NameString& bank, const NameString& type, const NameString& name) = 0;
    virtual bool RenameType(const NameString& bank, const NameString& oldType, const NameString& newType) = 0;
    virtual bool AppendTypeCodesToFileNames(const NameString& bank) = 0;
    virtual IPresetListCache* GetPresetListCache() = 0;
    virtual IPresetListCache** GetPresetListCacheHolder() = 0;
    // An import is running (it goes on off the GUI thread; the list is rescanned when it ends).
    virtual bool IsImportRunning() const { return false; }
};
} // namespace Sylo
