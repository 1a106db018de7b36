#pragma once
// The preset code's one way to the file system: special folders, existence, deletion and VST3
// streams over files. Paths are UTF-16 with "/" as separator on this platform.
#include "WrapperLib/src/Preset/UnicodeString.h"

#include "pluginterfaces/base/ibstream.h"

#include <cstdint>

namespace Sylo
{
using PathString = UnicodeString<1024>;
using NameString = UnicodeString<128>;

enum SpecialFolderKind : int32_t
{
    kUserHomeFolder = 0,
    kUserDocumentsFolder = 1,
    kUserDesktopFolder = 2,
    kUserApplicationDataFolder = 3,
    kCommonApplicationDataFolder = 4,
    kTemporaryFolder = 5,
    kPluginFile = 6, // 6..8
    kPluginFile2 = 7,
    kPluginFile3 = 8,
    kHostProgramFile = 9,
    kProgramFilesFolder = 10,
    kUserMusicFolder = 11,
    kUserMoviesFolder = 12,
    kMakerFolder = 13,
    kProductFolder = 14,
    kPresetLibraryFolder = 15,
};

class IFileManager
{
public:
    virtual ~IFileManager() = default;

    // A stream that reads the file from its start; an empty or missing path, or one that is not a
    // regular file (a folder, a named pipe, a device), raises ECantOpenFile without waiting.
    virtual Steinberg::IBStream* OpenInputStream(const PathString& path) = 0;
    // A stream that writes the file (an empty path raises ECantOpenFile). The bytes go to a new file
    // beside it, which replaces the file only when CloseOutputStream succeeds: an old file stays
    // whole until then.
    // deleteExisting deletes the old file at once (failure raises ECantDeleteFile).
    virtual Steinberg::IBStream* OpenOutputStream(const PathString& path, bool deleteExisting) = 0;
    virtual void CloseInputStream(Steinberg::IBStream* stream) = 0;
    // Flushes the bytes to the disk and puts the file in place; raises ECantSaveData when a write,
    // the flush or the replacement failed (the old file is then unchanged). The stream is gone
    // either way.
    virtual void CloseOutputStream(Steinberg::IBStream* stream) = 0;
    // An existing folder sets existed and gives false; else creates it with its parents.
    virtual bool CreateFolder(const PathString& path, bool& existed) = 0;
    // recursive: an existing folder with everything below it; otherwise an existing file only.
    // False when nothing of that kind is there; what the system refuses to delete raises
    // ECantDeleteFile with the first path it refused and why.
    virtual bool DeletePath(const PathString& path, bool recursive) = 0;
    // Deletes every file below the folder (folders stay); stops at the first failure, which raises
    // ECantDeleteFile as above.
    virtual bool DeleteFilesInFolder(const PathString& folder) = 0;
    virtual void GetPathSeparator(UnicodeString<2>& separator) = 0;
    // The paths of our own files and folders. One that does not fit a PathString raises
    // ECantOpenFile (EFileException::kPathTooLongText) with the whole path.
    virtual void GetLastStatePaths(PathString& controllerPath, PathString& processorPath) = 0;
    virtual void GetPreferencesFilePath(PathString& path) = 0;
    virtual void GetSpecialFolderPath(int32_t kind, PathString& path) = 0;

    // Drops a stream whose writing was abandoned (after an exception): the old file is kept and
    // nothing of the new one stays behind.
    virtual void AbandonOutputStream(Steinberg::IBStream* stream) = 0;
    virtual bool FileExists(const PathString& path) = 0;
    virtual bool FolderExists(const PathString& path) = 0;
};
} // namespace Sylo
