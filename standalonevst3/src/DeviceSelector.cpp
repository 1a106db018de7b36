/*
 * Builds the device settings page: combo boxes for device type, output device, buffer size and
 * sample rate, a control-panel button, and a scrolling list of MIDI inputs. Each selection goes
 * straight to the HostIOManager, whose answer is the value actually in effect; when that differs
 * from the choice, the page shows a red status line and selects the item for that value. The page
 * listens to the audio device manager. After a change that leaves no device open, it polls on a
 * timer until one opens. Settings are saved after every combo change and every MIDI toggle.
 */
#include "standalonevst3/src/DeviceSelector.h"

#include "standalonevst3/src/HostIOManager.h"

#include "SharedSources/SyloAssert.h"

namespace Sylo
{
namespace
{
const juce::Colour kRowBackground(0xFF181818);
const juce::Colour kStatusRed(0xFFFF0000);
constexpr const char* kNotConnected = " - Not connected - ";
constexpr int kWaitPollMs = 200;

void MakeWhite(juce::Label& label)
{
    label.setColour(juce::Label::textColourId, juce::Colours::white);
}
} // namespace

// ---------------------------------------------------------------------------------------------
MidiDeviceItem::MidiDeviceItem(MidiDeviceList& list, const juce::MidiDeviceInfo& input, bool enabled)
    : mEnabled(enabled), mList(list), mInput(input)
{
    mName.setText(input.name, juce::dontSendNotification);
    MakeWhite(mName);
    // Presses on the name toggle the row too.
    mName.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(mName);
}

MidiDeviceItem::~MidiDeviceItem() = default;

void MidiDeviceItem::Toggle()
{
    // The device manager is told first; the row's flag flips even when no manager is set, and the
    // whole list is saved, not just this row.
    if (HostIOManager* manager = mList.GetHostIOManager())
        manager->SetMidiInputEnabled(mInput, !mEnabled);
    mEnabled = !mEnabled;
    repaint();
    mList.SaveMidiDevices();
    mList.repaint();
}

void MidiDeviceItem::paint(juce::Graphics& g)
{
    g.fillAll(kRowBackground);
    // A 12 by 12 box near the left edge, filled white when enabled and drawn as a grey outline
    // otherwise.
    const juce::Rectangle<float> box(8.0f, 5.0f, 12.0f, 12.0f);
    if (mEnabled)
    {
        g.setColour(juce::Colours::white);
        g.fillRoundedRectangle(box, 2.0f);
    }
    else
    {
        g.setColour(juce::Colour(0xFF808080));
        g.drawRoundedRectangle(box, 2.0f, 1.0f);
    }
}

void MidiDeviceItem::resized()
{
    // The name starts at 15% of the width, clear of the box: at 240 pixels wide that is x = 36 and
    // 192 wide.
    mName.setBounds(juce::roundToInt(getWidth() * 0.15f), 0, juce::roundToInt(getWidth() * 0.8f), getHeight());
}

void MidiDeviceItem::mouseDown(const juce::MouseEvent&)
{
    Toggle();
}

// ---------------------------------------------------------------------------------------------
MidiDeviceList::MidiDeviceList(juce::PropertiesFile* settings) : mSettings(settings)
{
    mNoDevice.setText("No MIDI devices detected", juce::dontSendNotification);
    MakeWhite(mNoDevice);
    addChildComponent(mNoDevice);
}

MidiDeviceList::~MidiDeviceList() = default;

void MidiDeviceList::SetHostIOManager(HostIOManager* manager)
{
    mIOManager = manager;
    Refresh();
}

void MidiDeviceList::Refresh()
{
    // Rows are rebuilt from the system's current inputs every time; each check mark comes from the
    // device manager, so every mark is off without a manager.
    const juce::Array<juce::MidiDeviceInfo> inputs = juce::MidiInput::getAvailableDevices();
    mNoDevice.setVisible(inputs.isEmpty());
    mItems.clear();
    for (const juce::MidiDeviceInfo& input : inputs)
    {
        const bool enabled =
            mIOManager != nullptr && mIOManager->GetAudioDeviceManager().isMidiInputDeviceEnabled(input.identifier);
        auto* item = mItems.add(new MidiDeviceItem(*this, input, enabled));
        addAndMakeVisible(item);
    }
    // Laying out here and asking the viewport to lay out again lets the scroll range follow the
    // new row count.
    resized();
    if (auto* viewport = findParentComponentOfClass<juce::Viewport>())
        viewport->resized();
    repaint();
}

void MidiDeviceList::SaveMidiDevices()
{
    if (mSettings == nullptr)
        return;
    juce::StringArray enabledNames;
    // Rows are visited in list order, so the saved order follows the system's order of inputs.
    for (const MidiDeviceItem* item : mItems)
        if (item->IsEnabled())
            enabledNames.add(item->GetInput().name);
    HostIOManager::WriteMidiInputNames(*mSettings, enabledNames);
    HostIOManager::SaveSettingsNow(*mSettings);
}

void MidiDeviceList::paint(juce::Graphics& g)
{
    g.fillAll(kRowBackground);
    g.setColour(juce::Colours::black);
    g.drawRect(getLocalBounds(), 1);
}

void MidiDeviceList::resized()
{
    // The label and rows sit one pixel inside the border drawn by paint; row i starts at 1 + 20 i,
    // so the third row is at y = 41. The label takes the first row's place and is shown only when
    // there are no rows.
    mNoDevice.setBounds(1, 1, getWidth() - 2, kRowHeight);
    for (int i = 0; i < mItems.size(); ++i)
        mItems[i]->setBounds(1, 1 + kRowHeight * i, getWidth() - 2, kRowHeight);
}

// ---------------------------------------------------------------------------------------------
DeviceSelector::DeviceSelector(HostIOManager* manager, juce::PropertiesFile* settings)
    : mSettings(settings), mMidiList(settings)
{
    setName("Device Selector");
    // The page listens to all four boxes, and comboBoxChanged tells them apart by address.
    for (juce::ComboBox* box : {&mDeviceTypes, &mOutputDevices, &mBufferSizes, &mSampleRates})
    {
        box->addListener(this);
        addAndMakeVisible(box);
    }
    // Boxes that depend on an open device show " - Not connected - " while nothing is selected in
    // them.
    for (juce::ComboBox* box : {&mOutputDevices, &mBufferSizes, &mSampleRates})
        box->setTextWhenNothingSelected(kNotConnected);
    addChildComponent(mStatus);
    for (juce::Label* label : {&mDeviceLabel, &mBufferSizeLabel, &mSampleRateLabel, &mMidiLabel})
    {
        MakeWhite(*label);
        addAndMakeVisible(label);
    }
    mControlPanel.addListener(this);
    addAndMakeVisible(mControlPanel);
    mViewport.setScrollBarsShown(true, false);
    // The list is a member, so the viewport is told not to delete it.
    mViewport.setViewedComponent(&mMidiList, false);
    addAndMakeVisible(mViewport);
    setSize(300, 370);
    setVisible(true);

    // Called last, once every child exists, because it fills the boxes and lays them out.
    SetHostIOManager(manager);
    UpdateControlPanelButton();
}

DeviceSelector::~DeviceSelector()
{
    // Deregistered first so no change message reaches a page being destroyed; the viewport then
    // lets go of the list before the member list is destroyed.
    if (mIOManager != nullptr)
        mIOManager->GetAudioDeviceManager().removeChangeListener(this);
    stopTimer();
    mViewport.setViewedComponent(nullptr, false);
}

void DeviceSelector::SetHostIOManager(HostIOManager* manager)
{
    // Switching from one manager to another is reported but still carried out.
    if (mIOManager != nullptr && manager != mIOManager)
        ReportAssertion("mHostIOManager == 0 || mHostIOManager == inHostIOManager", __FILE__, __LINE__);
    if (mIOManager != nullptr)
        mIOManager->GetAudioDeviceManager().removeChangeListener(this);
    mIOManager = manager;
    if (mIOManager != nullptr)
        mIOManager->GetAudioDeviceManager().addChangeListener(this);
    // The MIDI list follows the same manager and rebuilds its rows.
    mMidiList.SetHostIOManager(manager);
    resized();
    UpdateDeviceTypes();
}

void DeviceSelector::changeListenerCallback(juce::ChangeBroadcaster*)
{
    UpdateDeviceTypes();
    UpdateControlPanelButton();
}

void DeviceSelector::UpdateDeviceTypes()
{
    // Cleared without notification, so refilling never reaches comboBoxChanged; item ids start at
    // 1 because a ComboBox uses 0 for no selection.
    mDeviceTypes.clear(juce::dontSendNotification);
    if (mIOManager == nullptr)
        return;
    juce::AudioDeviceManager& devices = mIOManager->GetAudioDeviceManager();
    const auto& types = devices.getAvailableDeviceTypes();
    for (int i = 0; i < types.size(); ++i)
        mDeviceTypes.addItem(types[i]->getTypeName(), i + 1);
    // Selects the current type by its name, then refills the later boxes to match it.
    SelectItemWithText(mDeviceTypes, devices.getCurrentAudioDeviceType());
    UpdateFromDevice();
}

void DeviceSelector::UpdateFromDevice()
{
    mOutputDevices.clear(juce::dontSendNotification);
    mBufferSizes.clear(juce::dontSendNotification);
    mSampleRates.clear(juce::dontSendNotification);
    if (mIOManager == nullptr)
        return;
    juce::AudioDeviceManager& devices = mIOManager->GetAudioDeviceManager();
    if (juce::AudioIODeviceType* type = devices.getCurrentDeviceTypeObject())
    {
        // Without an open device the list may be old: a JACK server may have started since.
        // (An open device stays listed as it is: a fresh look could miss the device it holds.)
        if (devices.getCurrentAudioDevice() == nullptr)
            type->scanForDevices();
        const juce::StringArray names = type->getDeviceNames(false);
        for (int i = 0; i < names.size(); ++i)
            mOutputDevices.addItem(names[i], i + 1);
    }
    // With no open device the output list stays filled but unselected, and the buffer and rate
    // boxes stay empty, showing the not-connected text.
    juce::AudioIODevice* device = devices.getCurrentAudioDevice();
    if (device == nullptr)
        return;
    SelectItemWithText(mOutputDevices, device->getName());

    const int currentSize = device->getCurrentBufferSizeSamples();
    const double currentRate = device->getCurrentSampleRate();
    // BufferSizesToList is given the current size, and the item with that size is selected as it
    // is added.
    const juce::Array<int> sizes = HostIOManager::BufferSizesToList(device->getAvailableBufferSizes(), currentSize);
    for (int i = 0; i < sizes.size(); ++i)
    {
        mBufferSizes.addItem(HostIOManager::BufferSizeText(sizes[i], currentRate), i + 1);
        if (sizes[i] == currentSize)
            mBufferSizes.setSelectedId(i + 1, juce::dontSendNotification);
    }
    const juce::Array<double> rates = device->getAvailableSampleRates();
    for (int i = 0; i < rates.size(); ++i)
    {
        mSampleRates.addItem(juce::String(juce::roundToInt(rates[i])) + " Hz", i + 1);
        // Rates are compared after rounding, so a current 44099.99 matches the 44100 item.
        if (juce::roundToInt(rates[i]) == juce::roundToInt(currentRate))
            mSampleRates.setSelectedId(i + 1, juce::dontSendNotification);
    }
}

void DeviceSelector::SelectItemWithText(juce::ComboBox& box, const juce::String& text)
{
    // Only the first item with exactly that text is selected; with no match the box keeps its
    // selection, which right after a clear is none.
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText(i) == text)
        {
            box.setSelectedItemIndex(i, juce::dontSendNotification);
            return;
        }
}

