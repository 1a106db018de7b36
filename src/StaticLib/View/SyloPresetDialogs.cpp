/*
 * Two native file choosers and two modal questions back the preset library's dialogs. The choosers
 * offer only "*.qrmx" files and hand the chosen full path back through the out-parameter. Each
 * question builds a QuestionContent, a text label above a row of buttons, and runs it with
 * TempDialog::RunModal. RunModal is called and returns before the content's recorded answer is
 * read, and the content lives on the stack for that whole time.
 */
#include "src/StaticLib/View/SyloPresetDialogs.h"

#include "JuceMelvoraLib/src/TempDialog.h"

namespace Sylo
{
namespace
{
// A message with a row of buttons; the result is the index of the button pressed, -1 when closed.
class QuestionContent : public TempComp
{
public:
    // Buttons are added in the order given, so a button's index equals its position in the array.
    // The text label is placed at (10, 10) with the given text height.
    QuestionContent(const juce::String& title, const juce::String& text, const juce::StringArray& buttons, int width,
                    int height, int textHeight, juce::Component* owner)
        : TempComp(title, owner)
    {
        mText.setText(text, juce::dontSendNotification);
        mText.setJustificationType(juce::Justification::topLeft);
        addAndMakeVisible(mText);
        for (const juce::String& button : buttons)
            AddButton(button);
        mTextHeight = textHeight;
        setSize(width, height);
    }
    void resized() override
    {
        TempComp::resized();
        mText.setBounds(10, 10, getWidth() - 20, mTextHeight);
    }
    // The pressed button's index is stored before the base handler runs, so mResult already holds
    // it when the modal run returns. For example, "Keep local" in AskOverwrite gives 2.
    void buttonClicked(juce::Button* button) override
    {
        for (int i = 0; i < GetButtonCount(); ++i)
            if (GetButton(i) == button)
                mResult = i;
        TempComp::buttonClicked(button);
    }
    // Stays -1 when the dialog is closed without any button being pressed.
    int mResult = -1;

private:
    juce::Label mText;
    int mTextHeight = 55;
};
} // namespace

bool SyloPresetDialogs::ChooseExportFile(std::string& path)
{
    juce::FileChooser chooser("Export file as", {}, "*.qrmx");
    // Passing true asks the chooser to warn before an existing file is overwritten. On cancel,
    // path is left as it was and false is returned.
    if (!chooser.browseForFileToSave(true))
        return false;
    path = chooser.getResult().getFullPathName().toStdString();
    return true;
}

bool SyloPresetDialogs::ChooseImportFile(std::string& path)
{
    juce::FileChooser chooser("Import bank file", {}, "*.qrmx");
    if (!chooser.browseForFileToOpen())
        return false;
    path = chooser.getResult().getFullPathName().toStdString();
    return true;
}

int SyloPresetDialogs::AskOverwrite(const std::string& text)
{
    QuestionContent content("Overwrite preset", juce::String::fromUTF8(text.c_str()),
                            {"Overwrite", "Overwrite all", "Keep local", "Keep all"}, 420, 200, 100, mOwner);
    TempDialog::RunModal(&content);
    // Returns 0 to 3 in button order: Overwrite, Overwrite all, Keep local, Keep all. A dialog
    // closed any other way maps to kClosed.
    return content.mResult < 0 ? kClosed : content.mResult;
}

void SyloPresetDialogs::ShowMessage(const std::string& title, const std::string& text)
{
    QuestionContent content(juce::String::fromUTF8(title.c_str()), juce::String::fromUTF8(text.c_str()), {"Ok"}, 350,
                            100, 55, mOwner);
    TempDialog::RunModal(&content);
}
} // namespace Sylo
