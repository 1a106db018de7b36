// The top panel's modulation accordion: its place in the top panel, its tiles and title strip,
// and the voice programmer's playing-mode list coming into view when its tile has opened.
#include "EditorRig.h"
#include "MouseEvents.h"

#include "JuceMelvoraLib/src/MelvoraWidgets.h"
#include "WrapperLib/src/Params/ValueConversions.h"
#include "src/StaticLib/View/ISyloViewTestAccess.h"
#include "src/StaticLib/View/SyloViewComponent.h"
#include "src/StaticLib/View/Top/KeyboardFollow/KeyboardFollowPanel.h"
#include "src/StaticLib/View/Top/ModulationMatrix/ModulationMatrixPanel.h"
#include "src/StaticLib/View/Top/SyloModulationsPanel.h"
#include "src/StaticLib/View/Top/SyloTopPanel.h"
#include "src/StaticLib/View/Top/VoiceProgrammer/VoiceProgrammerPanel.h"
#include "src/StaticLib/View/Widgets/SyloMultiTimbralParamButton.h"

#include <map>

namespace Sylo::TestSupport
{
namespace
{
class ModulationsPanelTest : public EditorTest
{
protected:
    void TearDown() override
    {
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations(false);
        EditorTest::TearDown();
    }
};

TEST_F(ModulationsPanelTest, AccordionHoldsKeyboardFollowVoiceProgrammerAndMatrix)
{
    // Flat art shows where each image lands.
    Substitute(SyloImageId::kModulationsTitleStrip, FlatPng(14, 210, juce::Colours::red));
    Substitute(SyloImageId::kKbFollowBackground, FlatPng(453, 164, juce::Colours::lime));
    SyloTopPanel top(mController.get());
    SyloModulationsPanel* panel = top.GetModulationsPanel();
    ASSERT_NE(nullptr, panel);
    EXPECT_EQ(juce::Rectangle<int>(23, 24, 472, 215), panel->getBounds());
    MelvoraTileGroup<3>& group = panel->GetGroup();
    EXPECT_EQ(juce::Rectangle<int>(18, 0, 455, 215), group.getBounds());
    EXPECT_EQ(&panel->GetKeyboardFollow(), group.GetTile(0));
    EXPECT_EQ(&panel->GetVoiceProgrammer(), group.GetTile(1));
    EXPECT_EQ(&panel->GetMatrix(), group.GetTile(2));
    EXPECT_EQ(0, group.GetExpandedIndex());
    for (int32_t i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(group.GetTile(i)->isVisible());
        EXPECT_EQ(group.TileBounds(i, 0), group.GetTile(i)->getBounds());
    }

    const juce::Image image = Render(*panel);
    EXPECT_EQ(juce::Colours::red, image.getPixelAt(1, 1)) << "title strip at (1, 1)";
    EXPECT_EQ(juce::Colours::red, image.getPixelAt(14, 210));
    EXPECT_NE(juce::Colours::red, image.getPixelAt(0, 0));
    EXPECT_NE(juce::Colours::red, image.getPixelAt(15, 100));
    // The keyboard-follow tile draws its background at its own place in the group (below its row
    // buttons, left of its keyboard strip, where no widget covers it).
    EXPECT_EQ(juce::Colours::lime, image.getPixelAt(18 + 2, 1 + 160));
}

TEST_F(ModulationsPanelTest, VoiceProgrammerTitleOpensItsTileAndBringsThePlayingModesIntoView)
{
    SyloModulationsPanel panel(mController.get());
    panel.setBounds(23, 24, 472, 215);
    MelvoraTileGroup<3>& group = panel.GetGroup();
    VoiceProgrammerPanel& programmer = panel.GetVoiceProgrammer();
    EXPECT_EQ(juce::Rectangle<int>(455, 22, 70, 15), programmer.GetPlayingModes().getBounds())
        << "out of view while the tile is closed";
    // Its title bar, clicked through its on/off margin, does nothing; in its title it opens.
    group.mouseDown(MouseAt(programmer, {20, 10}));
    EXPECT_EQ(0, group.GetExpandedIndex());
    group.mouseDown(MouseAt(programmer, {200, 10}));
    EXPECT_EQ(1, group.GetExpandedIndex());
    auto& animator = juce::Desktop::getInstance().getAnimator();
    EXPECT_EQ(juce::Rectangle<int>(0, 24, 455, 164), animator.getComponentDestination(&programmer));
    animator.cancelAllAnimations(true);
    EXPECT_EQ(juce::Rectangle<int>(0, 24, 455, 164), programmer.getBounds());
    EXPECT_EQ(juce::Rectangle<int>(5, 146, 70, 15), programmer.GetPlayingModes().getBounds());
    // The matrix opens in turn, and the list leaves the view again.
    group.mouseDown(MouseAt(panel.GetMatrix(), {200, 10}));
    animator.cancelAllAnimations(true);
    EXPECT_EQ(2, group.GetExpandedIndex());
    EXPECT_EQ(juce::Rectangle<int>(455, 22, 70, 15), programmer.GetPlayingModes().getBounds());
}
// Until the editor attaches, the row buttons show their row numbers and the matrix buttons
// nothing; the refresh of every parameter at attach names them.
TEST_F(ModulationsPanelTest, AttachingNamesTheRowsAndTheSlots)
{
    auto set = [this](ParamId id, int32_t index, int32_t count)
    { mController->SetParamValue(ChangeSources::kController, id, ParamValue(IndexToNormalized(index, count))); };
    set(InternalParamIds::kVoiceProgrammerAssignParam + 1, 1, 24);
    set(InternalParamIds::kMatrixSource + 6, 1, 9);
    set(InternalParamIds::kMatrixDestination + 6, 8, 27);
    SyloView& view = OpenView();
    SyloModulationsPanel* panel = Root().GetTopPanel()->GetModulationsPanel();
    ASSERT_NE(nullptr, panel);
    VoiceProgrammerPanel& programmer = panel->GetVoiceProgrammer();
    MatrixSlotComponent& slot = panel->GetMatrix().GetSlot(6);
    EXPECT_EQ(juce::String("2"), programmer.GetRowButton(1).getButtonText());
    EXPECT_EQ(juce::String("VCO1 coarse"), programmer.GetRowButton(1).getTooltip());
    EXPECT_TRUE(slot.GetSourceButton().getButtonText().isEmpty());
    ISyloViewTestAccess* access = nullptr;
    ASSERT_EQ(Steinberg::kResultOk, view.queryInterface(ISyloViewTestAccess::iid, reinterpret_cast<void**>(&access)));
    access->RefreshAsAttached();
    access->release();
    EXPECT_EQ(juce::String("VCO1 coarse"), programmer.GetRowButton(1).getButtonText());
    EXPECT_EQ(1, programmer.GetRowButton(1).GetDestinationIndex());
    EXPECT_EQ(juce::String("Mod Wheel"), slot.GetSourceButton().getButtonText());
    EXPECT_EQ(juce::String("VCF Frequency"), slot.GetDestinationButton().getButtonText());
}

void Collect(juce::Component& c, std::vector<juce::Component::SafePointer<juce::Component>>& out)
{
    for (juce::Component* child : c.getChildren())
    {
        // The playing-mode list opens the toolkit's own popup, which needs a display.
        if (dynamic_cast<juce::ComboBox*>(child) != nullptr)
            continue;
        out.emplace_back(child);
        Collect(*child, out);
    }
}

// A press, an upward drag and a release on every widget of the top panel, with both buttons: the
// host sees every edit that was opened closed again, and only values within 0..1.
TEST_F(ModulationsPanelTest, EveryTopPanelWidgetClosesTheEditsItOpens)
{
    SyloTopPanel top(mController.get());
    top.setBounds(0, 0, 877, 251);
    // Clicks may take widgets away (the curve editor removes a point that is clicked twice), so the
    // list holds safe pointers and skips what is gone.
    std::vector<juce::Component::SafePointer<juce::Component>> widgets;
    Collect(top, widgets);
    int menus = 0;
    for (juce::Component* w : widgets)
    {
        if (w == nullptr)
            continue;
        // Menus are answered at once by dismissing them.
        if (auto* slot = dynamic_cast<MatrixSlotComponent*>(w))
            slot->mShowMenu = [&menus](juce::PopupMenu&, juce::Component&, std::function<void(int)> apply)
            {
                ++menus;
                apply(0);
            };
        if (auto* row = dynamic_cast<SyloMultiTimbralParamButton*>(w))
            row->mShowMenu = [&menus](juce::PopupMenu&, std::function<void(int)> apply)
            {
                ++menus;
                apply(0);
            };
    }
    ASSERT_GT(widgets.size(), 100u);
    for (Button button : {Button::kLeft, Button::kRight})
    {
        for (juce::Component* w : widgets)
        {
            if (w == nullptr)
                continue;
            const juce::Point<int> centre = w->getLocalBounds().getCentre();
            juce::Component::SafePointer<juce::Component> alive(w);
            w->mouseDown(MouseAt(*w, centre, button));
            if (alive != nullptr)
                w->mouseDrag(MouseAt(*w, centre - juce::Point<int>(0, 10), button, 1, centre));
            if (alive != nullptr)
                w->mouseUp(MouseAt(*w, centre - juce::Point<int>(0, 10), button, 1, centre));
        }
        JucedMessageThread::DispatchPendingMessages();
    }
    EXPECT_GT(menus, 0);
    EXPECT_FALSE(mHandler.mBegins.empty());
    EXPECT_EQ(mHandler.mBegins.size(), mHandler.mEnds.size());
    std::map<Steinberg::Vst::ParamID, int> open;
    for (auto id : mHandler.mBegins)
        ++open[id];
    for (auto id : mHandler.mEnds)
        --open[id];
    for (const auto& entry : open)
        EXPECT_EQ(0, entry.second) << "parameter " << entry.first << " left touched";
    for (const auto& edit : mHandler.Edits())
        EXPECT_TRUE(edit.mValue >= 0.0 && edit.mValue <= 1.0) << edit.mId << " " << edit.mValue;
}
} // namespace
} // namespace Sylo::TestSupport
