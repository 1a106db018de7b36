/*
 * Shows an about box over the panel: paint centres the about image and writes product, build and
 * notice text onto it, and any mouse press hides the panel.
 */
#include "src/StaticLib/View/Down/SyloAboutPanel.h"

#include "SharedSources/SyloIdentity.h"
#include "src/StaticLib/View/SyloImages.h"

namespace Sylo
{
SyloAboutPanel::SyloAboutPanel() = default;
SyloAboutPanel::~SyloAboutPanel() = default;

void SyloAboutPanel::mouseDown(const juce::MouseEvent&)
{
    setVisible(false);
}

juce::String SyloAboutPanel::GetText()
{
    // The pointer size of the build decides which bit-width label is shown.
    const juce::String bits = sizeof(void*) == 8 ? " (64 Bit Version)" : " (32 Bit Version)";
    // __DATE__ and __TIME__ are fixed when this file is compiled.
    return juce::String(Identity::kProductName) + " " + Identity::kVersionAndBuild + bits + "\nBuild date: " + __DATE__
           + " " + __TIME__ + "\n" + juce::String::fromUTF8("\xc2\xa9 ") + Identity::kVendorName
           + ". All rights reserved.";
}

void SyloAboutPanel::paint(juce::Graphics& g)
{
    // Asked of the image cache on every paint; only the first decodes.
    const juce::Image image = SyloImages::Load(SyloImageId::kAboutBox);
    // The image is centred; a panel smaller than the image gives negative offsets, and the text
    // follows the same origin.
    const int x0 = static_cast<int>(static_cast<float>(getWidth() - image.getWidth()) * 0.5f);
    const int y0 = static_cast<int>(static_cast<float>(getHeight() - image.getHeight()) * 0.5f);
    if (image.isValid())
        g.drawImageAt(image, x0, y0);
    g.setFont(juce::Font(10.0f, juce::Font::bold));
    g.setOpacity(1.0f);
    g.setColour(juce::Colour(0xff000000));
    // All three lines fit the light field of the image.
    g.drawFittedText(GetText(), x0 + 20, y0 + 210, 300, 50, juce::Justification::left, 3, 0.7f);
}
} // namespace Sylo
