/*
 * Indexes the preset files of one bank folder by name from a single listing, and keeps that index
 * current as an operation adds or removes files. The constructor lists the folder, then groups
 * every file whose name ends with the extension in any letter case under one Preset through
 * PresetNamed, which keeps mPresets and mIndex in step. Pick then chooses each preset's file. Add
 * and Remove change the same structures and run Pick again, so Find, FileOf and LinkInTheWay see
 * the operation's own changes.
 */
#include "JuceMelvoraLib/src/PresetBankFolder.h"

#include "JuceMelvoraLib/src/JucedFileManager.h"

#include <algorithm>
#include <sys/stat.h>

namespace Sylo
{
bool PresetBankFolder::File::IsLink() const
{
    // This reads the mode bits stored at listing or Add time, not the file as it is now.
    return S_ISLNK(mode_t(mMode));
}

PresetBankFolder::PresetBankFolder(const juce::File& folder, const juce::String& extension,
                                   juce::StringArray* unnamed)
    : mFolder(folder), mExtension(extension)
{
    juce::StringArray notText;
    const std::vector<JucedFileManager::FolderEntry> entries =
        JucedFileManager::ListFolder(folder, &notText, &mLink, &mError);
    // Entries whose names are not valid text still count as the folder holding something.
    mHoldsAnything = !entries.empty() || !notText.isEmpty();
    // The link rule is asked for a name inside the folder rather than for the folder itself.
    mFollowsLinks = !JucedFileManager::KeepsLinks(folder.getFullPathName().toStdString() + "/-",
                                                  JucedFileManager::LinkUse::kRead);
    if (unnamed != nullptr)
        unnamed->addArray(notText);
    for (const JucedFileManager::FolderEntry& entry : entries)
    {
        const juce::String name = PresetNameOf(entry.mName, mExtension);
        // Folders and files without the extension are skipped.
        if (entry.IsFolder() || name.isEmpty())
            continue;
        // Where links are followed a link counts as what it leads to; elsewhere it is no file to
        // read.
        bool regular = S_ISREG(entry.mMode);
        if (S_ISLNK(entry.mMode) && mFollowsLinks)
            regular = JucedFileManager::IsRegularFile(entry.mFile);
        PresetNamed(name).mFiles.push_back({entry.mFile, regular, entry.mMode});
    }
    for (Preset& preset : mPresets)
        Pick(preset);
}

juce::String PresetBankFolder::PresetNameOf(const juce::String& fileName, const juce::String& extension)
{
    // ".QRMP" files copied from another system are presets too.
    if (fileName.length() <= extension.length() || !fileName.endsWithIgnoreCase(extension))
        return {};
    return fileName.dropLastCharacters(extension.length());
}

PresetBankFolder::Preset& PresetBankFolder::PresetNamed(const juce::String& name)
{
    // The new index equals the slot about to be appended. Presets are never erased, so stored
    // indices stay valid.
    const auto at = mIndex.emplace(name, mPresets.size());
    if (at.second)
    {
        mPresets.emplace_back();
        mPresets.back().mName = name;
    }
    return mPresets[at.first->second];
}

// Regular files take precedence, falling back to all files when none is regular. The second pass,
// which compares the extension in its exact case, overrides the first. For example, with regular
// files "A.QRMP" and "A.qrmp", the first pass picks 0 and the second picks 1.
void PresetBankFolder::Pick(Preset& preset) const
{
    bool anyRegular = false;
    for (const File& file : preset.mFiles)
        anyRegular = anyRegular || file.mRegular;
    preset.mPick = 0;
    for (size_t i = 0; i < preset.mFiles.size(); ++i)
        if (preset.mFiles[i].mRegular || !anyRegular)
        {
            preset.mPick = i;
            break;
        }
    for (size_t i = 0; i < preset.mFiles.size(); ++i)
        if ((preset.mFiles[i].mRegular || !anyRegular) && preset.mFiles[i].mPath.getFileName().endsWith(mExtension))
        {
            preset.mPick = i;
            break;
        }
}

bool PresetBankFolder::HoldsAPreset() const
{
    return std::any_of(mPresets.begin(), mPresets.end(),
                       [](const Preset& preset) { return !preset.mFiles.empty() && preset.GetPick().mRegular; });
}

const PresetBankFolder::Preset* PresetBankFolder::Find(const juce::String& name) const
{
    const auto at = mIndex.find(name);
    // A preset left with no files counts as not found.
    if (at == mIndex.end() || mPresets[at->second].mFiles.empty())
        return nullptr;
    return &mPresets[at->second];
}

juce::File PresetBankFolder::FileOf(const juce::String& name) const
{
    if (const Preset* preset = Find(name))
        return preset->GetPick().mPath;
    // With no file for the name, the path a new file of that name would take is returned.
    return JucedFileManager::JoinPath(mFolder, name + mExtension);
}

juce::String PresetBankFolder::LinkInTheWay(const juce::String& name, juce::File& path) const
{
    path = FileOf(name);
    // A link above or at the folder is reported first, for the path whether or not the preset
    // exists.
    if (mLink.isNotEmpty())
        return JucedFileManager::LinkPredicate(path.getFullPathName(), mLink);
    if (mFollowsLinks)
        return {};
    // When links are not followed, the first listed file of the preset that is a link is reported,
    // and path is set to it.
    if (const Preset* preset = Find(name))
        for (const File& file : preset->mFiles)
            if (file.IsLink())
            {
                path = file.mPath;
                return JucedFileManager::LinkPredicate(path.getFullPathName(), path.getFullPathName());
            }
    return {};
}

void PresetBankFolder::Add(const juce::File& file, bool regular)
{
    const juce::String name = PresetNameOf(file.getFileName(), mExtension);
    if (name.isEmpty())
        return;
    // Removing first keeps the same file from being listed twice when it is added again.
    Remove(file);
    Preset& preset = PresetNamed(name);
    const juce::String fileName = file.getFileName();
    // The file goes before the first listed file that should follow it, which keeps the listing
    // order.
    const auto at = std::find_if(preset.mFiles.begin(), preset.mFiles.end(), [&fileName](const File& listed) {
        return JucedFileManager::ListedBefore(fileName, listed.mPath.getFileName());
    });
    // Only the file-type bit is made up: regular or nothing, so an added file never reads as a
    // link.
    preset.mFiles.insert(at, {file, regular, uint32_t(regular ? S_IFREG : 0)});
    Pick(preset);
}

void PresetBankFolder::Remove(const juce::File& file)
{
    // A file whose name is not a known preset's is ignored.
    const auto at = mIndex.find(PresetNameOf(file.getFileName(), mExtension));
    if (at == mIndex.end())
        return;
    Preset& preset = mPresets[at->second];
    preset.mFiles.erase(std::remove_if(preset.mFiles.begin(), preset.mFiles.end(),
                                       [&file](const File& listed) { return listed.mPath == file; }),
                        preset.mFiles.end());
    Pick(preset);
}
} // namespace Sylo
