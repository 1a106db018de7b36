#include "src/StaticLib/SyloController.h"

using namespace Steinberg;

namespace Sylo
{
tresult PLUGIN_API SyloController::initialize(FUnknown* context)
{
    return EditControllerEx1::initialize(context);
}

tresult PLUGIN_API SyloController::setComponentState(IBStream*)
{
    return kResultOk;
}
} // namespace Sylo
