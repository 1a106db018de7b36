#pragma once
// The instrument's edit controller.
#include "public.sdk/source/vst/vsteditcontroller.h"

namespace Sylo
{
class SyloController : public Steinberg::Vst::EditControllerEx1
{
public:
    SyloController() = default;
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) SMTG_OVERRIDE;
};
} // namespace Sylo
