#pragma once
// The file manager on the toolkit and the system's file calls. Stateless: the GUI thread and the
// preset worker use it at the same time.
#include "SharedSources/SyloIdentity.h"
#include "WrapperLib/src/Preset/IFileManager.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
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
    // The order of a listing: names without regard to case, then with it.
    static bool ListedBefore(const juce::String& a, const juce::String& b);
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
    // paths (printable) go to unnamed. The folder is opened as the library's rule for links allows
    // reading; one that a link stands in the way of lists nothing, and link gets the link's path.
    // error gets the system's error number when the folder could not be opened or read whole (ENOENT:
    // it is not there; ELOOP: a link stood in the way), 0 when it was listed.
    static std::vector<FolderEntry> ListFolder(const juce::File& folder, juce::StringArray* unnamed = nullptr,
                                               juce::String* link = nullptr, int* error = nullptr);
    // The files or folders (or both) of such a listing.
    static juce::Array<juce::File> ListFolderSorted(const juce::File& folder, bool files, bool folders,
                                                    juce::StringArray* unnamed = nullptr);
    // OpenOutputStream without looking for the leftovers of cut-off saves in the file's folder:
    // for an operation that writes many files into a folder and cleared it once before. Without
    // replace the file takes its name only while nothing has it: CloseOutputStream then raises
    // ECantSaveData with EEXIST when something has, and leaves that as it is.
    Steinberg::IBStream* OpenOutputStreamInClearedFolder(const PathString& path, bool replace = true);
    // A name or path as it may be shown or printed: control characters (which a terminal would
    // obey) and backslashes become escapes ("\x1B", "\\"); bytes that are not UTF-8 text the same.
    static juce::String Printable(const juce::String& text);
    static juce::String PrintableBytes(const std::string& bytes);
    // A regular file, or a link that leads to one (never a folder, pipe, device or socket).
    static bool IsRegularFile(const juce::File& file);
    // Opens a regular file for reading without ever waiting on something else (a named pipe, a
    // device): its descriptor, or -1 with the error number and, when the system has no text for
    // the failure, text (kNotRegularFileText, or the words of a link the library does not follow).
    static int OpenRegularFile(const std::string& path, int& error, std::string& text);
    // Reads a whole regular file of at most maxBytes as OpenRegularFile opens it; false with the
    // reason in words. modified: the file's time of last change.
    static bool ReadWholeFile(const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes,
                              juce::String& why, juce::Time* modified = nullptr);

    // Called by DeletePath before it looks at the path (none by default): tests take away what a
    // delete is about to reach, as another program may. Returns the one before.
    using DeleteWatch = void (*)(const std::string& path);
    static DeleteWatch SetDeleteWatch(DeleteWatch watch);

    // Links inside the preset library. Below the library folder a link is never followed, save
    // for reading below "Factory", whose banks may be installed by hand as links; nothing is ever
    // written or deleted through one. The library folder itself and the folders above it may be
    // links (a library kept on another disk). Everywhere else links are followed as usual. What a
    // link stands in the way of is refused in words and left as it is.
    enum class LinkUse
    {
        kRead,
        kWrite, // writing, moving or deleting
    };
    static constexpr const char* kLinkText = "it is a link";
    // Whether a path's links are left unfollowed for that use (it lies below the library folder).
    static bool KeepsLinks(const std::string& path, LinkUse use);
    // What a link met on the way to a path is to it: "is a link" when it is the path itself, else
    // "is reached through the link <link>" (a sentence's predicate: "it ..." or "its place ...").
    static juce::String LinkPredicate(const juce::String& path, const juce::String& link);
    // The words of an operation on path refused for the link on its way: "it " and the predicate.
    static std::string LinkWords(const std::string& path, const std::string& link);
    // Opens a folder (O_DIRECTORY) as the rule allows; make: the folders missing on its way are
    // made first. A descriptor, or -1 with the error number; when a link stood in the way, error is
    // ELOOP and link its path.
    static int OpenFolder(const std::string& folder, LinkUse use, bool make, int& error, std::string& link);
    // The same for the folder that holds a path; name gets the path's last step and keeps whether
    // the rule holds for it (then that step must not be followed either).
    static int OpenFolderOf(const std::string& path, LinkUse use, bool make, std::string& name, bool& keeps,
                            int& error, std::string& link);
    // Makes a folder with its parents; false with the error number and the folder that could not
    // be made.
    static bool MakeFolders(const std::string& folder, int& error, std::string& failed);
    // Removes a folder of the library when it is empty and no link; false otherwise.
    static bool RemoveEmptyFolder(const juce::File& folder);
    // Moves a file as the rule allows (a link is moved as itself, never followed). No file is ever
    // replaced: false with taken when the target's name is taken. A move that fails leaves errno
    // saying why.
    static bool MoveFile(const juce::File& source, const juce::File& target, bool& taken);
    // The same between names in folders held open.
    static bool MoveWithoutReplacing(int fromFolder, const std::string& fromName, int toFolder,
                                     const std::string& toName, bool& taken);
    // Why a file that a listing gave (its lstat mode) is not a file to read: a named pipe, a
    // device, a socket, a folder, a link where links are kept ("it is a link"), or one that leads
    // nowhere or to something other than a regular file; empty for a regular file, or a link to
    // one where links are followed.
    static juce::String NotRegularReason(const juce::File& file, uint32_t mode, bool followsLinks);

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
