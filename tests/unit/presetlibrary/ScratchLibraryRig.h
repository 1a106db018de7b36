#pragma once
// A preset library in a data folder of a test case's own, with the home folder and the working
// folder pointed at folders of the test's own and sentinel files around them, so that a test can
// compare everything outside the library byte for byte before and after an operation.
#include "tests/unit/presetlibrary/LibraryRig.h"

#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Sylo::TestSupport
{
using Strings = std::vector<std::string>;

inline std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A home folder and a working folder of the test's own, and for each case a data folder whose path
// has the length the case asks for; a sentinel file in each of them and beside the library.
class ScratchLibraryTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        mScratch = mHome.Path("scratch");
        for (const char* folder : {"home", "work"})
            WriteFileBytes(mScratch + "/" + folder + "/sentinel.txt", Bytes(std::string("the user's own ") + folder));
        mFolders = std::make_unique<HomeAndWorkFolders>(mScratch + "/home", mScratch + "/work");
        ASSERT_TRUE(mFolders->IsReady());
    }
    void TearDown() override
    {
        mFolders.reset();
        LibraryTest::TearDown();
    }

    static std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

    // Where the library lies: in the data folder, in a data folder that is a link to another
    // folder, or in another folder that a link in the data folder leads to (a library kept on
    // another disk).
    enum class Place
    {
        kPlain,
        kDataFolderIsLink,
        kLibraryIsLink,
    };

    // A new data folder whose path is length characters long (0: a short one) and a controller on
    // it; the files outside the library are taken down afterwards.
    void UseDataFolder(int caseNumber, int length, Place place = Place::kPlain)
    {
        if (mController != nullptr)
            Close(mController);
        std::string data = mScratch + "/data" + std::to_string(caseNumber);
        while (length > 0 && int(data.size()) + 1 < length)
        {
            const int step = std::min(200, length - int(data.size()) - 1);
            // A last step of one character would leave none for the step after it.
            data += "/" + std::string(size_t(length - int(data.size()) - 1 - step == 1 ? step - 1 : step), 'd');
        }
        ASSERT_TRUE(length == 0 || int(data.size()) == length) << data.size();
        mData = data;
        mProduct = mData + "/Melvora/Vantorin Qorm V";
        mLibrary = mProduct + "/Preset Library";
        const std::string elsewhere = mScratch + "/elsewhere" + std::to_string(caseNumber);
        mRealLibrary = place == Place::kLibraryIsLink ? elsewhere + "/Library"
                       : place == Place::kDataFolderIsLink ? elsewhere + "/Melvora/Vantorin Qorm V/Preset Library"
                                                           : mLibrary;
        if (place != Place::kPlain)
        {
            juce::File(mRealLibrary).createDirectory();
            juce::File(mData).getParentDirectory().createDirectory();
            const std::string from = place == Place::kLibraryIsLink ? mLibrary : mData;
            juce::File(from).getParentDirectory().createDirectory();
            ASSERT_EQ(::symlink((place == Place::kLibraryIsLink ? mRealLibrary : elsewhere).c_str(), from.c_str()), 0);
        }
        WriteFileBytes(mData + "/sentinel.txt", Bytes("beside the maker's folder"));
        WriteFileBytes(mProduct + "/sentinel.txt", Bytes("beside the library"));
        ::setenv("XDG_DATA_HOME", mData.c_str(), 1);
        mController = MakeController();
        Manager()->SetDialogs(&mDialogs);
        WaitForList();
        mOutsideBefore = Outside();
    }

    // Everything below the scratch folder but the library (links not followed).
    FolderSnapshot Outside()
    {
        FolderSnapshot all = TakeSnapshot(mScratch);
        const std::string library = mRealLibrary.substr(mScratch.size() + 1);
        for (auto it = all.begin(); it != all.end();)
            it = it->first == library || it->first.rfind(library + "/", 0) == 0 ? all.erase(it) : std::next(it);
        return all;
    }
    // The files below the library.
    Strings LibraryFiles()
    {
        Strings files;
        for (const auto& [path, bytes] : TakeSnapshot(mLibrary))
            if (bytes != "<folder>")
                files.push_back(path);
        return files;
    }
    std::string Words(const std::string& text)
    {
        return Replace(Replace(Replace(Replace(text, "{lib}", mLibrary), "{product}", mProduct), "{data}", mData),
                       "{work}", mScratch + "/work");
    }

    void AddUserPreset(const std::string& relative, const std::u16string& type)
    {
        WriteFileBytes(mLibrary + "/" + relative, PresetBytes(type));
    }
    void Import(const std::string& archive)
    {
        mDialogs.mImportPath = archive;
        OnGui([&] { Manager()->ImportPresets(); });
        WaitForList();
    }
    void ImportEntries(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries)
    {
        WriteArchive(mData + "/in.qrmx", entries);
        Import(mData + "/in.qrmx");
        juce::File(mData + "/in.qrmx").deleteFile();
    }
    bool Export(const std::string& bank, const std::string& type)
    {
        bool done = false;
        OnGui([&] { done = Manager()->ExportPresets(N(bank), N(type), N("")); });
        return done;
    }

    std::string mScratch, mData, mProduct, mLibrary;
    std::string mRealLibrary; // the library's folder itself, where no link leads any more
    std::unique_ptr<HomeAndWorkFolders> mFolders;
    FolderSnapshot mOutsideBefore;
};
} // namespace Sylo::TestSupport
