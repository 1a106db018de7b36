#pragma once
// The adaptor's continuous control: a linear control over 0 .. 1 that the host also shows as a
// level.
#include "PlatformLayers/rtas/RtasLibrary.h"

class CPluginControl_LinearLevel final : public CPluginControl_Linear, public CPluginControl_Level
{
public:
    static constexpr double kLowestLevel = 0.0001;

    CPluginControl_LinearLevel(OSType id, const std::string& names, double defaultValue)
        : CPluginControl_Continuous(id, names, 0.0, 1.0, defaultValue),
          CPluginControl_Linear(0.0, 1.0, defaultValue, 1),
          CPluginControl_Level(0.0, 1.0, kLowestLevel, defaultValue)
    {
    }
    std::string Kind() const override { return "LinearLevel"; }
};
