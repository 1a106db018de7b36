#pragma once
// Where the standalone program finds the plug-in and keeps the plug-in's last state, and the
// file operations on the last-state files.
#include <string>
#include <vector>

namespace Sylo
{
namespace StandalonePaths
{
struct LastStatePaths
{
    std::string mController; // "Vantorin Qorm V_Last.statec"
    std::string mProcessor;  // "Vantorin Qorm V_Last.statep"
};

// $XDG_DATA_HOME (else ~/.local/share) + "/Melvora/Vantorin Qorm V".
std::string ProductDataFolder();
LastStatePaths GetLastStatePaths();
// "Standalone.pref" in the product data folder.
std::string SettingsFilePath();
// The installed bundle: ~/.vst3/Vantorin Qorm V.vst3.
std::string DefaultModulePath();
// A bundle folder ("<name>.vst3") gives the library inside it
// ("<name>.vst3/Contents/x86_64-linux/<name>.so"); any other path is the library itself.
std::string ResolveModuleBinary(const std::string& modulePath);

// Whole contents of a regular file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<char>& outBytes);

// The two last-state files belong together: a run writes them as one pair. Both are written in
// full to "<file>.tmp" and flushed, renamed to "<file>.new" (the processor's first: the
// controller's "<file>.new" marks the pair complete), then renamed over the files (again the
// processor's first). A run killed at any point leaves either the previous pair or the new pair
// complete; FinishInterruptedSave puts it in place before the files are read or written again.
// The folder is created when needed. False with the reason in outError; the previous pair is
// then left as it was.
bool WriteLastStatePair(const LastStatePaths& paths, const std::vector<char>& processor,
                        const std::vector<char>& controller, std::string& outError);
// Completes a pair that a killed run had already marked complete, and removes the temporary
// files of a pair that was never complete ("<file>.tmp", the processor's lone "<file>.new").
void FinishInterruptedSave(const LastStatePaths& paths);
// Renames a file or folder to "<path>.unrestored-<yyyymmdd-hhmmss>" (with "-2", "-3", ... when
// that name is taken), never replacing anything. The new path, or empty with the reason.
std::string KeepAside(const std::string& path, std::string& outError);

// Holds the product folder's advisory lock while the last state is read or written, so that two
// programs started at once do not interleave their files. Waits at most about two seconds, then
// goes on without it (a program that holds it that long is stuck, and waiting would block the
// message thread).
class LastStateFolderLock
{
public:
    explicit LastStateFolderLock(const LastStatePaths& paths);
    ~LastStateFolderLock();
    LastStateFolderLock(const LastStateFolderLock&) = delete;
    LastStateFolderLock& operator=(const LastStateFolderLock&) = delete;
    bool IsHeld() const { return mHeld; }

private:
    int mFd = -1;
    bool mHeld = false;
};
} // namespace StandalonePaths
} // namespace Sylo
