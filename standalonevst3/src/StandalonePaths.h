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

// Flushes the folder that holds the path, so that a rename made in it survives a power cut.
void FlushFolderOf(const std::string& path);

// Whole contents of a regular file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<char>& outBytes);

// The two last-state files belong together: a run writes them as one pair, and only while it
// holds the folder's lock (LastStateFolderLock). Both are written in full to
// "<file>.tmp-<process id>" (a name of this process's own) and flushed, renamed to "<file>.new"
// (the processor's first: the controller's "<file>.new" marks the pair complete), then renamed
// over the files (again the processor's first); the folder is flushed after each step, so that a
// power cut leaves the renames it had reached. A run killed at any point leaves either the
// previous pair or the new pair complete; FinishInterruptedSave puts it in place before the files
// are read or written again. The folder is created when needed. False with the reason in
// outError; the previous pair is then left as it was.
bool WriteLastStatePair(const LastStatePaths& paths, const std::vector<char>& processor,
                        const std::vector<char>& controller, std::string& outError);
// Only with the folder's lock held (or no lock to hold): completes a pair that a killed run had
// already marked complete, and removes the temporary files of a pair that was never complete
// ("<file>.tmp-<process id>" of any process, "<file>.tmp", the processor's lone "<file>.new").
// While the lock is held no other program is saving, so whatever is left is a killed run's.
void FinishInterruptedSave(const LastStatePaths& paths);
// For a program that could not have the folder's lock (another one holds it, stuck in its save):
// the pair is written beside the files as "<file>.unsaved-<yyyymmdd-hhmmss>" ("-2", "-3", ...
// when taken), flushed, without touching the files or the other program's save in progress. The
// two new paths, or empty with the reason (nothing is left behind then).
std::vector<std::string> WriteLastStateAside(const LastStatePaths& paths, const std::vector<char>& processor,
                                             const std::vector<char>& controller, std::string& outError);
// Renames a file or folder to "<path>.unrestored-<yyyymmdd-hhmmss>" (with "-2", "-3", ... when
// that name is taken), never replacing anything. The new path, or empty with the reason.
std::string KeepAside(const std::string& path, std::string& outError);

// Holds the product folder's advisory lock while the last state is read or written, so that two
// programs started at once do not interleave their files. Waits at most about two seconds, then
// goes on without it (a program that holds it that long is stuck, and waiting would block the
// message thread); a program without it reads the files as they are and writes nothing there
// (FinishInterruptedSave and WriteLastStatePair are the lock holder's).
class LastStateFolderLock
{
public:
    explicit LastStateFolderLock(const LastStatePaths& paths);
    ~LastStateFolderLock();
    LastStateFolderLock(const LastStateFolderLock&) = delete;
    LastStateFolderLock& operator=(const LastStateFolderLock&) = delete;
    bool IsHeld() const { return mHeld; }
    // The lock was there to take and another program kept it for the whole wait. (A folder that
    // cannot be opened has no lock to hold: the files' own errors say what is wrong.)
    bool IsHeldElsewhere() const { return mFd >= 0 && !mHeld; }

private:
    int mFd = -1;
    bool mHeld = false;
};
} // namespace StandalonePaths
} // namespace Sylo
