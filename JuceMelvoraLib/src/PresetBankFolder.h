#pragma once
// One bank folder of the preset library as one listing of it saw it, with its presets by name.
// Within a bank a preset is its name: files whose names differ only in the letter case of the
// extension name one preset, and one of them is the preset. A library operation lists each folder
// it works in once and looks every preset up in that listing, so that its cost per preset does not
// grow with the size of the bank.
#include <juce_core/juce_core.h>

#include <cerrno>
#include <unordered_map>
#include <vector>

namespace Sylo
{
class PresetBankFolder
{
public:
    struct File
    {
        juce::File mPath;
        bool mRegular = false; // a regular file, or a link that leads to one where links are followed
        uint32_t mMode = 0;    // the file type bits as the listing saw them (a link is a link)

        bool IsLink() const;
    };
    struct Preset
    {
        juce::String mName;
        // Every entry of the folder but a folder that names the preset, in listing order.
        std::vector<File> mFiles;
        // The one that is the preset: of the regular files the one whose extension is written as
        // ours, else the first; the same among all of them when none is a regular file.
        size_t mPick = 0;

        const File& GetPick() const { return mFiles[mPick]; }
    };

    PresetBankFolder() = default;
    // Lists the folder (nothing when it cannot be read: GetError says why). Entries whose names are
    // not valid UTF-8 are left out; their printable paths go to unnamed. Links are followed only
    // where the library's rule lets a read follow them.
    PresetBankFolder(const juce::File& folder, const juce::String& extension, juce::StringArray* unnamed = nullptr);

    const juce::File& GetFolder() const { return mFolder; }
    // The link that stood in the way of the folder (itself, or a folder above it in the library),
    // so that nothing was listed; empty when none did.
    const juce::String& GetLink() const { return mLink; }
    // Whether the listing followed links in the folder.
    bool FollowsLinks() const { return mFollowsLinks; }
    // The system's error number when the folder could not be listed, or not whole (ENOENT: it is
    // not there, ELOOP: a link stood in the way, EACCES: the user may not read it); 0 when it was.
    int GetError() const { return mError; }
    // The folder is there, but what it holds could not be seen: none of its presets can be said to
    // be gone.
    bool IsUnreadable() const { return mError != 0 && mError != ENOENT && mLink.isEmpty(); }
    // What stands in the way of a library operation on a preset of this folder (found or not) or on
    // its files: "is reached through the link ..." when the folder lies behind a link, "is a link"
    // when one of the preset's files is one; otherwise empty. path: the file it names.
    juce::String LinkInTheWay(const juce::String& name, juce::File& path) const;
    // The folder held any entry at all when it was listed.
    bool HoldsAnything() const { return mHoldsAnything; }
    // Some preset of it is a file to read (what makes a folder a bank of the list).
    bool HoldsAPreset() const;
    // The presets in listing order (a preset whose files an operation removed has none left).
    const std::vector<Preset>& GetPresets() const { return mPresets; }
    // The preset of that name; none when no file names it.
    const Preset* Find(const juce::String& name) const;
    // The file of the preset of that name: the one that is the preset, else the name and the
    // extension joined to the folder.
    juce::File FileOf(const juce::String& name) const;

    // An operation's own changes, so that its later look-ups see them: a file it made or moved
    // here, and a file it removed or moved away.
    void Add(const juce::File& file, bool regular);
    void Remove(const juce::File& file);

    // The preset name of a file name: the name without the extension, which it ends with in any
    // letter case; empty when it is not a preset file's name.
    static juce::String PresetNameOf(const juce::String& fileName, const juce::String& extension);

private:
    Preset& PresetNamed(const juce::String& name);
    void Pick(Preset& preset) const;

    juce::File mFolder;
    juce::String mLink;
    int mError = 0;
    bool mFollowsLinks = true;
    juce::String mExtension;
    bool mHoldsAnything = false;
    std::vector<Preset> mPresets;
    std::unordered_map<juce::String, size_t> mIndex;
};
} // namespace Sylo
