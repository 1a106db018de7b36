/*
 * Provides the editor's two look-and-feel objects, each kept as one lazily created instance behind
 * a lock and an atomic pointer. The main one draws text buttons from three face images and paints
 * alert boxes and resizable windows as a panel with a title tab. It also styles menus, combo
 * boxes, text editors, tooltips, bubbles and window title bars, from a colour table set in its
 * constructor. The toolbar one draws its combo boxes from images and takes font and text placement
 * from the main instance, creating it if needed. Images are loaded at construction, so a role
 * substituted later only shows after an instance is deleted and made again.
 */
#include "src/StaticLib/View/SyloLookAndFeel.h"

#include "SharedSources/SyloAssert.h"
#include "src/StaticLib/View/SyloImages.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Sylo
{
namespace
{
// One instance per class, made on first use. The lock serialises creation and deletion; the flag
// refuses a second instance while the first is being built.
template <typename T>
struct Singleton
{
    // Held while creating or deleting. juce::CriticalSection is re-entrant, so a nested
    // GetInstance from inside make() on the same thread passes the lock and is stopped only by
    // mCreating.
    juce::CriticalSection mLock;
    std::atomic<T*> mInstance{nullptr}; // read without the lock by the first test
    bool mCreating = false;
};

Singleton<SyloLookAndFeel>& MainSingleton()
{
    static Singleton<SyloLookAndFeel> sSingleton;
    return sSingleton;
}

Singleton<SyloToolbarLookAndFeel>& ToolbarSingleton()
{
    static Singleton<SyloToolbarLookAndFeel> sSingleton;
    return sSingleton;
}

template <typename T, typename Make>
T* GetOrCreate(Singleton<T>& s, Make make)
{
    // Fast path. The acquire load pairs with the release store below, so a non-null pointer is
    // seen only after its object is fully constructed.
    if (T* existing = s.mInstance.load(std::memory_order_acquire))
        return existing;
    const juce::ScopedLock lock(s.mLock);
    // Checked again under the lock, because another thread may have created the instance between
    // the first test and taking the lock. Relaxed is enough here because the lock orders it.
    if (T* existing = s.mInstance.load(std::memory_order_relaxed))
        return existing;
    // Reached only when make() calls back into GetInstance on the creating thread. It returns
    // nullptr instead of recursing, so callers must allow a null result.
    if (!SYLO_ASSERT(!s.mCreating))
        return nullptr;
    s.mCreating = true;
    T* made = make();
    s.mCreating = false;
    s.mInstance.store(made, std::memory_order_release);
    return made;
}

template <typename T>
void Delete(Singleton<T>& s)
{
    const juce::ScopedLock lock(s.mLock);
    // Clears the pointer before deleting, so the next GetInstance builds a fresh instance. On an
    // empty singleton it deletes nullptr, which does nothing.
    T* instance = s.mInstance.exchange(nullptr, std::memory_order_acq_rel);
    delete instance;
}

const juce::Colour kTooltipFill(0xc00e0e0e);
const juce::Colour kTooltipText(0xffd3d3d3);

// The close button of dialog windows: three 18x18 images.
class CloseButton : public juce::ImageButton
{
public:
    CloseButton() : juce::ImageButton("Close")
    {
        const juce::Image normal = SyloImages::Load(SyloImageId::kCloseNormal);
        const juce::Image over = SyloImages::Load(SyloImageId::kCloseOver);
        const juce::Image down = SyloImages::Load(SyloImageId::kCloseDown);
        // The button is neither resized to nor rescaled with its images. The normal, over and down
        // faces are drawn at full opacity with no overlay colour.
        setImages(false, false, true, normal, 1.0f, {}, over, 1.0f, {}, down, 1.0f, {});
        // Takes its size from the normal image, 18x18 in the catalogue;
        // positionDocumentWindowButtons keeps that size.
        setSize(normal.getWidth(), normal.getHeight());
    }
};
} // namespace

// --- instances ---------------------------------------------------------------------------------

SyloLookAndFeel* SyloLookAndFeel::GetInstance()
{
    return GetOrCreate(MainSingleton(), [] { return new SyloLookAndFeel(); });
}

void SyloLookAndFeel::DeleteInstance()
{
    Delete(MainSingleton());
}

bool SyloLookAndFeel::HasInstance()
{
    // Tests without creating, unlike GetInstance.
    return MainSingleton().mInstance.load(std::memory_order_acquire) != nullptr;
}

SyloToolbarLookAndFeel* SyloToolbarLookAndFeel::GetInstance()
{
    return GetOrCreate(ToolbarSingleton(), [] { return new SyloToolbarLookAndFeel(); });
}

void SyloToolbarLookAndFeel::DeleteInstance()
{
    Delete(ToolbarSingleton());
}

bool SyloToolbarLookAndFeel::HasInstance()
{
    return ToolbarSingleton().mInstance.load(std::memory_order_acquire) != nullptr;
}

// --- SyloLookAndFeel ---------------------------------------------------------------------------

SyloLookAndFeel::SyloLookAndFeel()
    : mFaceNormal(SyloImages::Load(SyloImageId::kButtonNormal)),
      mFaceOver(SyloImages::Load(SyloImageId::kButtonOver)),
      mFaceDown(SyloImages::Load(SyloImageId::kButtonDown))
{
    // No native message boxes on Linux: the toolkit's own alert windows are used.
    setUsingNativeAlertWindows(false);
    // ARGB values applied in one loop. The TooltipWindow entries set colour ids, while drawTooltip
    // below paints with kTooltipFill and kTooltipText.
    const std::pair<int, juce::uint32> colours[] = {
        {juce::PopupMenu::backgroundColourId, 0xff0e0e0e},
        {juce::PopupMenu::headerTextColourId, 0xffd3d3d3},
        {juce::PopupMenu::textColourId, 0xffd3d3d3},
        {juce::PopupMenu::highlightedBackgroundColourId, 0xffeeeeee},
        {juce::PopupMenu::highlightedTextColourId, 0xff000000},
        {juce::TextButton::buttonColourId, 0xff111111},
        {juce::ComboBox::outlineColourId, 0xff000000},
        {juce::ComboBox::backgroundColourId, 0xff181818},
        {juce::ComboBox::textColourId, 0xffffffff},
        {juce::ComboBox::buttonColourId, 0xffd3d3d3},
        {juce::ComboBox::arrowColourId, 0xffffffff},
        {juce::Label::textColourId, 0xffd3d3d3},
        {juce::TextEditor::outlineColourId, 0xff808080},
        {juce::TextEditor::focusedOutlineColourId, 0xffd3d3d3},
        {juce::TextEditor::shadowColourId, 0xff555555},
        {juce::TextEditor::highlightColourId, 0xffffffff},
        {juce::TextEditor::highlightedTextColourId, 0xff000000},
        {juce::TextEditor::textColourId, 0xffffffff},
        {juce::CaretComponent::caretColourId, 0xffffffff},
        {juce::TooltipWindow::backgroundColourId, 0xff103d6a},
        {juce::TooltipWindow::textColourId, 0xffd3d3d3},
        {juce::TooltipWindow::outlineColourId, 0xff9ae6ff},
        {juce::ScrollBar::backgroundColourId, 0xff181818},
        {juce::ScrollBar::thumbColourId, 0xffd3d3d3},
        {juce::ScrollBar::trackColourId, 0xff000000},
    };
    for (const auto& [id, argb] : colours)
        setColour(id, juce::Colour(argb));
}

SyloLookAndFeel::~SyloLookAndFeel() = default;

void SyloLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool over,
                                           bool down)
{
    // The face images set the button's height, with 31 used when the normal face did not load. A
    // button of any other height is resized before drawing, so layouts must allow for that.
    const int faceHeight = mFaceNormal.isValid() ? mFaceNormal.getHeight() : 31;
    if (button.getHeight() != faceHeight)
        button.setSize(button.getWidth(), faceHeight);
    const float w = static_cast<float>(button.getWidth());
    const float h = static_cast<float>(button.getHeight());
    // A grey rounded frame with a black fill inset by one pixel. This is all that shows when a
    // face image is missing, because drawing stops below.
    g.setColour(juce::Colour(0xff555555));
    g.fillRoundedRectangle(4.0f, 4.0f, w - 8.0f, h - 8.0f, 2.0f);
    g.setColour(juce::Colours::black);
    g.fillRoundedRectangle(5.0f, 5.0f, w - 10.0f, h - 10.0f, 2.0f);
    const juce::Image& face = down ? mFaceDown : over ? mFaceOver : mFaceNormal;
    if (!face.isValid())
        return;
    const int width = button.getWidth();
    const int height = button.getHeight();
    // Left cap, the column at x 10 tiled two pixels at a time, right cap.
    g.drawImage(face, 0, 0, 10, height, 0, 0, 10, face.getHeight());
    const auto clip = g.getClipBounds();
    // Only tiles that meet the clip rectangle are drawn. Width 80 gives tiles at x 10, 12, ... 68
    // and the right cap at 70. With width 81 the last tile at 70 overlaps the cap at 71, which is
    // drawn afterwards and wins.
    for (int x = 10; x < width - 10; x += 2)
        if (x + 2 > clip.getX() && x < clip.getRight())
            g.drawImage(face, x, 0, 2, height, 10, 0, 2, face.getHeight());
    g.drawImage(face, width - 10, 0, 10, height, face.getWidth() - 10, 0, 10, face.getHeight());
}

void SyloLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Grey for disabled buttons. The text is fitted on one line and may shrink to 70 percent of
    // the font size.
    g.setColour(button.isEnabled() ? juce::Colours::white : juce::Colour(0xff808080));
    g.setFont(getTextButtonFont(button, button.getHeight()));
    g.drawFittedText(button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(), juce::Justification::centred,
                     1, 0.7f);
}

// Outline of a panel with a title tab of width t at its top left. The top edge runs at y 0 from x
// 10 to t + 10, curves down to y 18 by t + 30, then continues at y 18 to the right. The other
// corners are rounded with radius 10, the top right one starting from y 18. For t 60 the tab's top
// spans x 10 to 70 and the step ends at x 90.
juce::Path SyloLookAndFeel::PanelPath(float width, float height, float t)
{
    juce::Path p;
    p.startNewSubPath(10.0f, 0.0f);
    p.lineTo(t + 10.0f, 0.0f);
    p.cubicTo(t + 20.0f, 0.0f, t + 20.0f, 18.0f, t + 30.0f, 18.0f);
    p.lineTo(width - 10.0f, 18.0f);
    p.cubicTo(width - 5.0f, 18.0f, width, 23.0f, width, 28.0f);
    p.lineTo(width, height - 10.0f);
    p.cubicTo(width, height - 5.0f, width, height, width - 10.0f, height);
    p.lineTo(10.0f, height);
    p.cubicTo(5.0f, height, 0.0f, height - 5.0f, 0.0f, height - 10.0f);
    p.lineTo(0.0f, 10.0f);
    p.cubicTo(0.0f, 5.0f, 5.0f, 0.0f, 10.0f, 0.0f);
    p.closeSubPath();
    return p;
}

