#pragma once
// A 32-bit notification code sent between the processor and the edit controller. The processor
// sends "Controller Notification" codes, the controller "Processor Notification" codes; each side
// handles what it receives in ReceiveNotification.
#include <cstdint>

namespace Sylo
{
class IControllerProcessorNotifier
{
public:
    enum NotificationCode : int32_t
    {
        kPresetApplied = 0,   // controller -> processor: a preset has been applied
        kAcknowledged = 1,    // processor -> controller: answer to kPresetApplied
        kFollowUp = 2,        // controller -> processor: answer to kAcknowledged (nothing to do)
        kMessagePoolLow = 3,  // processor -> controller: the internal-parameter queue runs low
    };

    virtual ~IControllerProcessorNotifier() = default;

    // Handles a code from the peer; false when the code is not one this side knows.
    virtual bool ReceiveNotification(int32_t code) = 0;
    // Sends a code to the peer; false when it could not be sent.
    virtual bool SendNotification(int32_t code) = 0;
};
} // namespace Sylo
