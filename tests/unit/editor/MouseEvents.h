#pragma once
// Mouse events made by hand for widgets that are not on screen: a press or a drag at a point of a
// component, with the button and the click count of the gesture.
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace Sylo::TestSupport
{
enum class Button
{
    kLeft,
    kRight
};

// A mouse-down (or a drag, with downAt the point of the mouse-down) at pos in c's coordinates.
inline juce::MouseEvent MouseAt(juce::Component& c, juce::Point<int> pos, Button button = Button::kLeft,
                                int clicks = 1, juce::Point<int> downAt = {-1, -1})
{
    const juce::Time now = juce::Time::getCurrentTime();
    const juce::ModifierKeys mods(button == Button::kRight ? juce::ModifierKeys::rightButtonModifier
                                                           : juce::ModifierKeys::leftButtonModifier);
    const juce::Point<int> down = downAt.x < 0 ? pos : downAt;
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), pos.toFloat(), mods,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                            down.toFloat(), now, clicks, false);
}

// The items of a menu, with the items of its submenus, in order.
struct MenuEntry
{
    int mId;
    juce::String mText;
    bool mEnabled;
    bool mTicked;
    bool mHeader;
    std::shared_ptr<juce::PopupMenu> mSubMenu; // a copy: the menu shown may be gone
};

inline std::vector<MenuEntry> Entries(const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> out;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const juce::PopupMenu::Item& item = it.getItem();
        out.push_back({item.itemID, item.text, item.isEnabled, item.isTicked, item.isSectionHeader,
                       item.subMenu != nullptr ? std::make_shared<juce::PopupMenu>(*item.subMenu) : nullptr});
    }
    return out;
}
} // namespace Sylo::TestSupport
