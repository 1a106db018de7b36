// Exports of the VST3 plug-in module.
#include "pluginterfaces/base/ipluginbase.h"

extern "C"
{
SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return nullptr;
}
}
