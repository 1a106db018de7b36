/*
 * Implements an on-screen keyboard in which each key is a controller bound to its own note-status
 * parameter, written as velocity / 127. The keyboard tracks at most one held key by index:
 * pressing another sends 0 to the previous key first, and a release or the destructor sends 0 to
 * the held key. All keys sit at the origin, and each key's shape comes from its image's alpha,
 * which both its hit test and the drag lookup rely on.
 */
#include "src/StaticLib/View/Down/SyloKeyboard.h"

#include "SharedSources/SyloAssert.h"
#include "src/StaticLib/View/SyloImages.h"

#include <algorithm>

namespace Sylo
{
namespace
{
juce::Image LoadKey(int32_t index, bool pressed)
{
    const SyloImageData data = SyloImages::GetKey(index, pressed);
    // With no image data the key gets an invalid image, so it keeps its default size, never hits
    // and paints nothing.
    if (data.mData == nullptr || data.mSize == 0)
        return {};
    return juce::ImageCache::getFromMemory(data.mData, static_cast<int>(data.mSize));
}
} // namespace

SyloKeyboardKey::SyloKeyboardKey(ParamManagerInterface* host, SyloKeyboard* keyboard, int32_t note)
    : GuiParamController(host, InternalParamIds::kFirstNoteStatus + static_cast<ParamId>(note)), mKeyboard(keyboard),
      mNote(note), mReleased(LoadKey(note - kSyloKeyboardFirstMidiNote, false)),
      mPressed(LoadKey(note - kSyloKeyboardFirstMidiNote, true))
{
    if (mReleased.isValid())
        setSize(mReleased.getWidth(), mReleased.getHeight());
    setRepaintsOnMouseActivity(true);
    // The key is synced to the host's current state so a note already down draws pressed.
    OnValueChanged(GetCurrentValue());
}

void SyloKeyboardKey::SendVelocity(int32_t velocity)
{
    // For example, velocity 127 gives 1.0, and 0 gives 0, which PressKey and ReleaseHeldKey use as
    // release.
    const float value = static_cast<float>(velocity) / 127.0f;
    GetHost()->SetParamValue(GetSource(), GetParamId(), ParamValue(value));
    mValue = value;
    repaint();
}

void SyloKeyboardKey::OnValueChanged(const ParamValue& value)
{
    mValue = value.GetFloat();
    // Value changes may arrive off the message thread; then the repaint is posted, and the
    // SafePointer skips it if the key is gone.
    juce::Component::SafePointer<juce::Component> safe(this);
    if (juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager())
        repaint();
    else
        juce::MessageManager::callAsync([safe] {
            if (safe != nullptr)
                safe->repaint();
        });
}

int32_t SyloKeyboardKey::VelocityAt(float y) const
{
    const float height = static_cast<float>(std::max(getHeight(), 1));
    // Lower on the key is louder; for example, y = 50 on a 100 px key gives 0.5 × 127 = 63.5,
    // truncated to 63.
    const float v = juce::jlimit(1.0f / 127.0f, 1.0f, y / height);
    return static_cast<int32_t>(v * 127.0f);
}

void SyloKeyboardKey::mouseDown(const juce::MouseEvent& event)
{
    mKeyboard->PressKey(mNote, VelocityAt(event.position.y));
}

// A glide: the key under the mouse is found through the keys' hit tests; off the keys the held
// note stays down.
void SyloKeyboardKey::mouseDrag(const juce::MouseEvent& event)
{
    const juce::Point<int> pos = event.getEventRelativeTo(mKeyboard).getPosition();
    if (!mKeyboard->getLocalBounds().contains(pos))
        return;
    // getComponentAt uses the keys' alpha hit tests, so a transparent corner falls through to the
    // neighbouring key; PressKey ignores the note already held.
    if (auto* key = dynamic_cast<SyloKeyboardKey*>(mKeyboard->getComponentAt(pos)))
        mKeyboard->PressKey(key->GetNote(), key->VelocityAt(static_cast<float>(pos.y - key->getY())));
}

void SyloKeyboardKey::mouseUp(const juce::MouseEvent&)
{
    // The held key is released whichever key gets the mouse-up.
    mKeyboard->ReleaseHeldKey();
}

bool SyloKeyboardKey::hitTest(int x, int y)
{
    // The image currently shown decides the hit, so overlapping keys at the shared origin claim
    // only their own pixels.
    const juce::Image& image = IsPressed() ? mPressed : mReleased;
    if (!image.isValid() || x < 0 || y < 0 || x >= image.getWidth() || y >= image.getHeight())
        return false;
    return image.getPixelAt(x, y).getAlpha() != 0;
}

void SyloKeyboardKey::paint(juce::Graphics& g)
{
    const juce::Image& image = IsPressed() ? mPressed : mReleased;
    if (image.isValid())
        g.drawImage(image, 0, 0, getWidth(), getHeight(), 0, 0, image.getWidth(), image.getHeight());
}

SyloKeyboard::SyloKeyboard(ParamManagerInterface* host)
{
    // The keyboard itself takes no clicks; only its keys do.
    setInterceptsMouseClicks(false, true);
    for (int32_t note = kSyloKeyboardFirstMidiNote; note <= kSyloKeyboardLastMidiNote; ++note)
    {
        mKeys.push_back(std::make_unique<SyloKeyboardKey>(host, this, note));
        // The lower keys lie above the upper ones; among the lower a higher note lies above, among
        // the upper a lower note.
        addAndMakeVisible(*mKeys.back(), note <= 65 ? -1 : 0);
    }
}

// A key still held with the mouse would hang: release it.
SyloKeyboard::~SyloKeyboard()
{
    // The release is sent while the keys still exist, and the keys are then destroyed from the
    // highest note down.
    ReleaseHeldKey();
    for (auto it = mKeys.rbegin(); it != mKeys.rend(); ++it)
        it->reset();
}

void SyloKeyboard::resized()
{
    // Every key sits at (0, 0); the key images carry the layout.
    for (auto& key : mKeys)
        key->setTopLeftPosition(0, 0);
}

SyloKeyboardKey* SyloKeyboard::GetKey(int32_t note) const
{
    if (note < kSyloKeyboardFirstMidiNote || note > kSyloKeyboardLastMidiNote)
        return nullptr;
    return mKeys[static_cast<size_t>(note - kSyloKeyboardFirstMidiNote)].get();
}

void SyloKeyboard::PressKey(int32_t note, int32_t velocity)
{
    if (!SYLO_ASSERT(note <= kSyloKeyboardLastMidiNote && note >= kSyloKeyboardFirstMidiNote))
        return;
    const int32_t index = note - kSyloKeyboardFirstMidiNote;
    // Gliding within one key sends nothing new.
    if (index == mHeld)
        return;
    // The previous note is released before the new one is pressed, so at most one note is down.
    if (mHeld != -1)
        mKeys[static_cast<size_t>(mHeld)]->SendVelocity(0);
    mHeld = index;
    mKeys[static_cast<size_t>(index)]->SendVelocity(velocity);
}

void SyloKeyboard::ReleaseHeldKey()
{
    if (mHeld == -1)
        return;
    const int32_t held = mHeld;
    // mHeld is cleared before sending, so the keyboard already counts as released when the 0 goes
    // out.
    mHeld = -1;
    mKeys[static_cast<size_t>(held)]->SendVelocity(0);
}
} // namespace Sylo