namespace
{
// The panel shape leaves the corners to what lies behind. Changing the opacity of a window on the
// desktop recreates its native window, which must not happen while it paints: that change is posted.
void MakeNonOpaque(juce::Component& window)
{
    if (!window.isOpaque())
        return;
    if (!window.isOnDesktop())
    {
        window.setOpaque(false);
        return;
    }
    juce::Component::SafePointer<juce::Component> safe(&window);
    // The SafePointer lets the posted call skip a window deleted in the meantime. Opacity is
    // dropped only if the window is still opaque and semi-transparent windows are supported.
    juce::MessageManager::callAsync([safe] {
        if (safe != nullptr && safe->isOpaque() && juce::Desktop::canUseSemiTransparentWindows())
            safe->setOpaque(false);
    });
}

void FillPanel(juce::Graphics& g, const juce::Path& path, float height)
{
    // Vertical gradient over the panel's full height, then a 1-pixel white outline along the same
    // path.
    juce::ColourGradient fill(juce::Colour(0xff1d364b), 0.0f, 0.0f, juce::Colour(0xff182633), 0.0f, height, false);
    g.setGradientFill(fill);
    g.fillPath(path);
    g.setColour(juce::Colours::white);
    g.strokePath(path, juce::PathStrokeType(1.0f));
}
} // namespace

void SyloLookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& window, const juce::Rectangle<int>& textArea,
                                   juce::TextLayout& layout)
{
    const juce::Font font(15.0f);
    // The tab width is the title's width at 15 points times 4/3, in integer arithmetic: a 90-pixel
    // title gives 120.
    const float t = static_cast<float>(font.getStringWidth(window.getName()) * 4 / 3);
    FillPanel(g, PanelPath(static_cast<float>(window.getWidth()), static_cast<float>(window.getHeight()), t),
              static_cast<float>(window.getHeight()));
    // Called on every paint; it returns at once once the window is non-opaque.
    MakeNonOpaque(window);
    layout.draw(g, juce::Rectangle<int>(textArea.getX(), textArea.getY(), textArea.getWidth(), textArea.getHeight())
                       .toFloat());
}

