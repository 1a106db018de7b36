// The import call that hosts of our own make (IPresetFileAccess::ImportPresetArchive): it answers
// the import's questions without taking the editor's dialogs away, says whether the import
// started and wrote something, and never runs an import where its questions could not be answered.
#include "JuceMelvoraLib/src/PresetArchive.h"
#include "tests/unit/presetlibrary/LibraryRig.h"

#include <pthread.h>

#include <chrono>

namespace Sylo::TestSupport
{
namespace
{
using Strings = std::vector<std::string>;

class ImportCallTest : public LibraryTest
{
protected:
    // An archive of the presets named, each of the type given.
    std::string MakeArchive(const std::string& file, const Strings& presets)
    {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
        for (const std::string& preset : presets)
            entries.emplace_back(preset + ".qrmp", PresetBytes(u"Pad"));
        const std::string path = mHome.Path(file);
        WriteArchive(path, entries);
        return path;
    }
    Steinberg::tresult ImportCall(const std::string& archive, int answer)
    {
        return mController->ImportPresetArchive(archive.c_str(), answer);
    }
};

// No thread can be started while it lives: every new thread would need more stack than there is
// address space.
class NoNewThreads
{
public:
    NoNewThreads()
    {
        pthread_getattr_default_np(&mOld);
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, size_t(1) << 47);
        pthread_setattr_default_np(&attr);
        pthread_attr_destroy(&attr);
    }
    ~NoNewThreads()
    {
        pthread_setattr_default_np(&mOld);
        pthread_attr_destroy(&mOld);
    }

private:
    pthread_attr_t mOld;
};
} // namespace

// The editor's dialogs stay the manager's whatever thread the host calls from, and the host's
// answers reach only its own import.
TEST_F(ImportCallTest, TheEditorsDialogsStayWhileHostsImport)
{
    RescanAndWait();
    const std::string archive = MakeArchive("two.qrmx", {"Bank/one", "Bank/two"});
    IPresetDialogs* const editors = &mDialogs;
    // From the toolkit's own thread the call cannot wait: it returns with the import running.
    OnGui([&] {
        EXPECT_EQ(ImportCall(archive, IPresetDialogs::kOverwriteAll), Steinberg::kResultOk);
        EXPECT_TRUE(Manager()->IsImportRunning());
        EXPECT_EQ(Manager()->GetDialogs(), editors);
    });
    WaitForList();
    EXPECT_EQ(Manager()->GetDialogs(), editors);
    // Again from a thread of the host's own, over the presets the first one wrote: the questions
    // go to the host's answer, none to the editor.
    EXPECT_EQ(ImportCall(archive, IPresetDialogs::kOverwriteAll), Steinberg::kResultOk);
    EXPECT_EQ(Manager()->GetDialogs(), editors);
    EXPECT_TRUE(mDialogs.mQuestions.empty());
    // And an import that the editor starts asks the editor.
    mDialogs.mAnswer = IPresetDialogs::kKeepAll;
    mDialogs.mImportPath = archive;
    OnGui([&] { EXPECT_TRUE(Manager()->ImportPresets()); });
    WaitForList();
    EXPECT_EQ(mDialogs.mQuestions.size(), 1u);
    EXPECT_TRUE(mController->Errors().empty());
}

