#pragma once
// A small interface of the product's own that the editor view answers in queryInterface, for the
// project's tests and test host (hosts never ask for it): drive the view headless and render it.
#include "pluginterfaces/base/funknown.h"

namespace Sylo
{
class ISyloViewTestAccess : public Steinberg::FUnknown
{
public:
    // Sets an internal parameter's float value as the controller would (change source 2).
    virtual Steinberg::tresult PLUGIN_API SetInternalFloat(Steinberg::uint32 id, float value) = 0;
    // Runs the remaining ticks of any movement at once.
    virtual Steinberg::tresult PLUGIN_API FinishMovements() = 0;
    // What attaching does to the widgets without a window: the refresh of every parameter, then
    // the root component and the view are shown.
    virtual Steinberg::tresult PLUGIN_API RefreshAsAttached() = 0;
    // Renders the view with the software renderer into width x height ARGB pixels (premultiplied,
    // rows of width pixels); the size must be the view's size.
    virtual Steinberg::tresult PLUGIN_API Render(Steinberg::uint32* pixels, Steinberg::int32 width,
                                                 Steinberg::int32 height) = 0;

    static const Steinberg::FUID iid;
};

DECLARE_CLASS_IID(ISyloViewTestAccess, 0x5A3C1E07, 0x4B8D4F21, 0x9E6A0C53, 0x71D2B9E4)
} // namespace Sylo
