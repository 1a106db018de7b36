// The product processor's own message and its embedded default state.
#include "src/StaticLib/SyloProcessor.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/DspCommands.h"
#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/VST3/Vst3Messages.h"
#include "src/StaticLib/SyloDefaultStates.h"

#include "public.sdk/source/common/memorystream.h"

#include <cstring>

using namespace Steinberg;

namespace Sylo
{
bool SyloProcessor::HandleProductMessage(const char* attributeId, const void* data, uint32_t size)
{
    if (std::strcmp(attributeId, Vst3Messages::kDebugMessageForProcessor) != 0 || size < 4)
        return false;
    if (Vst3Messages::ReadInt32(data) == 1)
    {
        // The kernel resets its slots on the audio thread, after its next block.
        const uint32_t word = MakeCommandWord(kDspCmd_ResetSlot, 0);
        QueueInternalCommandWords(&word, 1);
    }
    return true;
}

void SyloProcessor::RestoreDefaultState()
{
    const std::vector<uint8_t>& chunk = SyloDefaultStates::GetProcessorState();
    MemoryStream stream(const_cast<uint8_t*>(chunk.data()), static_cast<TSize>(chunk.size()));
    SYLO_ASSERT(setState(&stream) == Steinberg::kResultOk);
}
} // namespace Sylo
