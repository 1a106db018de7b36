// The controller's embedded default states: the processor's chunk through setComponentState, then
// the controller's own chunk through setState.
#include "src/StaticLib/SyloController.h"

#include "SharedSources/SyloAssert.h"
#include "src/StaticLib/SyloDefaultStates.h"

#include "public.sdk/source/common/memorystream.h"

using namespace Steinberg;

namespace Sylo
{
void SyloController::RestoreDefaultStates()
{
    const std::vector<uint8_t>& processorChunk = SyloDefaultStates::GetProcessorState();
    MemoryStream stream1(const_cast<uint8_t*>(processorChunk.data()), static_cast<TSize>(processorChunk.size()));
    SYLO_ASSERT(Steinberg::kResultOk== setComponentState(&stream1));

    const std::vector<uint8_t>& controllerChunk = SyloDefaultStates::GetControllerState();
    MemoryStream stream2(const_cast<uint8_t*>(controllerChunk.data()), static_cast<TSize>(controllerChunk.size()));
    SYLO_ASSERT(Steinberg::kResultOk == setState(&stream2));
}
} // namespace Sylo
