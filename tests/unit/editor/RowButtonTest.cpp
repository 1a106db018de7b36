// The row button shared by the voice programmer and the keyboard-follow editor: its face follows
// the row's destination, its right-button menu changes the destination or clears the row.
#include "EditorRig.h"
#include "MouseEvents.h"

#include "WrapperLib/src/Params/BaseParameter.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "WrapperLib/src/Params/ValueConversions.h"
#include "src/StaticLib/View/SyloColours.h"
#include "src/StaticLib/View/Widgets/SyloMultiTimbralParamButton.h"
#include "src/StaticLib/View/Widgets/SyloOnOffToggle.h"

namespace Sylo::TestSupport
{
namespace
{
// The destination parameter of the row at offset 2, the same index the row colours use below.
constexpr ParamId kDestination = InternalParamIds::kVoiceProgrammerAssignParam + 2;
// Passed to the button as the row's on/off parameter; the face test checks that the embedded
// toggle reports this id.
constexpr ParamId kRowOnOff = 129;

// Keeps every button that reports a cleared row, in order, so a test can count the clears and see
// which button sent them.
struct ClearRecorder : SyloMultiTimbralParamButton::Listener
{
    void OnRowCleared(SyloMultiTimbralParamButton* button) override { mCleared.push_back(button); }
    std::vector<SyloMultiTimbralParamButton*> mCleared;
};

class RowButtonTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // The step count comes from the parameter's own descriptor, so index-to-normalized
        // conversions here match the ones the button makes.
        mCount = ParameterDescriptors::GetDescriptor(kDestination).mValsNumber;
        mButton = std::make_unique<SyloMultiTimbralParamButton>(mController.get(), kDestination, kRowOnOff,
                                                                juce::Colour(SyloColours::kRowLight[2]),
                                                                juce::Colour(SyloColours::kRowDark[2]));
        mButton->setBounds(4, 64, 82, 19);
        // Instead of showing a popup, the menu's entries are copied and its apply callback kept,
        // so a test can answer later with any result, even after the button is gone.
        mButton->mShowMenu = [this](juce::PopupMenu& menu, std::function<void(int)> apply) {
            mMenus.push_back(Entries(menu));
            mApply = apply;
        };
        mButton->AddRowListener(&mRecorder);
    }
    void TearDown() override
    {
        // The button was built on mController, so it is destroyed before the base fixture tears
        // down.
        mButton.reset();
        EditorTest::TearDown();
    }
    float Destination() { return mController->GetParameter(kDestination)->GetValue().GetFloat(); }
    void SetDestination(int32_t index)
    {
        // Written as a controller change, so the button must follow the parameter rather than its
        // own clicks.
        mController->SetParamValue(ChangeSources::kController, kDestination,
                                   ParamValue(IndexToNormalized(index, mCount)));
    }

    int32_t mCount = 0;
    std::unique_ptr<SyloMultiTimbralParamButton> mButton;
    std::vector<std::vector<MenuEntry>> mMenus;
    std::function<void(int)> mApply;
    ClearRecorder mRecorder;
};

TEST_F(RowButtonTest, FaceFollowsTheDestinationAndCarriesTheRowToggle)
{
    ASSERT_GT(mCount, 4);
    SetDestination(4);
    EXPECT_EQ(4, mButton->GetDestinationIndex());
    const ParamDescriptor& d = ParameterDescriptors::GetDescriptor(kDestination);
    const juce::String name(juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(d.GetValueName(4))));
    EXPECT_EQ(name, mButton->getButtonText());

    SyloOnOffToggle& toggle = mButton->GetOnOffToggle();
    EXPECT_EQ(kRowOnOff, toggle.GetParamId());
    EXPECT_TRUE(toggle.IsMidiAssignable());
    EXPECT_EQ(mButton.get(), toggle.getParentComponent());
    // The toggle sits 2 px inside the right edge and 1 px down: for a toggle 12 wide, x = 82 - 12
    // - 2 = 68.
    EXPECT_EQ(juce::Point<int>(82 - toggle.getWidth() - 2, 1), toggle.getPosition());
    EXPECT_EQ(juce::Colour(SyloColours::kRowLight[2]), mButton->GetOnColour());
    EXPECT_EQ(juce::Colour(SyloColours::kRowDark[2]), mButton->GetOffColour());

    // The face: light when on, the idle grey when off and not hovered.
    mButton->setToggleState(true, juce::dontSendNotification);
    juce::Image on = Render(*mButton);
    EXPECT_EQ(juce::Colour(SyloColours::kRowLight[2]), on.getPixelAt(10, 2));
    mButton->setToggleState(false, juce::dontSendNotification);
    juce::Image off = Render(*mButton);
    const juce::Colour idle = off.getPixelAt(10, 2);
    // The idle grey is half transparent; a tolerance of 2 allows for blending when rendered.
    EXPECT_NEAR(0x80, idle.getAlpha(), 2);
    EXPECT_NEAR(0x5b, idle.getRed(), 2);
}