void DeviceSelector::ShowStatus(const juce::String& text)
{
    mShowingStatus = true;
    mStatus.setText(text, juce::dontSendNotification);
    // Placed at 10% of the width and 80% wide; resized keeps these bounds once mShowingStatus is
    // set.
    mStatus.setBounds(juce::roundToInt(getWidth() * 0.1f), 5, juce::roundToInt(getWidth() * 0.8f), 30);
    mStatus.setFont(mStatus.getFont().boldened());
    mStatus.setColour(juce::Label::textColourId, kStatusRed);
    mStatus.setVisible(true);
}

void DeviceSelector::comboBoxChanged(juce::ComboBox* box)
{
    if (mIOManager == nullptr)
        return;
    if (box == &mBufferSizes || box == &mSampleRates)
    {
        // The value is the leading number of the item's text, so "48000 Hz" gives 48000.
        const int chosen = box->getText().getIntValue();
        // The setter returns the value in effect: asking for 48000 and getting 44100 shows the
        // failure text and selects the 44100 item.
        const int inEffect = box == &mBufferSizes ? mIOManager->SetBufferSize(chosen) : mIOManager->SetSampleRate(chosen);
        if (inEffect == chosen)
            mStatus.setVisible(false);
        else
        {
            ShowStatus(kFailedText);
            // The item that stands for the value in effect.
            for (int i = 0; i < box->getNumItems(); ++i)
                if (box->getItemText(i).getIntValue() == inEffect)
                    box->setSelectedItemIndex(i, juce::dontSendNotification);
        }
    }
    else if (box == &mOutputDevices || box == &mDeviceTypes)
    {
        const juce::String chosen = box->getText();
        const juce::String inEffect =
            box == &mOutputDevices ? mIOManager->SetOutputDeviceName(chosen) : mIOManager->SetDeviceType(chosen);
        // An empty answer means nothing is in use; a different answer means the manager fell back
        // to it, and the box then shows that one.
        if (inEffect.isEmpty())
            ShowStatus(kFailedTryAnotherText);
        else if (inEffect != chosen)
        {
            ShowStatus(kFailedUsingLastText);
            SelectItemWithText(*box, inEffect);
        }
        else
            mStatus.setVisible(false);
        // A new device or type changes the buffer sizes and rates on offer, so those boxes are
        // refilled.
        UpdateFromDevice();
    }
    else
    {
        ReportAssertion("known combo box", __FILE__, __LINE__);
    }

    UpdateControlPanelButton();
    // Any change may leave no device open; the timer then polls every 200 ms until one opens.
    if (mIOManager->GetAudioDeviceManager().getCurrentAudioDevice() != nullptr)
        mWaitingForDevice = false;
    else
        WaitForDevice();
    SaveSettings();
    repaint();
}