int SyloLookAndFeel::getAlertWindowButtonHeight()
{
    // Matches the height drawButtonBackground enforces, so alert buttons are not resized while
    // painting.
    return mFaceNormal.isValid() ? mFaceNormal.getHeight() : 31;
}

int SyloLookAndFeel::getMinimumScrollbarThumbSize(juce::ScrollBar& bar)
{
    // The thumb is at least twice the bar's width but never longer than the bar: a bar 12 wide and
    // 300 high gets 24.
    return std::min(bar.getHeight(), 2 * bar.getWidth());
}

void SyloLookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (!editor.isEnabled())
        return;
    // A read-only editor never shows the focused outline.
    const bool focused = editor.hasKeyboardFocus(true) && !editor.isReadOnly();
    g.setColour(editor.findColour(focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    g.drawRect(0, 0, width, height, 1);
    const juce::Colour shadow = editor.findColour(juce::TextEditor::shadowColourId);
    g.setOpacity(1.0f);
    // A 3-pixel bevel in the shadow colour, softened to 75 percent alpha while focused. The extra
    // 2 in height puts the bevel's bottom two pixels below the outline's.
    drawBevel(g, 0, 0, width, height + 2, 3, focused ? shadow.withMultipliedAlpha(0.75f) : shadow,
              focused ? shadow.withMultipliedAlpha(0.75f) : shadow);
}

juce::Path SyloLookAndFeel::BubblePath(juce::Point<float> tip, juce::Rectangle<float> box)
{
    // Arrow base width is 30 percent of the smaller side, capped at 15: a 100x40 box gives 12.
    const float arrow = std::min({box.getWidth() * 0.3f, box.getHeight() * 0.3f, 15.0f});
    const juce::Rectangle<float> r = box.reduced(2.0f);
    const float corner = 5.0f;
    juce::Path p;
    // The side that faces the tip: left, right, below, else above; the arrow in its middle.
    enum class Side { kLeft, kRight, kBelow, kAbove };
    // The order settles ties: left or right wins over below, and a tip inside the box counts as
    // above.
    const Side side = tip.x < box.getX() ? Side::kLeft
                      : tip.x > box.getRight() ? Side::kRight
                      : tip.y > box.getBottom() ? Side::kBelow
                                                : Side::kAbove;
    const float cx = r.getCentreX();
    const float cy = r.getCentreY();
    // Traced clockwise from the top left on the box inset by 2, with radius-5 quadratic corners.
    // On the chosen side, the arrow's two base points and the tip are inserted, centred on that
    // edge.
    p.startNewSubPath(r.getX() + corner, r.getY());
    if (side == Side::kAbove)
    {
        p.lineTo(cx - arrow * 0.5f, r.getY());
        p.lineTo(tip.x, tip.y);
        p.lineTo(cx + arrow * 0.5f, r.getY());
    }
    p.lineTo(r.getRight() - corner, r.getY());
    p.quadraticTo(r.getRight(), r.getY(), r.getRight(), r.getY() + corner);
    if (side == Side::kRight)
    {
        p.lineTo(r.getRight(), cy - arrow * 0.5f);
        p.lineTo(tip.x, tip.y);
        p.lineTo(r.getRight(), cy + arrow * 0.5f);
    }
    p.lineTo(r.getRight(), r.getBottom() - corner);
    p.quadraticTo(r.getRight(), r.getBottom(), r.getRight() - corner, r.getBottom());
    if (side == Side::kBelow)
    {
        p.lineTo(cx + arrow * 0.5f, r.getBottom());
        p.lineTo(tip.x, tip.y);
        p.lineTo(cx - arrow * 0.5f, r.getBottom());
    }
    p.lineTo(r.getX() + corner, r.getBottom());
    p.quadraticTo(r.getX(), r.getBottom(), r.getX(), r.getBottom() - corner);
    if (side == Side::kLeft)
    {
        p.lineTo(r.getX(), cy + arrow * 0.5f);
        p.lineTo(tip.x, tip.y);
        p.lineTo(r.getX(), cy - arrow * 0.5f);
    }
    p.lineTo(r.getX(), r.getY() + corner);
    p.quadraticTo(r.getX(), r.getY(), r.getX() + corner, r.getY());
    p.closeSubPath();
    return p;
}

void SyloLookAndFeel::drawBubble(juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>& tip,
                                 const juce::Rectangle<float>& body)
{
    // Skips bodies 5 pixels wide or less, where the 2-pixel inset on each side leaves at most 1
    // pixel.
    if (body.getWidth() - 4.0f <= 1.0f)
        return;
    const juce::Path path = BubblePath(tip, body);
    g.setColour(kTooltipFill);
    g.fillPath(path);
    g.setColour(kTooltipText.withAlpha(0.4f));
    g.strokePath(path, juce::PathStrokeType(1.33f));
}

void SyloLookAndFeel::drawMenuBarBackground(juce::Graphics& g, int, int, bool, juce::MenuBarComponent&)
{
    g.fillAll(juce::Colour(0xff1c1c1c));
}

void SyloLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int buttonY, int, int buttonH,
                                   juce::ComboBox& box)
{
    g.fillAll(box.findColour(juce::ComboBox::backgroundColourId));
    // A focused, enabled box gets a 2-pixel border in the text-button colour; any other box gets a
    // 1-pixel outline.
    if (box.isEnabled() && box.hasKeyboardFocus(false))
    {
        g.setColour(box.findColour(juce::TextButton::buttonColourId));
        g.drawRect(0, 0, width, height, 2);
    }
    else
    {
        g.setColour(box.findColour(juce::ComboBox::outlineColourId));
        g.drawRect(0, 0, width, height, 1);
    }
    if (!box.isEnabled())
        return;
    // Two arrows in the square of side buttonH at the left edge.
    const float s = static_cast<float>(buttonH);
    const float y = static_cast<float>(buttonY);
    juce::Path arrows;
    // The up arrow's tip is at 25 percent of buttonH and the down arrow's at 75, with bases at 45
    // and 55 percent, spanning 30 to 70 percent from the left edge. With buttonH 20 and y 0, the
    // up triangle is (10, 5), (14, 9), (6, 9).
    arrows.addTriangle(0.5f * s, y + 0.25f * s, 0.7f * s, y + 0.45f * s, 0.3f * s, y + 0.45f * s);
    arrows.addTriangle(0.5f * s, y + 0.75f * s, 0.7f * s, y + 0.55f * s, 0.3f * s, y + 0.55f * s);
    g.setColour(box.findColour(juce::ComboBox::arrowColourId));
    g.fillPath(arrows);
}

