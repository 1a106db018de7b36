/*
 * Builds modal dialogs from a TempComp, the content, shown inside a TempDialog, the window.
 * TempComp owns the buttons it creates, lays them out in a row and ends its enclosing
 * DialogWindow's modal loop with the clicked button's index. OkCancelDialogBox and
 * ErrorMessageDialog place their own controls instead. RunModal must run on the message thread: it
 * shows content it does not own, runs the loop, then takes the window down and detaches the
 * content before returning.
 */
#include "JuceMelvoraLib/src/TempDialog.h"

#include "SharedSources/SyloAssert.h"

namespace Sylo
{
TempComp::TempComp(const juce::String& title, juce::Component* owner) : mOwner(owner)
{
    setName(title);
}

TempComp::~TempComp()
{
    // Only buttons made by AddButton are deleted here; member buttons of the derived classes are
    // not in mButtons.
    for (juce::TextButton* button : mButtons)
        delete button;
    mButtons.clear();
}

juce::TextButton* TempComp::AddButton(const juce::String& text)
{
    auto* button = new juce::TextButton(text);
    button->addListener(this);
    mButtons.add(button);
    addAndMakeVisible(button);
    return button;
}

void TempComp::resized()
{
    // Buttons are placed left to right in 100-pixel steps, 50 pixels above the bottom edge.
    for (int i = 0; i < mButtons.size(); ++i)
        mButtons[i]->setBounds(10 + 100 * i, getHeight() - 50, 120, 30);
}

void TempComp::buttonClicked(juce::Button* button)
{
    // The modal result is the button's index in creation order.
    ExitModal(mButtons.indexOf(static_cast<juce::TextButton*>(button)));
}

void TempComp::ExitModal(int result)
{
    // Nothing happens when the content is not inside a DialogWindow.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState(result);
}

TempDialog::TempDialog(const juce::String& title, juce::Colour background)
    : juce::DialogWindow(title, background, true, true)
{
    // Inside a plug-in host the dialog stays above the host's windows.
    setAlwaysOnTop(!juce::JUCEApplicationBase::isStandaloneApp());
}

int TempDialog::RunModal(TempComp* content)
{
    // Without content, or off the message thread, nothing is shown and 0 is returned.
    if (!SYLO_ASSERT(content != nullptr) || !SYLO_ASSERT(juce::MessageManager::getInstance()->isThisTheMessageThread()))
        return 0;
    // Grey at 90 % where the desktop can show semi-transparent windows, else opaque grey.
    const float alpha = juce::Desktop::canUseSemiTransparentWindows() ? 0.9f : 1.0f;
    TempDialog window(content->getName(), juce::Colour(0xff808080).withAlpha(alpha));
    // The window does not own the content; the caller keeps it.
    window.setContentNonOwned(content, true);
    window.centreAroundComponent(content->GetOwner(), window.getWidth(), window.getHeight());
    window.setVisible(true);
    int result = 0;
#if JUCE_MODAL_LOOPS_PERMITTED
    result = window.runModalLoop();
#endif
    window.exitModalState(result);
    window.removeFromDesktop();
    // Pending messages get up to 100 ms to run before the window, which lives on this stack frame,
    // is destroyed.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    // Detaching leaves the caller's content intact when the window is destroyed.
    window.clearContentComponent();
    return result;
}

void TempDialog::paint(juce::Graphics& g)
{
    juce::DialogWindow::paint(g);
    const auto bar = getTitleBarArea();
    getLookAndFeel().drawDocumentWindowTitleBar(*this, g, bar.getWidth(), bar.getHeight(), 6,
                                                std::max(bar.getWidth() - 12, 1), nullptr, true);
}

void TempDialog::closeButtonPressed()
{
    setVisible(false);
}

OkCancelDialogBox::OkCancelDialogBox(const juce::String& title, const juce::String& question)
    : TempComp(title, nullptr)
{
    setSize(360, 110);
    mQuestion.setReadOnly(true);
    mQuestion.setMultiLine(true, true);
    mQuestion.setCaretVisible(false);
    mQuestion.setOpaque(false);
    mQuestion.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    mQuestion.setText(question, false);
    mQuestion.setBounds(10, 5, 340, 60);
    addAndMakeVisible(mQuestion);
    mOk.setBounds(80, getHeight() - 40, 100, 30);
    mCancel.setBounds(200, getHeight() - 40, 100, 30);
    mOk.addListener(this);
    mCancel.addListener(this);
    addAndMakeVisible(mOk);
    addAndMakeVisible(mCancel);
}

void OkCancelDialogBox::buttonClicked(juce::Button* button)
{
    // Both buttons exit with 0, so callers learn the choice from mAccepted, which is true only for
    // Ok.
    mAccepted = button == &mOk;
    ExitModal(0);
}

ErrorMessageDialog::ErrorMessageDialog(const juce::String& message) : TempComp("Error", nullptr)
{
    setSize(360, 150);
    mMessage.setText(message, juce::dontSendNotification);
    mMessage.setJustificationType(juce::Justification::topLeft);
    mMessage.setMinimumHorizontalScale(1.0f);
    mMessage.setBounds(10, 5, 340, 100);
    addAndMakeVisible(mMessage);
    mOk.setBounds(130, getHeight() - 40, 100, 30);
    mOk.addListener(this);
    addAndMakeVisible(mOk);
}

void ErrorMessageDialog::buttonClicked(juce::Button*)
{
    // The only button closes the dialog.
    ExitModal(0);
}
} // namespace Sylo