// Success is an import that started and wrote at least one preset; every other outcome is said.
TEST_F(ImportCallTest, SuccessOnlyWhenTheImportStartedAndWroteSomething)
{
    RescanAndWait();
    const std::string archive = MakeArchive("one.qrmx", {"Bank/one"});
    struct Case
    {
        std::string mWhat;
        std::string mArchive;
        int mAnswer;
        Steinberg::tresult mResult;
        Strings mErrors;
    };
    const std::vector<Case> cases = {
        {"a new preset", archive, IPresetDialogs::kOverwrite, Steinberg::kResultOk, {}},
        {"the same preset again, kept", archive, IPresetDialogs::kKeepLocal, Steinberg::kResultFalse, {}},
        {"the same preset again, overwritten", archive, IPresetDialogs::kOverwrite, Steinberg::kResultOk, {}},
        {"an archive that is not there", mHome.Path("none.qrmx"), IPresetDialogs::kOverwrite, Steinberg::kResultFalse,
         {"The archive " + mHome.Path("none.qrmx")
          + " was not imported: it could not be opened (No such file or directory).\n"}},
        {"an archive without a preset the import takes", MakeArchive("bad.qrmx", {"no bank"}),
         IPresetDialogs::kOverwrite, Steinberg::kResultFalse,
         {"These entries of the archive were not imported:\nno bank.qrmp: it is not a preset of a bank\n"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mWhat);
        const size_t before = mController->Errors().size();
        EXPECT_EQ(ImportCall(c.mArchive, c.mAnswer), c.mResult);
        const Strings errors = mController->Errors();
        EXPECT_EQ(Strings(errors.begin() + std::ptrdiff_t(before), errors.end()), c.mErrors);
    }

    // A second call while an import runs does not start: it says so.
    const size_t before = mController->Errors().size();
    OnGui([&] {
        EXPECT_EQ(ImportCall(archive, IPresetDialogs::kOverwrite), Steinberg::kResultOk);
        EXPECT_EQ(ImportCall(archive, IPresetDialogs::kOverwrite), Steinberg::kResultFalse);
    });
    WaitForList();
    const Strings errors = mController->Errors();
    EXPECT_EQ(Strings(errors.begin() + std::ptrdiff_t(before), errors.end()),
              Strings{"The archive " + archive + " was not imported: another import is still running.\n"});
}

// A host's call returns once the import has ended, however long it runs: the wait's bound is for
// an import that stalls, not for one with many entries. Here the list wait is shorter than the
// import of a couple of hundred presets (each written and flushed to the disk).
TEST_F(ImportCallTest, AHostsCallReturnsOnceTheImportHasEndedHoweverLongItRuns)
{
    Strings presets;
    for (int i = 0; i < 200; ++i)
        presets.push_back("Bank/p" + std::to_string(i));
    const std::string archive = MakeArchive("many.qrmx", presets);
    constexpr int kListWaitMs = 50;
    Manager()->SetListWait(kListWaitMs);
    const auto start = std::chrono::steady_clock::now();
    const Steinberg::tresult result = ImportCall(archive, IPresetDialogs::kOverwrite);
    const bool running = Manager()->IsImportRunning();
    const auto took = std::chrono::steady_clock::now() - start;
    WaitForList();
    Manager()->SetListWait(JucedPresetManager::kListWaitMs);
    EXPECT_GT(took, std::chrono::milliseconds(kListWaitMs)) << "the import did not outlast the list wait";
    // Said done only when done; a stall (an entry that took longer than the list wait on a
    // loaded machine) is said as not done.
    if (result == Steinberg::kResultOk)
    {
        EXPECT_FALSE(running);
    }
    EXPECT_EQ(Listing().size(), presets.size() + 1);
}

// Without a thread of its own the import would run on the toolkit's thread, where its first
// overwrite question waits for an answer that only that thread can give: it is refused instead.
TEST_F(ImportCallTest, WithoutAThreadTheImportIsRefusedInWords)
{
    AddPreset("User/Bank/one.qrmp", u"Lead");
    RescanAndWait();
    const std::vector<uint8_t> local = ReadFileBytes(Lib("User/Bank/one.qrmp"));
    const std::string archive = MakeArchive("one.qrmx", {"Bank/one", "Bank/two"});
    Steinberg::tresult result = Steinberg::kResultOk;
    {
        NoNewThreads noThreads;
        result = ImportCall(archive, IPresetDialogs::kOverwrite);
    }
    EXPECT_EQ(result, Steinberg::kResultFalse);
    EXPECT_FALSE(Manager()->IsImportRunning());
    EXPECT_EQ(mController->Errors(), Strings{"The archive " + archive + " was not imported: "
                                             + JucedPresetManager::kNoImportThreadText
                                             + " (Resource temporarily unavailable).\n"});
    EXPECT_EQ(ReadFileBytes(Lib("User/Bank/one.qrmp")), local);
    EXPECT_FALSE(juce::File(Lib("User/Bank/two.qrmp")).exists());
    // Threads again: the same call imports.
    EXPECT_EQ(ImportCall(archive, IPresetDialogs::kOverwrite), Steinberg::kResultOk);
    EXPECT_TRUE(juce::File(Lib("User/Bank/two.qrmp")).existsAsFile());
}
} // namespace Sylo::TestSupport
