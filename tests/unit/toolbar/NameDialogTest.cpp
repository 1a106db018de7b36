/*
 * The fixture builds a BankTypeDialogComponent on the GUI thread over names held in a Dialog
 * record, drives its combo boxes as a user would, and reads back the message label, the Ok
 * button's state and the text left in each box. Separate tests cover the layout, the check of each
 * kind of edit, Ok writing the names back, the toolbar's Save As path through a scripted
 * mRunDialog, and the titles of the dialog modes. Every dialog is closed on the GUI thread before
 * its Dialog record goes away.
 */
#include "tests/unit/toolbar/ToolbarRig.h"

namespace Sylo::TestSupport
{
using Strings = std::vector<std::string>;

namespace
{
class NameDialogTest : public ToolbarTest
{
protected:
    // A save dialog on the library, run by the test: edits go to a box and are checked at once.
    struct Dialog
    {
        // The component is given pointers to these fields and to ok, and writes the names and the
        // Ok result through them. The record sits in a unique_ptr, so those addresses stay fixed
        // when Open returns it.
        NameString bank, type, name;
        bool ok = false;
        std::unique_ptr<BankTypeDialogComponent> content;
    };
    std::unique_ptr<Dialog> Open(int mode, const std::string& bank, const std::string& type, const std::string& name)
    {
        auto d = std::make_unique<Dialog>();
        d->bank = N(bank);
        d->type = N(type);
        d->name = N(name);
        OnGui([&] {
            d->content = std::make_unique<BankTypeDialogComponent>(Manager(), mode, "", &d->ok, &d->bank, &d->type,
                                                                    &d->name);
        });
        return d;
    }
    void Type(juce::ComboBox* box, const juce::String& text)
    {
        OnGui([&] {
            // A box notifies only a text that differs from what it shows.
            box->setText("-", juce::dontSendNotification);
            box->setText(text, juce::sendNotificationSync);
        });
    }
    // Gives an empty string while the label is hidden, so an empty result means no message is
    // shown.
    std::string Message(Dialog& d)
    {
        std::string out;
        OnGui([&] {
            if (d.content->GetMessageLabel().isVisible())
                out = d.content->GetMessageLabel().getText().toStdString();
        });
        return out;
    }
    bool OkEnabled(Dialog& d)
    {
        bool out = false;
        OnGui([&] { out = d.content->GetOk().isEnabled(); });
        return out;
    }
    // Destroys the component on the GUI thread while the Dialog it points into is still alive.
    void Close(Dialog& d)
    {
        OnGui([&] { d.content.reset(); });
    }
};
} // namespace

TEST_F(NameDialogTest, LayoutAndProposalWithoutUserBanks)
{
    AddPreset("Factory/Fac/f1.qrmp", u"Lead");
    RescanAndWait();
    // The library has no user bank, so the bank box proposes "User Bank 1" and stays editable for
    // a new name.
    auto d = Open(4, "Fac", "Lead", "f1");
    OnGui([&] {
        EXPECT_EQ(300, d->content->getWidth());
        EXPECT_EQ(150, d->content->getHeight());
        EXPECT_EQ(juce::Rectangle<int>(260, 120, 35, 20), d->content->GetOk().getBounds());
        EXPECT_EQ(juce::Rectangle<int>(195, 120, 60, 20), d->content->GetCancel().getBounds());
        EXPECT_EQ(juce::Rectangle<int>(30, 40, 240, 20), d->content->GetBankBox()->getBounds());
        EXPECT_EQ("User Bank 1", d->content->GetBankBox()->getText().toStdString());
        EXPECT_TRUE(d->content->GetBankBox()->isTextEditable());
        EXPECT_FALSE(d->content->GetMessageLabel().isVisible());
    });
    Close(*d);
}

// Each edit and the message it gives; a message disables Ok until the next change.
TEST_F(NameDialogTest, ChecksOfAnEdit)
{
    AddPreset("Factory/Fac/f1.qrmp", u"Lead");
    AddPreset("User/A/a1.qrmp", u"Lead");
    RescanAndWait();
    const std::string longName(33, 'x');
    // Names are counted as the preset files count them: a character outside the first plane is
    // two UTF-16 units, and a name is never cut between the two.
    const std::string emoji = "\xF0\x9F\x8E\xB9";
    // The loop puts 15 emoji in emoji15 and one in emoji16. After that, emoji16 holds 16 emoji,
    // which is 32 UTF-16 units, and emoji15 + "x" is 31 units.
    std::string emoji15, emoji16;
    for (int i = 0; i < 16; ++i)
        (i < 15 ? emoji15 : emoji16) += emoji;
    emoji16 = emoji15 + emoji16;
    struct Case
    {
        const char* box; // "bank", "type" or "preset"
        std::string text;
        std::string message;
        std::string after; // the box's text afterwards
    };
    // The expected cuts show that a box keeps at most 31 UTF-16 units. 33 'x' are cut to 31.
    // Sixteen emoji (32 units) cannot stop at 31 without splitting a pair, so 15 emoji (30 units)
    // remain. Thirty 'x' plus one emoji (32 units) drop the emoji whole. A text of 31 units passes
    // with no message.
    const std::vector<Case> cases = {
        {"preset", longName, "The name of a bank, a type or a preset cannot exceed 32 characters", std::string(31, 'x')},
        {"preset", emoji16, "The name of a bank, a type or a preset cannot exceed 32 characters", emoji15},
        {"bank", std::string(30, 'x') + emoji, "The name of a bank, a type or a preset cannot exceed 32 characters",
         std::string(30, 'x')},
        {"preset", emoji15 + "x", "", emoji15 + "x"},
        {"preset", "", "The name of a bank, a type or a preset cannot be empty", ""},
        {"preset", "a/b", "The name of a bank, a type or a preset is not valid",
         juce::File::createLegalFileName("a/b").toStdString()},
        {"bank", ".", "The name of a bank, a type or a preset is not valid", "."},
        {"bank", "..", "The name of a bank, a type or a preset is not valid", ".."},
        {"bank", "Fac", "You cannot use this type or bank name", "Fac"},
        {"bank", "All Banks", "You cannot use this type or bank name", "All Banks"},
        {"type", "All Types", "You cannot use this type or bank name", "All Types"},
        {"preset", "a1", "You are about to overwrite this preset: a1", "a1"},
        {"preset", "new one", "", "new one"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Each case gets a fresh dialog on A/Lead/a1, so no edit carries over. In that dialog "a1"
        // names an existing preset of the same bank and type, which gives the overwrite message.
        auto d = Open(4, "A", "Lead", "a1");
        juce::ComboBox* box = std::string(c.box) == "bank"   ? d->content->GetBankBox()
                              : std::string(c.box) == "type" ? d->content->GetTypeBox()
                                                             : d->content->GetPresetBox();
        Type(box, c.text);
        EXPECT_EQ(c.message, Message(*d));
        // Any message, including the overwrite warning, leaves Ok disabled; only an empty message
        // enables it.
        EXPECT_EQ(c.message.empty(), OkEnabled(*d));
        std::string after;
        OnGui([&] { after = box->getText().toStdString(); });
        EXPECT_EQ(c.after, after);
        Close(*d);
    }
}

TEST_F(NameDialogTest, OkWritesTheNamesOnlyForAnAcceptableTarget)
{
    AddPreset("Factory/Fac/f1.qrmp", u"Lead");
    AddPreset("User/A/a1.qrmp", u"Lead");
    RescanAndWait();
    auto d = Open(4, "A", "Lead", "a1");
    Type(d->content->GetPresetBox(), "..");
    // Pressing Ok while the preset box holds an invalid name leaves ok false and writes nothing.
    OnGui([&] { d->content->buttonClicked(&d->content->GetOk()); });
    EXPECT_FALSE(d->ok);
    Type(d->content->GetPresetBox(), "Fresh");
    Type(d->content->GetBankBox(), "New Bank");
    OnGui([&] { d->content->buttonClicked(&d->content->GetOk()); });
    EXPECT_TRUE(d->ok);
    EXPECT_EQ(N("New Bank"), d->bank);
    EXPECT_EQ(N("Fresh"), d->name);
    // The type box is never edited, so the type written back is still the opening "Lead".
    EXPECT_EQ(N("Lead"), d->type);
    Close(*d);
}

TEST_F(NameDialogTest, SaveAsFromTheToolbarWritesThePreset)
{
    AddPreset("User/A/a1.qrmp", u"Lead");
    RescanAndWait();
    MakeToolbar();
    OnGui([&] {
        // The toolbar's dialog runner is replaced by a script that fills the bank and preset
        // boxes, presses Ok and returns 1.
        mToolbar->mRunDialog = [&](TempComp& content) {
            auto& d = dynamic_cast<BankTypeDialogComponent&>(content);
            EXPECT_EQ("Save As Preset", content.getName().toStdString());
            d.GetBankBox()->setText("A", juce::sendNotificationSync);
            d.GetPresetBox()->setText("Saved", juce::sendNotificationSync);
            d.buttonClicked(&d.GetOk());
            return 1;
        };
    });
    Click(mToolbar->GetSaveAs());
    ASSERT_TRUE(mController->WaitIdle());
    EXPECT_TRUE(juce::File(Lib("User/A/Saved.qrmp")).existsAsFile());
    EXPECT_EQ((Strings{"A/Saved"}), mManager->mSaves);
    // The preset list shows the new name only after the rescan's list is ready and the display
    // update that a view would send has run.
    WaitForList();
    OnGui([this] { mToolbar->UpdatePresetDisplay(); });
    EXPECT_EQ("Saved", TextOf(mToolbar->GetPresetList()));
}

TEST_F(NameDialogTest, Titles)
{
    // Modes 0 to 4 give these titles; mode 4 is the one the other tests open.
    EXPECT_EQ("Delete Bank", SyloToolbar::DialogTitle(0).toStdString());
    EXPECT_EQ("Rename Type", SyloToolbar::DialogTitle(1).toStdString());
    EXPECT_EQ("Delete Type", SyloToolbar::DialogTitle(2).toStdString());
    EXPECT_EQ("Delete Preset", SyloToolbar::DialogTitle(3).toStdString());
    EXPECT_EQ("Save As Preset", SyloToolbar::DialogTitle(4).toStdString());
}
} // namespace Sylo::TestSupport