void DeviceSelector::WaitForDevice()
{
    mWaitingForDevice = true;
    startTimer(kWaitPollMs);
}

void DeviceSelector::timerCallback()
{
    // Checked on each tick; the timer stops on the first tick after the wait has ended, whatever
    // ended it.
    if (mIOManager != nullptr && mIOManager->GetAudioDeviceManager().getCurrentAudioDevice() != nullptr)
    {
        // The device came back (or its server started): the page shows it.
        mWaitingForDevice = false;
        UpdateFromDevice();
        UpdateControlPanelButton();
    }
    if (!mWaitingForDevice)
        stopTimer();
}

void DeviceSelector::UpdateControlPanelButton()
{
    juce::AudioIODevice* device =
        mIOManager != nullptr ? mIOManager->GetAudioDeviceManager().getCurrentAudioDevice() : nullptr;
    // Disabled when no device is open or when the open device has no control panel of its own.
    mControlPanel.setEnabled(device != nullptr && device->hasControlPanel());
}

void DeviceSelector::buttonClicked(juce::Button* button)
{
    if (button != &mControlPanel || mIOManager == nullptr)
        return;
    if (juce::AudioIODevice* device = mIOManager->GetAudioDeviceManager().getCurrentAudioDevice())
        device->showControlPanel();
}

