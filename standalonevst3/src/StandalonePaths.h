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
// Replaces a file's contents safely: the bytes go to a temporary file beside it, which is
// flushed to disk and then renamed over the old one, so a failure leaves the previous file
// intact. Creates the folder when needed. False (with errno's text in outError) on failure.
bool ReplaceFileContents(const std::string& path, const void* bytes, size_t size, std::string& outError);
} // namespace StandalonePaths
} // namespace Sylo
