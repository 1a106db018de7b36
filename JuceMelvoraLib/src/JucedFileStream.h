#pragma once
// VST3 streams over the toolkit's streams and files.
#include "JuceMelvoraLib/src/JucedStreamBase.h"
#include "WrapperLib/src/Preset/UnicodeString.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

namespace Sylo
{
// Reads a toolkit input stream (deleted with this stream when owned). Writing is refused.
class JucedInputStream : public JucedStreamBase
{
public:
    JucedInputStream(juce::InputStream* source, bool owned);
    ~JucedInputStream() override;

    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes,
                                       Steinberg::int32* numBytesRead) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesWritten) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode,
                                       Steinberg::int64* result) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) SMTG_OVERRIDE;

private:
    juce::InputStream* mSource;
    bool mOwned;
};

// Reads one file from its start through an open descriptor, which it owns and closes.
class JucedFileInputStream : public JucedInputStream
{
public:
    explicit JucedFileInputStream(int fileDescriptor);
};

// A toolkit input stream over an open descriptor of a regular file, which it owns and closes.
std::unique_ptr<juce::InputStream> MakeDescriptorInputStream(int fileDescriptor);

// Writes one file safely: the bytes go to a new file in the same folder, which takes the file's
// name only in Commit, after every byte reached the disk. A stream deleted without a successful
// Commit removes its new file and leaves the old one as it was.
class JucedFileOutputStream : public JucedStreamBase
{
public:
    // Creates the parent folders (ECantCreateDir with the parent's path) and the new file
    // (ECantOpenFile with the path; also for an empty path). A file the user made read-only is not
    // replaced: ECantOpenFile with kReadOnlyText. Inside the preset library a link in the file's
    // place or on its way is neither followed nor replaced: ECantOpenFile with the link's words.
    // Without replace nothing that has the file's name is ever replaced: Commit fails with EEXIST
    // when something has it by then.
    explicit JucedFileOutputStream(const UnicodeString<1024>& path, bool replace = true);
    ~JucedFileOutputStream() override;

    // Writes out, checks and closes the new file, has the disk hold its bytes (once), then puts
    // it in place and has the disk hold the folder's new entry (once): after a power cut the file
    // is the old one or the new one, never an empty one. False (nothing replaced, new file removed) when any step
    // before the replacement failed. errorCode receives the error number.
    bool Commit(int32_t& errorCode);
    bool HasFailed() const { return mFailed; }
    const UnicodeString<1024>& GetPath() const { return mPath; }
    const std::string& GetTargetPath() const { return mTargetPath; }

    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes,
                                       Steinberg::int32* numBytesRead) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesWritten) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode,
                                       Steinberg::int64* result) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) SMTG_OVERRIDE;

    static constexpr size_t kBufferSize = 16384;
    static constexpr const char* kReadOnlyText = "The file is read-only; it was left as it is";
    // A new file of a save is named "." + the file's name + ".saving-<process id>-<n>".
    static constexpr const char* kSavingMark = ".saving-";
    // Leftovers of saves that were cut off are removed once this old.
    static constexpr int kStaleSaveAgeSeconds = 60;

    // Removes the new files that saves of preset files by processes no longer running left in a
    // folder of the library (a save killed before it put its file in place); files of running
    // processes, young ones and every name that is not a preset file's new file stay. Returns the
    // number removed.
    static int RemoveStaleSaveFiles(const std::string& folder);
    // The same for the new files of the one file named fileName in the folder.
    static int RemoveStaleSaveFilesOf(const std::string& folder, const std::string& fileName);

    // How a file or a folder is flushed to the disk (fsync by default); tests watch the calls.
    using DiskSync = int (*)(int fileDescriptor);
    static DiskSync SetDiskSync(DiskSync sync);

private:
    // The new file's descriptor behind a buffer of its own.
    class Output;

    void Discard();

    UnicodeString<1024> mPath;
    std::string mTargetPath;
    int mFolder = -1;         // the file's folder, held open
    std::string mTargetName;  // the file's name in it
    std::string mTempName;    // the new file's name in it
    std::unique_ptr<Output> mStream;
    juce::int64 mHighWater = 0; // the end of the bytes written so far
    bool mFailed = false;
    int mWriteError = 0; // the error number of the first write that failed
    bool mCommitted = false;
    bool mReplace = true;
};

// The UTF-16 units of a text (what the preset files and the preset code's names and paths count).
int Utf16Length(const juce::String& text);
// Paths: UTF-16 to the toolkit's text and back.
juce::String ToJuceString(const BaseUnicodeString& text);
// Sets text from the toolkit's text (all its UTF-16 units); false (reported, text cleared) when it
// does not fit. For names; a path goes through JucedFileManager::PathOf, which refuses one that
// does not fit in words.
bool SetFromJuceString(BaseUnicodeString& text, const juce::String& source);
template <uint16_t N>
UnicodeString<N> FromJuceString(const juce::String& source)
{
    UnicodeString<N> text;
    SetFromJuceString(text, source);
    return text;
}
} // namespace Sylo
