// Bank folders that the user may not read, as after a copy from another account: one without any
// permission and one without the search permission (its names can be read, nothing in it can be
// looked at), and the "User" folder itself. The listing names each among what it leaves out, with
// the system's reason; an export says what it left out instead of reporting a whole archive; a
// delete in such a bank does not take its presets for gone. The rows run as a user without root's
// override of permissions.
#include "tests/support/UnprivilegedUser.h"
#include "tests/unit/presetlibrary/LibraryRig.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>

namespace Sylo::TestSupport
{
namespace
{
using Strings = std::vector<std::string>;

class UnreadableBanksTest : public LibraryTest
{
protected:
    // The archive's entry names, or "none" when no archive was written.
    Strings Archived(const std::string& archive)
    {
        if (!juce::File(archive).existsAsFile())
            return {"none"};
        Strings names;
        for (const auto& entry : ArchiveEntries(archive))
            names.push_back(entry.first);
        return names;
    }
};
} // namespace

TEST_F(UnreadableBanksTest, AFolderThatCannotBeReadIsNamedAndAnExportSaysWhatItLeftOut)
{
    const std::string user = Lib("User");
    const std::string lib = user.substr(0, user.size() - 5);
    const std::string archive = mHome.Path("out.qrmx");
    const std::string denied = std::strerror(EACCES);
    const std::string listedWords = "These files of the preset library are not listed:\n";
    const std::string exportWords = "These files were not exported:\n";
    mDialogs.mExportPath = archive;
    bool result = false;
    const auto exportBank = [&](const std::string& bank) {
        OnGui([&] { result = Manager()->ExportPresets(N(bank), N(""), N("")); });
    };
    struct Row
    {
        const char* mWhat;
        std::string mShut;  // the folder below the library that cannot be read
        mode_t mMode;       // its permissions
        bool mAfterListing; // it cannot be read from after the listing on, else from before
        std::function<void()> mRun;
        Strings mSaid;      // "{lib}" is the library's folder
        bool mResult;
        Strings mListed;
        Strings mArchived;
    };
    const Strings openOnly = {"Open/", "Open/o:Lead"};
    const std::string shutLeftOut = listedWords + "{lib}/User/Shut: it could not be read (" + denied + ")\n";
    const std::string shutNotExported = exportWords + "{lib}/User/Shut: it could not be read (" + denied + ")\n";
    const std::vector<Row> rows = {
        {"a bank without permissions, listed", "User/Shut", 0000, false, [] {}, {shutLeftOut}, false, openOnly,
         {"none"}},
        {"a bank without the search permission, listed", "User/Shut", 0644, false, [] {}, {shutLeftOut}, false,
         openOnly, {"none"}},
        {"a bank without permissions, all exported", "User/Shut", 0000, false, [&] { exportBank("All Banks"); },
         {shutLeftOut, shutNotExported}, true, openOnly, {"Open/o.qrmp"}},
        {"a bank without the search permission, all exported", "User/Shut", 0644, false,
         [&] { exportBank("All Banks"); }, {shutLeftOut, shutNotExported}, true, openOnly, {"Open/o.qrmp"}},
        {"a bank without permissions, exported alone", "User/Shut", 0000, false, [&] { exportBank("Shut"); },
         {shutLeftOut, shutNotExported}, false, openOnly, {"none"}},
        {"the \"User\" folder without permissions, all exported", "User", 0000, false,
         [&] { exportBank("All Banks"); },
         {listedWords + "{lib}/User: it could not be read (" + denied + ")\n",
          exportWords + "{lib}/User: it could not be read (" + denied + ")\n"},
         false, {}, {"none"}},
        {"a bank that cannot be read since the listing, all exported", "User/Shut", 0000, true,
         [&] { exportBank("All Banks"); },
         {exportWords + "{lib}/User/Shut/s.qrmp: it could not be read (" + denied + ")\n"}, true,
         {"Open/", "Open/o:Lead", "Shut/", "Shut/s:Lead"}, {"Open/o.qrmp"}},
        // Its preset may well be there: it is not taken for gone.
        {"a bank that cannot be read since the listing, a preset of it deleted", "User/Shut", 0000, true,
         [&] {
             OnGui([&] { result = Manager()->DeletePresets(N("Shut"), N(""), N("s")); });
             WaitForList();
         },
         {"Error: {lib}/User/Shut/s.qrmp was not deleted: " + denied + "\n", shutLeftOut}, false, openOnly,
         {"none"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.mWhat);
        juce::File(archive).deleteFile();
        juce::File(user).deleteRecursively();
        AddPreset("User/Open/o.qrmp", u"Lead");
        AddPreset("User/Shut/s.qrmp", u"Lead");
        // Listed whole first: what the row's listing leaves out is news, and said.
        RescanAndWait();
        const std::string shut = lib + "/" + row.mShut;
        UnprivilegedUser::GiveFolder(mHome.Root().getFullPathName().toStdString());
        if (!row.mAfterListing)
        {
            ASSERT_EQ(::chmod(shut.c_str(), row.mMode), 0);
        }
        Strings said;
        Strings listed;
        {
            UnprivilegedUser unprivileged;
            if (!unprivileged.IsReady())
            {
                ::chmod(shut.c_str(), 0755);
                GTEST_SKIP() << "this runs as root, which reads every folder whatever its permissions say, and "
                                "the user nobody (65534) could not be taken on: "
                             << unprivileged.Why();
            }
            if (::access(lib.c_str(), R_OK | W_OK | X_OK) != 0)
            {
                ::chmod(shut.c_str(), 0755);
                GTEST_SKIP() << "the user nobody (65534) cannot reach the test's data folder " << lib
                             << " (a folder above it is closed to other users)";
            }
            size_t before = mController->Errors().size();
            RescanAndWait();
            if (row.mAfterListing)
            {
                ASSERT_EQ(::chmod(shut.c_str(), row.mMode), 0);
                before = mController->Errors().size();
            }
            result = false;
            row.mRun();
            const Strings errors = mController->Errors();
            said.assign(errors.begin() + long(before), errors.end());
            listed = Listing();
            ::chmod(shut.c_str(), 0755);
        }
        for (std::string& words : said)
            for (size_t at = words.find(lib); at != std::string::npos; at = words.find(lib, at))
                words.replace(at, lib.size(), "{lib}");
        EXPECT_EQ(said, row.mSaid);
        EXPECT_EQ(result, row.mResult);
        EXPECT_EQ(listed, row.mListed);
        EXPECT_EQ(Archived(archive), row.mArchived);
    }
}
} // namespace Sylo::TestSupport
