#pragma once
// The RTAS plug-in group of the instrument and its one effect type: found and made when the host
// opens the plug-in, from the installed VST 2.4 build.
#include "PlatformLayers/rtas/RtasLibrary.h"
#include "SharedSources/SyloIdentity.h"
#include "src/rtaswrapper/XMelvora.h"

#include <memory>

namespace Sylo
{
class CEffectTypeRTASWrapped final : public CEffectTypeRTAS
{
public:
    using Factory = CEffectProcess* (*)(const XMelvoraPath* file);

    CEffectTypeRTASWrapped(OSType typeId, OSType productId, const XMelvoraPath& file);
    void SetProcessFactory(Factory factory) { mFactory = factory; }
    // A new process of this type for the stored file.
    CEffectProcess* CreateProcess() override;
    const XMelvoraPath& GetFile() const { return mFile; }

private:
    XMelvoraPath mFile;
    Factory mFactory = nullptr;
};

class CAWrapperGroup final : public CEffectGroupMIDI
{
public:
    static constexpr const char* kName = Identity::kProductName;
    static constexpr const char* kManufacturerNames = SYLO_VENDOR_NAME "\n" SYLO_VENDOR_CODE;
    static constexpr OSType kManufacturerID = RtasFourCC(Identity::kVendorCode);

    CAWrapperGroup();
    // Finds the VST 2.4 build, reads its identity through a temporary instance and registers the
    // one effect type. CDAEError -7055 or -7054 when the build cannot be found or made.
    void CreateEffectTypes() override;
};

// The function that the library's NewPlugIn calls.
CEffectGroup* CreateWrapperGroup();
} // namespace Sylo
