#pragma once
// The file manager on the toolkit and the system's file calls. Stateless: the GUI thread and the
// preset worker use it at the same time.
#include "SharedSources/SyloIdentity.h"
#include "WrapperLib/src/Preset/IFileManager.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace Sylo
{
class JucedFileManager : public IFileManager
{
public:
    static constexpr const char* kMakerFolderName = Identity::kVendorName;
    static constexpr const char* kProductFolderName = Identity::kProductName;
    static constexpr const char* kPresetLibraryFolderName = "Preset Library";
    static constexpr const char* kPreferencesFileName = "plugin.pref";
    static constexpr const char* kLastStateFileStem = SYLO_PRODUCT_NAME "_Last.state";
    // The system text of a failure to open something that is not a regular file (a named pipe,
    // a device or a socket).
    static constexpr const char* kNotRegularFileText = "Not a regular file";

    Steinberg::IBStream* OpenInputStream(const PathString& path) override;
    Steinberg::IBStream* OpenOutputStream(const PathString& path, bool deleteExisting) override;
    void CloseInputStream(Steinberg::IBStream* stream) override;
    void CloseOutputStream(Steinberg::IBStream* stream) override;
    bool CreateFolder(const PathString& path, bool& existed) override;
    bool DeletePath(const PathString& path, bool recursive) override;
    bool DeleteFilesInFolder(const PathString& folder) override;
    void GetPathSeparator(UnicodeString<2>& separator) override;
    void GetLastStatePaths(PathString& controllerPath, PathString& processorPath) override;
    void GetPreferencesFilePath(PathString& path) override;
    void GetSpecialFolderPath(int32_t kind, PathString& path) override;
    void AbandonOutputStream(Steinberg::IBStream* stream) override;
    bool FileExists(const PathString& path) override;
    bool FolderExists(const PathString& path) override;

    // The data folder: $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
    static juce::File GetDataHome();
    // A special folder of GetSpecialFolderPath as the toolkit's file, whatever its length.
    static juce::File GetSpecialFolder(int32_t kind);
    // The standalone host's last-state file of the controller or of the processor.
    static juce::File GetLastStateFile(bool controller);
    // Whether a path fits the preset code's paths (PathString: 1,024 UTF-16 units).
    static bool FitsPath(const juce::String& path);
    static bool FitsPath(const juce::File& file) { return FitsPath(file.getFullPathName()); }
    // A path as the preset code holds it. One that does not fit raises ECantOpenFile
    // (EFileException::kPathTooLongText) with the whole path, before anything is opened: a path
    // is never cut or emptied. The path getters below raise the same.
    static PathString PathOf(const juce::String& path);
    static PathString PathOf(const juce::File& file) { return PathOf(file.getFullPathName()); }
    // An entry of a folder as a listing saw it: its path, its name and the file type bits that
    // lstat gave (a link is a link, whatever it leads to).
    struct FolderEntry
    {
        juce::File mFile;
        juce::String mName;
        uint32_t mMode = 0;

        bool IsFolder() const;
    };
    // The entries of a folder (no "." or ".."), each looked at once, sorted by name without
    // regard to case (then with it) so that no order depends on the file system. Entries whose
    // names are not valid UTF-8 cannot be named by a path of ours: they are left out, and their
    // paths (printable) go to unnamed.
    static std::vector<FolderEntry> ListFolder(const juce::File& folder, juce::StringArray* unnamed = nullptr);
    // The files or folders (or both) of such a listing.
    static juce::Array<juce::File> ListFolderSorted(const juce::File& folder, bool files, bool folders,
                                                    juce::StringArray* unnamed = nullptr);
    // OpenOutputStream without looking for the leftovers of cut-off saves in the file's folder:
    // for an operation that writes many files into a folder and cleared it once before.
    Steinberg::IBStream* OpenOutputStreamInClearedFolder(const PathString& path);
    // A name or path as it may be shown or printed: control characters (which a terminal would
    // obey) and backslashes become escapes ("\x1B", "\\"); bytes that are not UTF-8 text the same.
    static juce::String Printable(const juce::String& text);
    static juce::String PrintableBytes(const std::string& bytes);
    // A regular file, or a link that leads to one (never a folder, pipe, device or socket).
    static bool IsRegularFile(const juce::File& file);
    // Opens a regular file for reading without ever waiting on something else (a named pipe, a
    // device): its descriptor, or -1 with the error number and, when the system has no text for
    // the failure, text (kNotRegularFileText).
    static int OpenRegularFile(const std::string& path, int& error, std::string& text);

    // Paths of the library and of the files beside it are built as text. The toolkit's own ways of
    // making a path from a name (getChildFile, getSiblingFile, a File made from relative text) read
    // a leading '~' as a home folder ("~" the user's, "~name" that user's), and '~' may begin a
    // bank's or a preset's name: a bank named "~" is a folder of the library like any other.
    //
    // The folder's path, a separator and the name, taken as they are. The name is one step of a
    // path: an empty name, ".", ".." or one holding a separator gives no file (an empty path), and
    // so does a folder that is not an absolute path.
    static juce::File JoinPath(const juce::File& folder, const juce::String& name);
    // The file a path names as the system reads it: an absolute path as it is, any other relative
    // to the working folder; a leading '~' is a character of a name like any other.
    static juce::File PathFromText(const juce::String& path);
    // Whether the path lies below the folder (not the folder itself), compared as text: both
    // absolute, and every step after the folder's a name (no empty step, "." or "..").
    static bool LiesInside(const juce::File& path, const juce::File& folder);
};
} // namespace Sylo
