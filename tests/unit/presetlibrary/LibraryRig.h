#pragma once
// A preset library made of real preset files in a temporary data folder, a controller whose
// preset manager works on it, and dialogs that tests answer.
#include "JuceMelvoraLib/src/IPresetDialogs.h"
#include "JuceMelvoraLib/src/JucedFileStream.h"
#include "JuceMelvoraLib/src/PresetArchive.h"
#include "WrapperLib/src/Preset/PresetQueries.h"
#include "tests/unit/presets/PresetRig.h"

#include <juce_events/juce_events.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Sylo::TestSupport
{
class ScriptedDialogs : public IPresetDialogs
{
public:
    bool ChooseExportFile(std::string& path) override
    {
        mExportAsked = true;
        path = mExportPath;
        return !mExportPath.empty();
    }
    bool ChooseImportFile(std::string& path) override
    {
        path = mImportPath;
        return !mImportPath.empty();
    }
    int AskOverwrite(const std::string& text) override
    {
        mQuestions.push_back(text);
        return mAnswer;
    }
    void ShowMessage(const std::string& title, const std::string& text) override
    {
        mMessages.push_back(title + ": " + text);
    }

    std::string mExportPath;
    std::string mImportPath;
    int mAnswer = kOverwrite;
    bool mExportAsked = false;
    std::vector<std::string> mQuestions;
    std::vector<std::string> mMessages;
};

class LibraryTest : public PresetTest
{
protected:
    // The entries of an archive, in its order: name and bytes (empty when it cannot be read).
    static std::vector<std::pair<std::string, std::vector<uint8_t>>> ArchiveEntries(const std::string& archive)
    {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
        juce::FileInputStream in{juce::File(archive)};
        PresetArchive::Reader reader;
        juce::String why;
        if (!in.openedOk() || !reader.Open(in, why))
            return out;
        for (size_t i = 0; i < reader.GetEntries().size(); ++i)
        {
            juce::MemoryBlock data;
            reader.ReadEntry(i, data, why);
            const auto* bytes = static_cast<const uint8_t*>(data.getData());
            out.emplace_back(reader.GetEntries()[i].mName.toStdString(),
                             std::vector<uint8_t>(bytes, bytes + data.getSize()));
        }
        return out;
    }

    void SetUp() override
    {
        PresetTest::SetUp();
        // One real preset file, whose type field is patched for each copy.
        ASSERT_EQ(mController->SavePresetToFile(mHome.Path("template.qrmp").c_str()), Steinberg::kResultOk);
        ASSERT_TRUE(mController->WaitIdle());
        mTemplate = ReadFileBytes(mHome.Path("template.qrmp"));
        juce::File(mHome.Path("template.qrmp")).deleteFile();
        Manager()->SetDialogs(&mDialogs);
    }

    JucedPresetManager* Manager() { return mController->GetPresetManager(); }
    IPresetListCache** Holder() { return Manager()->GetPresetListCacheHolder(); }

    std::string Lib(const std::string& relative) { return mHome.Path("Melvora/Vantorin Qorm V/Preset Library/" + relative); }

    std::vector<uint8_t> PresetBytes(const std::u16string& type)
    {
        std::vector<uint8_t> bytes = mTemplate;
        std::memset(bytes.data() + 24, 0, 64);
        std::memcpy(bytes.data() + 24, type.data(), type.size() * 2);
        return bytes;
    }
    void AddPreset(const std::string& relative, const std::u16string& type)
    {
        WriteFileBytes(Lib(relative), PresetBytes(type));
    }
    // Writes an archive file of the entries given (name in the archive, bytes).
    static void WriteArchive(const std::string& path,
                             const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries)
    {
        std::vector<PresetArchive::EntryToWrite> toWrite(entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
        {
            toWrite[i].mName = juce::String::fromUTF8(entries[i].first.c_str());
            toWrite[i].mData.append(entries[i].second.data(), entries[i].second.size());
        }
        juce::MemoryOutputStream zip;
        ASSERT_TRUE(PresetArchive::Write(zip, toWrite));
        const auto* bytes = static_cast<const uint8_t*>(zip.getData());
        WriteFileBytes(path, std::vector<uint8_t>(bytes, bytes + zip.getDataSize()));
    }

    // Runs on the toolkit's thread, as the editor does; waits for the list afterwards.
    void OnGui(const std::function<void()>& work) { OnMessageThread(work); }
    void RescanAndWait()
    {
        OnGui([this] { Manager()->Rescan(); });
        WaitForList();
    }
    // Waits here, off the toolkit's thread (which never waits for them), until a running import
    // has ended and the list's pending rebuild is done. The bound catches a hang: an import syncs
    // every file it writes and its folder, and on a loaded disk each sync can take tens of
    // milliseconds, so hundreds of entries may take a minute.
    void WaitForList()
    {
        const auto start = std::chrono::steady_clock::now();
        while ((Manager()->IsImportRunning() || !(*Holder())->IsReady())
               && std::chrono::steady_clock::now() - start < std::chrono::seconds(180))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_FALSE(Manager()->IsImportRunning());
        EXPECT_TRUE((*Holder())->IsReady());
    }

    // "bank/preset:type" for every listed preset, "bank/" for a bank, factory banks marked "F:".
    std::vector<std::string> Listing()
    {
        std::vector<std::string> out;
        OnGui([&] {
            for (const BankInfo* bank : (*Holder())->WaitForBanks())
            {
                const std::string b = (bank->IsFactory() ? "F:" : "") + ToJuceString(bank->GetName()).toStdString();
                out.push_back(b + "/");
                for (const PresetInfo* p : bank->GetPresets())
                    out.push_back(b + "/" + ToJuceString(p->GetName()).toStdString() + ":"
                                  + ToJuceString(p->GetType().GetName()).toStdString());
            }
        });
        return out;
    }

    ScriptedDialogs mDialogs;
    std::vector<uint8_t> mTemplate;
};

// Little-endian fields of archives made by hand.
inline void Put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// HOME and the working folder point at folders of the test's own while this lives.
class HomeAndWorkFolders
{
public:
    HomeAndWorkFolders(const std::string& home, const std::string& work)
    {
        const char* old = std::getenv("HOME");
        mOldHome = old != nullptr ? old : "";
        char cwd[4096] = {};
        mOldWorkFolder = ::getcwd(cwd, sizeof(cwd)) != nullptr ? cwd : "/";
        juce::File(home).createDirectory();
        juce::File(work).createDirectory();
        ::setenv("HOME", home.c_str(), 1);
        mMoved = ::chdir(work.c_str()) == 0;
    }
    ~HomeAndWorkFolders()
    {
        EXPECT_EQ(::chdir(mOldWorkFolder.c_str()), 0);
        if (mOldHome.empty())
            ::unsetenv("HOME");
        else
            ::setenv("HOME", mOldHome.c_str(), 1);
    }
    HomeAndWorkFolders(const HomeAndWorkFolders&) = delete;
    HomeAndWorkFolders& operator=(const HomeAndWorkFolders&) = delete;
    bool IsReady() const { return mMoved; }

private:
    std::string mOldHome, mOldWorkFolder;
    bool mMoved = false;
};

using FolderSnapshot = std::map<std::string, std::string>;

// Every file and folder below a folder with its bytes ("<folder>" for a folder, "<link> " and its
// target for a link, "<other>" for a named pipe, a device or a socket, which are never opened),
// links not followed.
inline void TakeSnapshot(const std::string& folder, const std::string& prefix, FolderSnapshot& out)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "/" + name;
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
        {
            out[prefix + name] = "<folder>";
            TakeSnapshot(path, prefix + name + "/", out);
        }
        else if (S_ISLNK(info.st_mode))
        {
            char target[4096] = {};
            const ssize_t length = ::readlink(path.c_str(), target, sizeof(target) - 1);
            out[prefix + name] = "<link> " + std::string(target, size_t(std::max<ssize_t>(length, 0)));
        }
        else if (!S_ISREG(info.st_mode))
            out[prefix + name] = "<other>";
        else
        {
            const std::vector<uint8_t> bytes = ReadFileBytes(path);
            out[prefix + name] = std::string(bytes.begin(), bytes.end());
        }
    }
    ::closedir(dir);
}

