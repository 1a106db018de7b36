#pragma once
// Headless pictures of the plug-in's editor: loads the module directly (as a host does), opens a
// controller and its view with a frame that has no run loop, and renders the view with the
// plug-in's own software renderer.
#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace Sylo::TestHost
{
// (internal parameter id, float value) pairs set before rendering; movements are finished.
using ParamSettings = std::vector<std::pair<uint32_t, float>>;

// Renders the editor; false (with a message) on any failure. Unsets DISPLAY for the process.
bool RenderEditorHeadless(const juce::String& bundle, const ParamSettings& settings, juce::Image& out,
                          juce::String& error);

// SyloTestHost snapshot <bundle> <out.png> [--set ID=VALUE]...
int DoSnapshot(int argc, char* argv[]);
} // namespace Sylo::TestHost