TEST_F(RowButtonTest, RightButtonMenuChangesTheDestinationOrClearsTheRow)
{
    SetDestination(3);
    mButton->mouseDown(MouseAt(*mButton, {20, 9}, Button::kLeft));
    EXPECT_TRUE(mMenus.empty()) << "a left click selects the row";

    mButton->mouseDown(MouseAt(*mButton, {20, 9}, Button::kRight));
    ASSERT_EQ(1u, mMenus.size());
    const std::vector<MenuEntry>& top = mMenus[0];
    // "Change" with the value names, then "Clear" above every value entry's id.
    ASSERT_EQ(2u, top.size());
    EXPECT_EQ(juce::String("Change"), top[0].mText);
    ASSERT_NE(nullptr, top[0].mSubMenu);
    EXPECT_EQ(juce::String("Clear"), top[1].mText);
    EXPECT_EQ(mButton->GetClearItemId(), top[1].mId);
    const std::vector<MenuEntry> change = Entries(*top[0].mSubMenu);
    // One header, then one entry per value with ids 1..mCount, so id i + 1 picks value index i;
    // only index 3 is ticked because SetDestination(3) ran above.
    ASSERT_EQ(static_cast<size_t>(mCount + 1), change.size());
    EXPECT_TRUE(change[0].mHeader);
    for (int32_t i = 0; i < mCount; ++i)
    {
        const MenuEntry& e = change[static_cast<size_t>(i + 1)];
        EXPECT_EQ(i + 1, e.mId);
        EXPECT_LT(e.mId, top[1].mId);
        EXPECT_TRUE(e.mEnabled);
        EXPECT_EQ(i == 3, e.mTicked) << i;
    }

    struct Case
    {
        int mResult;
        float mDestination;
        size_t mCleared;
    };
    const float before = Destination();
    const int clear = mButton->GetClearItemId();
    // Traced in order: 0 is a dismissal and leaves everything; 6 picks index 5; the clear id
    // reports one clear without moving the destination; clear + 1 does nothing, so the count stays
    // 1; mCount picks the last index, whose normalized value is 1.0.
    for (const Case& c : {Case{0, before, 0}, Case{6, IndexToNormalized(5, mCount), 0},
                          Case{clear, IndexToNormalized(5, mCount), 1}, Case{clear + 1, IndexToNormalized(5, mCount), 1},
                          Case{mCount, 1.0f, 1}})
    {
        mApply(c.mResult);
        EXPECT_FLOAT_EQ(c.mDestination, Destination()) << c.mResult;
        EXPECT_EQ(c.mCleared, mRecorder.mCleared.size()) << c.mResult;
    }
    // The last case left the final value selected.
    EXPECT_EQ(mCount - 1, mButton->GetDestinationIndex());
    EXPECT_EQ(mButton.get(), mRecorder.mCleared[0]);
    // Menu choices are single clicks for the host: no edit bracket.
    EXPECT_TRUE(mHandler.mBegins.empty());

    // A choice that arrives after the button is gone does nothing.
    mButton->mouseDown(MouseAt(*mButton, {20, 9}, Button::kRight));
    // The kept callback outlives the button; applying 2 afterwards must leave the 1.0 set by the
    // last case.
    mButton.reset();
    mApply(2);
    EXPECT_FLOAT_EQ(1.0f, Destination());
}
} // namespace
} // namespace Sylo::TestSupport
