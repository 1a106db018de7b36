#pragma once
// The questions that the library operations ask the user: file choosers, the overwrite question
// of an import and warnings. The editor shows real dialogs; tests and our own hosts answer them.
#include <string>

namespace Sylo
{
class IPresetDialogs
{
public:
    enum OverwriteAnswer : int
    {
        kOverwrite = 0,
        kOverwriteAll = 1,
        kKeepLocal = 2,
        kKeepAll = 3,
        kClosed = -1, // the dialog was closed: as "Overwrite"
    };

    virtual ~IPresetDialogs() = default;
    // A save chooser titled "Export file as" for ".qrmx" files, warning before overwriting; false
    // when cancelled.
    virtual bool ChooseExportFile(std::string& path) = 0;
    // An open chooser titled "Import bank file" for "*.qrmx"; false when cancelled.
    virtual bool ChooseImportFile(std::string& path) = 0;
    // The "Overwrite preset" question with its four buttons.
    virtual int AskOverwrite(const std::string& text) = 0;
    // A modal message with one "Ok" button.
    virtual void ShowMessage(const std::string& title, const std::string& text) = 0;
};
} // namespace Sylo
