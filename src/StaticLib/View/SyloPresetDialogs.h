#pragma once
// The editor's answers to the questions of the library operations: the toolkit's file choosers
// and modal dialogs. GUI thread only (the operations run there).
#include "JuceMelvoraLib/src/IPresetDialogs.h"

namespace juce
{
class Component;
}

namespace Sylo
{
class SyloPresetDialogs : public IPresetDialogs
{
public:
    explicit SyloPresetDialogs(juce::Component* owner) : mOwner(owner) {}

    bool ChooseExportFile(std::string& path) override;
    bool ChooseImportFile(std::string& path) override;
    int AskOverwrite(const std::string& text) override;
    void ShowMessage(const std::string& title, const std::string& text) override;

private:
    juce::Component* mOwner;
};
} // namespace Sylo
