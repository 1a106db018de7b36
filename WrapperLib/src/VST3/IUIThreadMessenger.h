#pragma once
// Carries small pieces of work to the GUI thread: a message type, two integers and a pointer.
#include <cstdint>

namespace Sylo
{
class IUIThreadMessenger
{
public:
    enum MessageType : int32_t
    {
        kUpdatePresetDisplay = 0, // refresh the preset name and modified mark
        kGetEditorView = 1,       // after a preset was acknowledged by the processor
        kPresetJobDone = 2,       // b: the job kind
        kPresetJobFailed = 3,
        kPresetImportQuestion = 4, // the running import waits for the overwrite question's answer
        kPresetImportDone = 5,
    };

    virtual ~IUIThreadMessenger() = default;

    // Any thread: queues the message for the GUI thread.
    virtual void PostUiMessage(int32_t type, int32_t a, int32_t b, void* pointer) = 0;
    // GUI thread: carries out a posted message.
    virtual void HandleUiMessage(int32_t type, int32_t a, int32_t b, void* pointer) = 0;
};
} // namespace Sylo
