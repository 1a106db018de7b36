// Connection commands. TODO(engine): not built yet; these bodies keep the frame running.
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelBase.h"

namespace Sylo
{
int KernelBase::ExecuteConnectionWordCommand(const uint32_t* words, int count)
{
    return 0; // TODO(engine): codes 13, 14, 15, 16, 44, 95 and the Connections record write
}
} // namespace Sylo