void DeviceSelector::visibilityChanged()
{
    // Boxes are refilled when the page is shown, since devices may have changed while it was
    // hidden.
    if (isVisible() && mIOManager != nullptr)
    {
        UpdateDeviceTypes();
        UpdateControlPanelButton();
    }
    repaint();
}

void DeviceSelector::SaveSettings()
{
    if (mIOManager != nullptr)
        mIOManager->SaveAudioSettings();
}

void DeviceSelector::resized()
{
    // A status already on show keeps the bounds that ShowStatus gave it.
    if (!mShowingStatus)
        mStatus.setBounds(30, 10, 300, 28);
    mDeviceLabel.setBounds(30, 60, 80, 20);
    mDeviceTypes.setBounds(120, 60, 150, 20);
    mOutputDevices.setBounds(120, 90, 150, 20);
    mBufferSizeLabel.setBounds(30, 130, 80, 20);
    mBufferSizes.setBounds(120, 130, 150, 20);
    mSampleRateLabel.setBounds(30, 160, 80, 20);
    mSampleRates.setBounds(120, 160, 150, 20);
    mControlPanel.setBounds(120, 200, 150, 25);
    mMidiLabel.setBounds(30, 230, 80, 20);

    const int listWidth = juce::roundToInt(getWidth() * 0.8f);
    // At least one row high, so the no-device line fits; three rows give 3 × 20 + 2 = 62 pixels,
    // the 2 being the border.
    const int rows = juce::jmax(1, mMidiList.GetRowCount());
    mMidiList.setSize(listWidth, MidiDeviceList::kRowHeight * rows + 2);
    const int scrollBar = mViewport.getScrollBarThickness();
    // The viewport is wider by the scroll bar so the list is not covered; at the default width of
    // 300 the list is 240 wide, and a height of 102 shows five rows before scrolling.
    mViewport.setBounds(juce::roundToInt(getWidth() * 0.1f), 260, listWidth + scrollBar, 102);
}
} // namespace Sylo
