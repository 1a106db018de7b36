#pragma once
// An accordion of NTABS tiles stacked one pixel apart: one tile is open at full height, the others
// show only their title bars. A click on the title bar of a closed tile opens it with a movement of
// the desktop's shared animator. The tiles belong to the owner, not to the group.
#include "SharedSources/SyloAssert.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>

namespace Sylo
{
template <int32_t NTABS>
class MelvoraTileGroup : public juce::Component
{
public:
    static constexpr int32_t kExpandedHeight = 164;
    static constexpr int32_t kCollapsedHeight = 22;
    // Clicks at or left of this x land on the tiles' on/off toggles, not on their titles.
    static constexpr int32_t kToggleMargin = 25;
    static constexpr int kMoveMs = 500;

    MelvoraTileGroup()
    {
        setName("MelvoraTileGroup");
        setOpaque(false);
        mTiles.fill(nullptr);
        // Clicks on the tiles and their widgets reach the group as well.
        addMouseListener(this, true);
    }

    ~MelvoraTileGroup() override { removeMouseListener(this); }

    void SetTile(int32_t index, juce::Component* tile)
    {
        jassert(index >= 0 && index < NTABS);
        mTiles[static_cast<size_t>(index)] = tile;
    }
    juce::Component* GetTile(int32_t index) const { return mTiles[static_cast<size_t>(index)]; }
    void SetExpandedIndex(int32_t index) { mExpanded = index; }
    int32_t GetExpandedIndex() const { return mExpanded; }

    // The rectangle of tile i while tile expanded is open.
    juce::Rectangle<int> TileBounds(int32_t i, int32_t expanded) const
    {
        if (i < expanded)
            return {0, 23 * i + 1, getWidth(), kCollapsedHeight};
        if (i == expanded)
            return {0, 23 * i + 1, getWidth(), kExpandedHeight};
        return {0, kExpandedHeight + 23 * (i - 1) + 2, getWidth(), kCollapsedHeight};
    }

    void resized() override
    {
        for (int32_t i = 0; i < NTABS; ++i)
            if (auto* tile = mTiles[static_cast<size_t>(i)])
                tile->setBounds(TileBounds(i, mExpanded));
    }

    void mouseDown(const juce::MouseEvent& event) override
    {
        const juce::Point<int> at = event.getEventRelativeTo(this).getPosition();
        if (at.x <= kToggleMargin)
            return;
        for (int32_t i = 0; i < mExpanded; ++i)
        {
            if (23 * i < at.y && at.y < 23 * i + 23)
            {
                ExpandTile(i);
                return;
            }
        }
        for (int32_t i = mExpanded + 1; i < NTABS; ++i)
        {
            if (23 * i + 141 < at.y && at.y < 23 * i + 164)
            {
                ExpandTile(i);
                return;
            }
        }
    }

    void ExpandTile(int32_t inNum)
    {
        if (inNum == mExpanded)
            return;
        // A tile that does not exist is reported and nothing moves.
        if (!SYLO_ASSERT(inNum < NTABS) || inNum < 0)
            return;
        const int32_t index = inNum;
        auto& animator = juce::Desktop::getInstance().getAnimator();
        for (int32_t i = 0; i < NTABS; ++i)
            if (auto* tile = mTiles[static_cast<size_t>(i)])
                animator.animateComponent(tile, TileBounds(i, index), 1.0f, kMoveMs, false, 1.0, 0.5);
        mExpanded = index;
    }

private:
    std::array<juce::Component*, NTABS> mTiles;
    int32_t mExpanded = 0;
};
} // namespace Sylo