juce::Font SyloLookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    // Capped at 17 points: a box 20 high gets 17 and one 16 high gets 13.6.
    return juce::Font(std::min(static_cast<float>(box.getHeight()) * 0.85f, 17.0f));
}

void SyloLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // Starts the label at x 15 so it clears the arrows at the left edge, with one pixel free above
    // and below.
    label.setBounds(15, 1, box.getWidth() - 15, box.getHeight() - 2);
    label.setFont(getComboBoxFont(box));
}

void SyloLookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll(kTooltipFill);
    g.setColour(kTooltipText);
    g.drawRect(0, 0, width, height, 1);
    juce::AttributedString s;
    s.setJustification(juce::Justification::centredLeft);
    // Bold 12-point text laid out at most 400 wide, then centred in the tooltip's area.
    s.append(text, juce::Font(12.0f, juce::Font::bold), kTooltipText);
    juce::TextLayout layout;
    layout.createLayout(s, 400.0f);
    layout.draw(g, juce::Rectangle<float>(static_cast<float>(width), static_cast<float>(height))
                       .withSizeKeepingCentre(layout.getWidth(), layout.getHeight()));
}

void SyloLookAndFeel::drawCornerResizer(juce::Graphics& g, int w, int h, bool, bool)
{
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    // Three grooves at the bottom-right corner. Each pair k, k + 1 draws a dark line then a light
    // one beside it, from (w - k, h - 2) to (w - 2, h - k).
    for (int k : {4, 5, 8, 9, 12, 13})
    {
        g.setColour(k % 2 == 0 ? juce::Colour(0xff555555) : juce::Colour(0xffd3d3d3));
        g.drawLine(fw - static_cast<float>(k), fh - 2.0f, fw - 2.0f, fh - static_cast<float>(k), 1.0f);
    }
}

void SyloLookAndFeel::fillResizableWindowBackground(juce::Graphics& g, int w, int h, const juce::BorderSize<int>&,
                                                    juce::ResizableWindow& window)
{
    const juce::Font font(15.0f);
    // (The toolkit does not tell whether a window shows an icon; the editor's windows show none.)
    const float t = static_cast<float>(font.getStringWidth(window.getName()));
    // Unlike drawAlertBox, the tab width here is the plain title width, without the 4/3 factor.
    FillPanel(g, PanelPath(static_cast<float>(w), static_cast<float>(h), t), static_cast<float>(h));
    MakeNonOpaque(window);
}

