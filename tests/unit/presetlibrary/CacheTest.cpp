#include "JuceMelvoraLib/src/JucedFileManager.h"
#include "JuceMelvoraLib/src/JucedPresetListCache.h"
#include "tests/support/Gate.h"
#include "tests/unit/presetlibrary/LibraryRig.h"

#include <atomic>
#include <fstream>
#include <future>

namespace Sylo::TestSupport
{
using namespace PresetQueries;
using Strings = std::vector<std::string>;

namespace
{
// A scan's reads of a file named "stuck.qrmp" wait at the test's gate until it opens. Each run of
// the test has a gate of its own, which outlives every thread that may still stand at it.
std::atomic<Gate*> sReadGate{nullptr};

void HoldStuckReads(const juce::File& file)
{
    if (file.getFileName() == "stuck.qrmp")
        sReadGate.load()->Pass();
}

// The threads of this process that bear the name.
int ThreadsNamed(const std::string& name)
{
    int count = 0;
    for (const auto& entry : juce::RangedDirectoryIterator(juce::File("/proc/self/task"), false, "*",
                                                           juce::File::findDirectories))
    {
        std::ifstream comm(entry.getFile().getFullPathName().toStdString() + "/comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            ++count;
    }
    return count;
}
} // namespace

// Deleting the list cache on the GUI thread never waits without bound for its scan: a scan that
// stands in a read the file system does not answer is left behind, and once the read returns it
// gives up, posts nothing, and its thread ends.
TEST_F(LibraryTest, DeletingTheCacheLeavesAScanStuckInAReadBehind)
{
    // A library of its own, which the controller's cache never reads.
    const std::string library = mHome.Path("Held Library");
    WriteFileBytes(library + "/User/Bank/stuck.qrmp", PresetBytes(u"Lead"));
    const int threadsBefore = ThreadsNamed("PresetCache");
    Gate& gate = *new Gate();
    sReadGate.store(&gate);
    const JucedPresetListCache::ReadWatch previous = JucedPresetListCache::SetReadWatch(&HoldStuckReads);
    std::unique_ptr<JucedPresetListCache> cache;
    OnGui([&] {
        cache = std::make_unique<JucedPresetListCache>(nullptr, JucedFileManager::PathOf(juce::String(library)),
                                                       PresetManager::kPresetExtension);
        cache->Refresh();
    });
    ASSERT_TRUE(gate.WaitFor(gate.mWaiting, 1));
    EXPECT_EQ(ThreadsNamed("PresetCache"), threadsBefore + 1);

    // Deleted on the GUI thread, as the manager deletes it. The bound catches the wait for the
    // read, not a slow machine.
    auto deleted = std::async(std::launch::async, [&] { OnGui([&] { cache.reset(); }); });
    const bool returned = deleted.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    gate.Open();
    deleted.get();
    EXPECT_TRUE(returned) << "the deletion waited for the read";

    ASSERT_TRUE(gate.WaitFor(gate.mPassed, 1));
    const auto start = std::chrono::steady_clock::now();
    while (ThreadsNamed("PresetCache") > threadsBefore
           && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ThreadsNamed("PresetCache"), threadsBefore);
    JucedPresetListCache::SetReadWatch(previous);
}

TEST_F(LibraryTest, OnlyExactTopFoldersCountAndFactoryBanksComeFirst)
{
    AddPreset("factory/Bank/a.qrmp", u"Lead"); // lower case: not the factory folder
    RescanAndWait();
    EXPECT_TRUE(Listing().empty());

    AddPreset("Factory/Basics/Lead 1.qrmp", u"Lead");
    AddPreset("Factory/Basics/Bass 1.qrmp", u"Bass");
    AddPreset("User/Basics/Mine.qrmp", u"Pad"); // named like a factory bank: hidden
    AddPreset("User/my bank/b.qrmp", u"Pad");
    AddPreset("User/My Bank 2/a.qrmp", u"Lead");
    RescanAndWait();
    EXPECT_EQ(Listing(), (Strings{"F:Basics/", "F:Basics/Bass 1:Bass", "F:Basics/Lead 1:Lead", "my bank/",
                                  "my bank/b:Pad", "My Bank 2/", "My Bank 2/a:Lead"}));
}

TEST_F(LibraryTest, NameLengthsEmptyBanksAndUnreadableFiles)
{
    const std::string name31(31, 'n');
    const std::string name32(32, 'm');
    AddPreset("User/Bank/" + name31 + ".qrmp", u"Pad");
    AddPreset("User/Bank/" + name32 + ".qrmp", u"Pad");
    AddPreset("User/" + name31 + "/x.qrmp", u"Pad");
    AddPreset("User/" + name32 + "/x.qrmp", u"Pad");
    // Capital extension, a README beside it: listed and kept.
    AddPreset("User/Copied/Loud.QRMP", u"Lead");
    WriteFileBytes(Lib("User/Copied/README.txt"), {'h', 'i'});
    // Not presets: a damaged file and one whose type block is of a newer version.
    WriteFileBytes(Lib("User/Bank/broken.qrmp"), {'R', 'I', 'F', 'F'});
    std::vector<uint8_t> newer = PresetBytes(u"Pad");
    newer[20] = 8;
    WriteFileBytes(Lib("User/Bank/newer.qrmp"), newer);
    // An empty user bank goes at the next refresh; one holding only a folder or a README stays.
    juce::File(Lib("User/Empty")).createDirectory();
    juce::File(Lib("User/Nested/inner")).createDirectory();
    WriteFileBytes(Lib("User/Notes/README.txt"), {'x'});
    juce::File(Lib("Factory/Empty Factory")).createDirectory();
    RescanAndWait();
    EXPECT_EQ(Listing(), (Strings{"Bank/", "Bank/" + name31 + ":Pad", "Copied/", "Copied/Loud:Lead", name31 + "/",
                                  name31 + "/x:Pad"}));
    EXPECT_FALSE(juce::File(Lib("User/Empty")).exists());
    EXPECT_TRUE(juce::File(Lib("User/Nested/inner")).isDirectory());
    EXPECT_TRUE(juce::File(Lib("User/Notes/README.txt")).existsAsFile());
    EXPECT_TRUE(juce::File(Lib("User/Copied/README.txt")).existsAsFile());
    EXPECT_TRUE(juce::File(Lib("Factory/Empty Factory")).isDirectory());
    EXPECT_TRUE(juce::File(Lib("User/Bank/broken.qrmp")).existsAsFile());
}

// A rescan reads the library where it lists it, off the message thread: while that thread is held
// the library is read (an emptied bank folder goes, which the listing does), and the new list is
// put in place once the thread is free again.
TEST_F(LibraryTest, ARescanReadsTheLibraryWhileTheMessageThreadIsHeld)
{
    AddPreset("User/Kept/a.qrmp", u"Lead");
    RescanAndWait();
    AddPreset("User/Kept/b.qrmp", u"Pad");
    juce::File(Lib("User/Emptied")).createDirectory();
    std::promise<void> held;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    OnGui([&] {
        Manager()->Rescan();
        juce::MessageManager::callAsync([&held, released] {
            held.set_value();
            released.wait();
        });
    });
    held.get_future().wait();
    bool readWhileHeld = false;
    for (int i = 0; i < 20000 && !readWhileHeld; ++i)
    {
        readWhileHeld = !juce::File(Lib("User/Emptied")).exists();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool readyWhileHeld = (*Holder())->IsReady();
    release.set_value();
    EXPECT_TRUE(readWhileHeld);
    EXPECT_FALSE(readyWhileHeld);
    WaitForList();
    EXPECT_EQ(Listing(), (Strings{"Kept/", "Kept/a:Lead", "Kept/b:Pad"}));
}

TEST_F(LibraryTest, QueriesFilterByBankAndTypeAndNeverWaitForTheRebuild)
{
    AddPreset("Factory/F1/f.qrmp", u"Lead");
    AddPreset("User/U1/a.qrmp", u"Pad");
    RescanAndWait();
    AddPreset("User/U1/b.qrmp", u"Lead");
    AddPreset("User/U2/c.qrmp", u"Pad");
    // Queries right after the rescan, on the GUI thread: they answer at once from the list as it
    // stands (the one from before the rescan, which is still pending after them: they did not
    // wait for it), and run no message loop (a message queued before them is still waiting after
    // them).
    bool dispatched = false;
    std::vector<NameString> before;
    OnGui([&] {
        juce::MessageManager::callAsync([&dispatched] { dispatched = true; });
        Manager()->Rescan();
        EXPECT_FALSE((*Holder())->IsReady());
        std::vector<NameString> banks, types, presetBanks, presetTypes;
        GetFilteredPresetLists(Holder(), N(""), N(""), banks, types, before, presetBanks, presetTypes);
        EXPECT_NE(FindPreset(Holder(), N("U1"), N(""), N("a")), nullptr);
        EXPECT_EQ(FindPreset(Holder(), N(""), N(""), N("b")), nullptr);
        EXPECT_FALSE(dispatched);
        EXPECT_FALSE((*Holder())->IsReady());
    });
    EXPECT_EQ(before, (std::vector<NameString>{N("f"), N("a")}));
    WaitForList();
    EXPECT_TRUE(dispatched);
    OnGui([&] {
        EXPECT_EQ(FindPreset(Holder(), N("U1"), N("Lead"), N("")), FindPreset(Holder(), N(""), N(""), N("b")));
        EXPECT_EQ(FindPreset(Holder(), N("U2"), N("Lead"), N("")), nullptr);
        EXPECT_TRUE(IsFactoryBank(Holder(), N("F1")));
        EXPECT_FALSE(IsFactoryBank(Holder(), N("U1")));
        EXPECT_FALSE(IsFactoryBank(Holder(), N("none")));

        std::vector<NameString> banks, types, names, presetBanks, presetTypes;
        GetFilteredPresetLists(Holder(), N("All Banks"), N("Pad"), banks, types, names, presetBanks, presetTypes);
        EXPECT_EQ(banks, (std::vector<NameString>{N("F1"), N("U1"), N("U2")}));
        EXPECT_EQ(types, (std::vector<NameString>{N("Lead"), N("Pad")}));
        EXPECT_EQ(names, (std::vector<NameString>{N("a"), N("c")}));
        EXPECT_EQ(presetBanks, (std::vector<NameString>{N("U1"), N("U2")}));

        std::vector<BankAndName> collected;
        CollectPresets(Holder(), N(""), N("Lead"), collected, true);
        ASSERT_EQ(collected.size(), 1u);
        EXPECT_EQ(collected[0].mName, N("b"));
        CollectPresets(Holder(), N(""), N("Lead"), collected, false);
        EXPECT_EQ(collected.size(), 2u);

        std::vector<NameString> toDelete;
        CollectBanksToDelete(Holder(), N("U1"), N(""), N(""), toDelete);
        EXPECT_EQ(toDelete, (std::vector<NameString>{N("U1")}));
        CollectBanksToDelete(Holder(), N("All Banks"), N("Pad"), N(""), toDelete);
        EXPECT_EQ(toDelete, (std::vector<NameString>{N("U2")})); // U1 keeps its Lead
        CollectBanksToDelete(Holder(), N("F1"), N(""), N(""), toDelete);
        EXPECT_TRUE(toDelete.empty());
    });
}

TEST(PresetNames, LegalNames)
{
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "All Banks", "All Types", "tab\there"})
        EXPECT_FALSE(IsLegalName(N(bad))) << bad;
    EXPECT_FALSE(IsLegalName(N(std::string(32, 'x'))));
    for (const char* good : {"Bank A", "...x", "Lead 1_LD", "Élan"})
        EXPECT_TRUE(IsLegalName(N(good))) << good;
    EXPECT_TRUE(IsLegalName(N(std::string(31, 'x'))));
}
} // namespace Sylo::TestSupport
