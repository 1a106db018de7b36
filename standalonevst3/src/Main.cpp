// The standalone program: plays the instrument's VST3 build on the computer's audio and MIDI
// devices and shows its editor in a window.
//   QormStandalone [--plugin-path <bundle or library>] [--dead-line <seconds>] [--system-report]
#include "standalonevst3/src/StandaloneVST3Application.h"

namespace
{
juce::JUCEApplicationBase* CreateApplication()
{
    return new Sylo::StandaloneVST3Application();
}
} // namespace

int main(int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &CreateApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
