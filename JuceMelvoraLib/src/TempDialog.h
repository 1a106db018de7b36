#pragma once
// Modal dialogs: TempComp is the content (a title and a row of buttons), TempDialog the window
// that runs it; OkCancelDialogBox and ErrorMessageDialog are ready-made contents. RunModal is a
// synchronous modal loop on the GUI thread only (a caller on another thread posts there first).
#include <juce_gui_basics/juce_gui_basics.h>

namespace Sylo
{
class TempComp : public juce::Component, public juce::Button::Listener
{
public:
    TempComp(const juce::String& title, juce::Component* owner);
    ~TempComp() override;

    juce::TextButton* AddButton(const juce::String& text);
    void resized() override;
    void buttonClicked(juce::Button* button) override;

    juce::Component* GetOwner() const { return mOwner; }
    int GetButtonCount() const { return mButtons.size(); }
    juce::TextButton* GetButton(int index) const { return mButtons[index]; }

protected:
    // The dialog window around this content leaves its modal state with the result.
    void ExitModal(int result);

private:
    juce::Component* mOwner;
    juce::Array<juce::TextButton*> mButtons; // children, deleted with the content
};

class TempDialog : public juce::DialogWindow
{
public:
    TempDialog(const juce::String& title, juce::Colour background);

    // Runs the content in a window centred around its owner; the caller keeps and deletes the content.
    static int RunModal(TempComp* content);

    void paint(juce::Graphics& g) override;
    void closeButtonPressed() override;
};

class OkCancelDialogBox : public TempComp
{
public:
    OkCancelDialogBox(const juce::String& title, const juce::String& question);
    void buttonClicked(juce::Button* button) override;
    bool IsAccepted() const { return mAccepted; }
    juce::TextButton& GetOk() { return mOk; }
    juce::TextButton& GetCancel() { return mCancel; }

private:
    bool mAccepted = false;
    juce::TextEditor mQuestion;
    juce::TextButton mOk{"OK"};
    juce::TextButton mCancel{"Cancel"};
};

class ErrorMessageDialog : public TempComp
{
public:
    explicit ErrorMessageDialog(const juce::String& message);
    void buttonClicked(juce::Button* button) override;
    juce::Label& GetMessageLabel() { return mMessage; }
    juce::TextButton& GetOk() { return mOk; }

private:
    juce::Label mMessage;
    juce::TextButton mOk{"OK"};
};
} // namespace Sylo
