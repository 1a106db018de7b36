#pragma once
// The product's knob response curves: three tables and the master volume curve, on top of the
// generic kinds.
#include "WrapperLib/src/PotardMappings/PotardMappingFactory.h"

#include <cstdint>

namespace Sylo
{
namespace SyloPotardMappingKinds
{
enum : uint32_t
{
    kEnvelopeDecay = 4096,   // 9-point table
    kMixerLevel = 4097,      // 21-point table, centre at 0.5
    kPortamentoTime = 4098,  // 11-point table
    kMasterVolume = 4099,    // square-root curve about the 0 dB knob position 10/13
    kLastKind = 4099,
};
} // namespace SyloPotardMappingKinds

class SyloPotardMappingFactory : public PotardMappingFactory
{
public:
    // Kinds 4096..4099; every other kind goes to the generic factory.
    std::unique_ptr<PotardMapping> Create(uint32_t kind) const override;

    // The process-wide factory, installed on first use by the processor or the controller,
    // whichever asks first. A factory of another class already installed is reported.
    static PotardMappingFactory* GetOrCreateInstance();

    // The constant point tables of kinds 4096..4098 (count through the out parameter); none for
    // other kinds.
    static const float* GetTable(uint32_t kind, int32_t& count);

    static constexpr float kMasterVolumeCentre = 10.0f / 13.0f; // 0 dB on -80..24 dB
    static constexpr float kMasterVolumeExponent = 0.5f;
};
} // namespace Sylo
