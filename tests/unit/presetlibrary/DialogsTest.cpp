// The editor's dialogs run until the user answers, for as long as the user likes: the preset
// manager holds no lock while one is open, so that its other callers (the watchdog of a load,
// host calls, the import's own thread) never wait for the user.
#include "JuceMelvoraLib/src/PresetArchive.h"
#include "tests/unit/presetlibrary/LibraryRig.h"

#include <chrono>
#include <functional>
#include <future>

namespace Sylo::TestSupport
{
namespace
{
using Strings = std::vector<std::string>;

// Dialogs that, while each is open, check that another thread can take the manager's lock.
struct CheckingDialogs : ScriptedDialogs
{
    bool ChooseExportFile(std::string& path) override
    {
        Check("export file");
        return ScriptedDialogs::ChooseExportFile(path);
    }
    bool ChooseImportFile(std::string& path) override
    {
        Check("import file");
        return ScriptedDialogs::ChooseImportFile(path);
    }
    int AskOverwrite(const std::string& text) override
    {
        Check("overwrite question");
        return ScriptedDialogs::AskOverwrite(text);
    }
    void ShowMessage(const std::string& title, const std::string& text) override
    {
        Check("message");
        ScriptedDialogs::ShowMessage(title, text);
    }
    void Check(const std::string& dialog)
    {
        // The bound is for a hang only: the other thread needs the lock for a moment.
        std::future<size_t> other = std::async(std::launch::async, mTakesTheLock);
        const bool free = other.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        mOpened.push_back(dialog + (free ? "" : " (held the lock)"));
        // A future of std::async waits for its thread when it goes: let the dialog close first.
        if (!free)
            mStuck.push_back(std::move(other));
    }
    std::function<size_t()> mTakesTheLock;
    std::vector<std::string> mOpened;
    std::vector<std::future<size_t>> mStuck;
};

class DialogsTest : public LibraryTest
{
};
} // namespace

TEST_F(DialogsTest, NoneHoldsTheManagersLockWhileItIsOpen)
{
    AddPreset("User/A/a.qrmp", u"Lead");
    RescanAndWait();
    const std::string archive = mHome.Path("in.qrmx");
    WriteArchive(archive, {{"A/a.qrmp", PresetBytes(u"Pad")}});

    struct Case
    {
        const char* what;
        std::function<void()> run; // on the toolkit's thread
        Strings opened;
    };
    const std::vector<Case> cases = {
        {"import", [&] { Manager()->ImportPresets(); }, {"import file", "overwrite question"}},
        {"export", [&] { Manager()->ExportPresets(N("A"), N(""), N("")); }, {"export file"}},
        {"export of nothing", [&] { Manager()->ExportPresets(N("Nope"), N(""), N("")); }, {"message"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CheckingDialogs dialogs;
        dialogs.mImportPath = archive;
        dialogs.mExportPath = mHome.Path("out.qrmx");
        dialogs.mTakesTheLock = [this] { return Manager()->QueuedJobCount(); };
        Manager()->SetDialogs(&dialogs);
        OnGui(c.run);
        WaitForList();
        Manager()->SetDialogs(&mDialogs);
        EXPECT_EQ(dialogs.mOpened, c.opened);
    }
}
} // namespace Sylo::TestSupport