inline FolderSnapshot TakeSnapshot(const std::string& folder)
{
    FolderSnapshot out;
    TakeSnapshot(folder, "", out);
    return out;
}

// What changed from one snapshot to another: "added", "removed" or "changed" and the path.
inline std::vector<std::string> SnapshotChanges(const FolderSnapshot& before, const FolderSnapshot& after)
{
    std::vector<std::string> changes;
    for (const auto& [path, bytes] : before)
        if (after.count(path) == 0)
            changes.push_back("removed " + path);
        else if (after.at(path) != bytes)
            changes.push_back("changed " + path);
    for (const auto& entry : after)
        if (before.count(entry.first) == 0)
            changes.push_back("added " + entry.first);
    return changes;
}

// A process id that no process has any more: a child that has ended and been waited for.
inline pid_t EndedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// Gives a file a modification time the given number of seconds ago.
inline void Age(const std::string& path, int seconds)
{
    const time_t then = ::time(nullptr) - seconds;
    utimbuf times{then, then};
    ::utime(path.c_str(), &times);
}

// The name of the new file that a save of the file name by process pid left behind.
inline std::string Leftover(const std::string& name, pid_t pid, int n)
{
    return "." + name + JucedFileOutputStream::kSavingMark + std::to_string(pid) + "-" + std::to_string(n);
}

inline NameString N(const std::string& utf8)
{
    return U16<128>(utf8);
}
} // namespace Sylo::TestSupport
