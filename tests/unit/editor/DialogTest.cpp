// Modal dialogs: layout of the contents, and (under an X server) Escape closing a dialog like its
// close button, leaving an OK/Cancel question not accepted.
#include "EditorRig.h"

#include "JuceMelvoraLib/src/TempDialog.h"
#include "tests/tools/XProbe.h"

#include <cstdlib>

namespace Sylo::TestSupport
{
namespace
{
// This test builds the dialogs without showing them and only reads their names and bounds, so it
// uses no fixture and runs without an X server.
TEST(Dialogs, ContentLayout)
{
    // The GUI initialiser has to outlive every component below, because JUCE components need the
    // toolkit set up while they exist.
    juce::ScopedJuceInitialiser_GUI toolkit;
    TempComp three("Three", nullptr);
    three.setSize(400, 100);
    three.AddButton("A");
    three.AddButton("B");
    three.AddButton("C");
    // The buttons are added after setSize, so resized is called again here to lay them out before
    // their bounds are read.
    three.resized();
    // The expected x steps by 100 from 10 (10, 110, 210) while each button is 120 wide and 30
    // high, at y 50 of the 100-high content.
    EXPECT_EQ(juce::Rectangle<int>(10, 50, 120, 30), three.GetButton(0)->getBounds());
    EXPECT_EQ(juce::Rectangle<int>(110, 50, 120, 30), three.GetButton(1)->getBounds());
    EXPECT_EQ(juce::Rectangle<int>(210, 50, 120, 30), three.GetButton(2)->getBounds());

    // The message is a phrase repeated 20 times; the dialog is still expected at 360 by 150, with
    // the label held to 340 by 100 above the button.
    ErrorMessageDialog error(juce::String::repeatedString("a long message ", 20));
    EXPECT_EQ(juce::String("Error"), error.getName());
    EXPECT_EQ(juce::Rectangle<int>(0, 0, 360, 150), error.getBounds());
    EXPECT_EQ(juce::Rectangle<int>(10, 5, 340, 100), error.GetMessageLabel().getBounds());
    // OK is 100 wide in the 360-wide dialog, so centring it gives x = (360 - 100) / 2 = 130.
    EXPECT_EQ(juce::Rectangle<int>(130, 110, 100, 30), error.GetOk().getBounds());

    OkCancelDialogBox question("Delete", "Really?");
    EXPECT_EQ(juce::Rectangle<int>(0, 0, 360, 110), question.getBounds());
    // OK and Cancel are both 100 wide, 20 apart, at y 70 of the 110-high question.
    EXPECT_EQ(juce::Rectangle<int>(80, 70, 100, 30), question.GetOk().getBounds());
    EXPECT_EQ(juce::Rectangle<int>(200, 70, 100, 30), question.GetCancel().getBounds());
    // A new question starts not accepted, so a false after Escape shows that nothing accepted it.
    EXPECT_FALSE(question.IsAccepted());
}

class XDialogTest : public EditorTest
{
protected:
    void SetUp() override
    {
        // When this skips, EditorTest::SetUp never runs, so mController stays null.
        if (std::getenv("DISPLAY") == nullptr || !TestHost::XProbe::Open())
            GTEST_SKIP() << "needs an X server (ctest runs it under xvfb-run)";
        // The window-manager atoms and the error handler are installed before the editor is set
        // up, so X errors raised while the dialogs open and close reach ErrorCount.
        TestHost::XProbe::CreateWindowManagerAtoms();
        TestHost::XProbe::InstallErrorHandler();
        EditorTest::SetUp();
    }
    void TearDown() override
    {
        // After a skip the controller was never made, and the base TearDown would call terminate
        // on a null controller.
        if (mController != nullptr)
            EditorTest::TearDown();
    }

    // Once the dialog is modal, presses a key on it (as the toolkit does for a key event).
    static void PressWhenModal(juce::KeyPress key)
    {
        // The press is queued rather than sent now, so it runs inside the modal loop that RunModal
        // starts afterwards. getModalComponent(0) is then the dialog on top.
        juce::MessageManager::callAsync([key] {
            if (auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent(0))
                modal->keyPressed(key);
        });
    }
};

TEST_F(XDialogTest, EscapeClosesADialogLikeItsCloseButton)
{
    OkCancelDialogBox question("Delete", "Really delete?");
    PressWhenModal(juce::KeyPress(juce::KeyPress::escapeKey));
    // Escape ends the loop with 0, the same result that OK gives below, so only IsAccepted tells
    // the two apart.
    EXPECT_EQ(0, TempDialog::RunModal(&question));
    EXPECT_FALSE(question.IsAccepted());

    // OK accepts.
    juce::MessageManager::callAsync([&question] { question.GetOk().triggerClick(); });
    // The same question object is run modally a second time, after its first run ended through
    // Escape.
    EXPECT_EQ(0, TempDialog::RunModal(&question));
    EXPECT_TRUE(question.IsAccepted());

    // A content's buttons end the loop with their index.
    TempComp choice("Choose", nullptr);
    choice.setSize(360, 50);
    choice.AddButton("One");
    juce::TextButton* two = choice.AddButton("Two");
    juce::MessageManager::callAsync([two] { two->triggerClick(); });
    // The second button added ("Two") has index 1, and RunModal returns that index.
    EXPECT_EQ(1, TempDialog::RunModal(&choice));
    // The probe is synced before its error count is read, so the count includes anything the
    // dialog windows caused.
    TestHost::XProbe::Sync();
    EXPECT_EQ(0, TestHost::XProbe::ErrorCount());
}
} // namespace
} // namespace Sylo::TestSupport