void SyloLookAndFeel::drawDocumentWindowTitleBar(juce::DocumentWindow& window, juce::Graphics& g, int, int,
                                                 int titleSpaceX, int titleSpaceW, const juce::Image* icon, bool)
{
    const juce::Font font(15.0f);
    g.setFont(font);
    // The title starts 5 pixels in, plus 20 when a close button sits at the left.
    int x = titleSpaceX + 5 + (window.getCloseButton() != nullptr ? 20 : 0);
    if (icon != nullptr && icon->isValid() && icon->getHeight() > 0)
    {
        // The icon is scaled to 15 high keeping its ratio, plus a 4-pixel gap: a 32x32 icon takes
        // 19.
        const int iconW = 15 * icon->getWidth() / icon->getHeight() + 4;
        g.drawImageWithin(*icon, x, 2, iconW, 15, juce::RectanglePlacement::centred);
        x += iconW;
    }
    g.setColour(juce::Colour(0xffbfdfff));
    // The width is kept at least 1, so a crowded title bar still gets a valid text box.
    g.drawText(window.getName(), x, 2, std::max(titleSpaceW - (x - titleSpaceX), 1), 15,
               juce::Justification::centredLeft, true);
}

juce::Button* SyloLookAndFeel::createDocumentWindowButton(int buttonType)
{
    if (buttonType == juce::DocumentWindow::closeButton)
        return new CloseButton();
    // Other button types come from LookAndFeel_V2's defaults.
    return LookAndFeel_V2::createDocumentWindowButton(buttonType);
}

void SyloLookAndFeel::positionDocumentWindowButtons(juce::DocumentWindow&, int titleBarX, int titleBarY, int,
                                                    int titleBarH, juce::Button* minimise, juce::Button* maximise,
                                                    juce::Button* close, bool)
{
    int x = titleBarX + 4;
    // The minimise and maximise buttons are squares of the title-bar height less an eighth, in
    // integer arithmetic: 24 gives 21.
    const int d = titleBarH - titleBarH / 8;
    if (close != nullptr)
    {
        // The close button keeps its own image size and sits at y 2, but still moves x on by d.
        close->setTopLeftPosition(x, 2);
        x += d;
    }
    for (juce::Button* b : {minimise, maximise})
        if (b != nullptr)
        {
            b->setBounds(x, titleBarY, d, d);
            x += d;
        }
}

// --- SyloToolbarLookAndFeel --------------------------------------------------------------------

SyloToolbarLookAndFeel::SyloToolbarLookAndFeel()
    : mArrow(SyloImages::Load(SyloImageId::kComboArrow)),
      mArrowAlt1(SyloImages::Load(SyloImageId::kComboArrowAlt1)),
      mArrowAlt2(SyloImages::Load(SyloImageId::kComboArrowAlt2)),
      mComboPressed(SyloImages::Load(SyloImageId::kComboPressed)),
      mComboOver(SyloImages::Load(SyloImageId::kComboOver)),
      mComboNormal(SyloImages::Load(SyloImageId::kComboNormal))
{
}

SyloToolbarLookAndFeel::~SyloToolbarLookAndFeel() = default;

void SyloToolbarLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool down, int, int, int, int,
                                          juce::ComboBox& box)
{
    // Pressed wins over hover; the chosen face is stretched to the box's full size.
    const juce::Image& face = down ? mComboPressed : box.isMouseOver(true) ? mComboOver : mComboNormal;
    if (face.isValid())
        g.drawImage(face, 0, 0, width, height, 0, 0, face.getWidth(), face.getHeight());
    // Only the first arrow image is drawn, at (2, 5).
    if (mArrow.isValid())
        g.drawImageAt(mArrow, 2, 5);
}

juce::Font SyloToolbarLookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    // Calls the main class's implementation by qualified name, bypassing virtual dispatch.
    // GetInstance creates the main instance if none exists. It returns nullptr only while that
    // instance is being built, and then this object's inherited version is used.
    if (auto* main = SyloLookAndFeel::GetInstance())
        return main->SyloLookAndFeel::getComboBoxFont(box);
    return SyloLookAndFeel::getComboBoxFont(box);
}

void SyloToolbarLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // The same pattern as getComboBoxFont, so toolbar combo text sits exactly where the main look
    // places it.
    if (auto* main = SyloLookAndFeel::GetInstance())
        main->SyloLookAndFeel::positionComboBoxText(box, label);
    else
        SyloLookAndFeel::positionComboBoxText(box, label);
}
} // namespace Sylo
