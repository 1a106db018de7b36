/*
 * Supplies the product's knob curves on top of the generic factory. GetTable hands out constant
 * point tables for three kinds, and Create wraps such a table in a TablePotardMapping, builds the
 * master volume curve from the class constants, or else passes the kind on to the generic factory.
 * GetOrCreateInstance installs this class through the base's Install, giving it a maker function
 * and the class's type id.
 */
#include "src/StaticLib/PotardMappings/SyloPotardMappingFactory.h"

namespace Sylo
{
namespace
{
// Curve values at evenly spaced knob positions.
constexpr float kEnvelopeDecayPoints[] = {0.0f, 0.005714f, 0.010714f, 0.025f, 0.035714f, 0.05f, 0.071429f, 0.18f, 1.0f};
constexpr float kMixerLevelPoints[] = {0.0f,  0.03f, 0.065f, 0.1f,  0.14f, 0.19f,  0.24f,
                                       0.325f, 0.41f, 0.47f,  0.5f,  0.53f, 0.59f,  0.675f,
                                       0.76f, 0.81f, 0.86f,  0.9f,  0.935f, 0.97f, 1.0f};
constexpr float kPortamentoTimePoints[] = {0.0f, 0.005f, 0.0115f, 0.018f, 0.0295f, 0.041f, 0.05f, 0.06f, 0.08f, 0.25f, 1.0f};

// Gives a float array's element count as an int32_t at compile time, so a reported count can never
// drift from its table.
template <size_t N>
constexpr int32_t CountOf(const float (&)[N])
{
    return static_cast<int32_t>(N);
}

PotardMappingFactory* MakeSyloFactory() { return new SyloPotardMappingFactory(); }
} // namespace

const float* SyloPotardMappingFactory::GetTable(uint32_t kind, int32_t& count)
{
    switch (kind)
    {
    case SyloPotardMappingKinds::kEnvelopeDecay: count = CountOf(kEnvelopeDecayPoints); return kEnvelopeDecayPoints;
    case SyloPotardMappingKinds::kMixerLevel: count = CountOf(kMixerLevelPoints); return kMixerLevelPoints;
    case SyloPotardMappingKinds::kPortamentoTime: count = CountOf(kPortamentoTimePoints); return kPortamentoTimePoints;
    // An unknown kind gives a zero count and a null pointer, which Create reads as no table.
    default: count = 0; return nullptr;
    }
}

std::unique_ptr<PotardMapping> SyloPotardMappingFactory::Create(uint32_t kind) const
{
    int32_t count = 0;
    // Table kinds are tried first. The count is used only when a table pointer came back.
    if (const float* points = GetTable(kind, count))
        return std::make_unique<TablePotardMapping>(points, count);
    if (kind == SyloPotardMappingKinds::kMasterVolume)
        return std::make_unique<BipolarVariableCenterInvPowPotardMapping>(kMasterVolumeExponent, kMasterVolumeCentre);
    return PotardMappingFactory::Create(kind);
}

PotardMappingFactory* SyloPotardMappingFactory::GetOrCreateInstance()
{
    // Install receives a maker function and the type id rather than an object.
    return Install(&MakeSyloFactory, typeid(SyloPotardMappingFactory));
}
} // namespace Sylo
