#include <atomic>
#include "AudioFramework/LumoV2/src/Software/LumoParamMappers/ConnectionDescriptors.h"

#include "AudioFramework/LumoV2/src/Common/Connections/Connection.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleDispatch.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleSlots.h"
#include "SharedSources/SyloAssert.h"

#include <cstring>
#include <stdexcept>

namespace Sylo
{
ConnectionDescriptor ConnectionDescriptor::Make(int sourceSlot, int sourcePort, int destinationSlot, int destinationInput,
                                                int16_t amount, uint32_t polarity, uint32_t tag)
{
    ConnectionDescriptor d;
    std::memset(&d, 0, sizeof(d));
    d.mWord = (SourcePortKind(sourceSlot, sourcePort) & 0x7u) | ((polarity & 0x3u) << kPolarityShift);
    d.SetTag(tag);
    d.SetSourceSlot(static_cast<uint32_t>(sourceSlot));
    d.SetSourcePort(static_cast<uint32_t>(sourcePort));
    d.mDestinationSlot = static_cast<uint8_t>(destinationSlot);
    d.mDestinationInput = static_cast<uint8_t>(destinationInput);
    d.mAmountA = amount;
    return d;
}

void PackConnectionDescriptor(const ConnectionDescriptor& d, uint8_t out[16])
{
    // A descriptor has the layout of a program connection; the kernel unpacks what PackConnection
    // writes.
    static_assert(sizeof(ConnectionDescriptor) == sizeof(Connection), "same layout as a connection");
    Connection connection;
    std::memcpy(&connection, &d, sizeof(connection));
    const ExternalConnection external = PackConnection(connection);
    std::memcpy(out, external.mBytes, sizeof(external.mBytes));
}

uint32_t SourcePortKind(int sourceSlot, int sourcePort)
{
    if (sourceSlot < 0 || sourceSlot >= kModuleSlotCount)
        return 0;
    return static_cast<uint32_t>(ModuleOutputPortType(kModuleSlotTable[sourceSlot].mKind, sourcePort)) & 0x7u;
}

// --- Voice-programmer and keyboard-follow destinations ---------------------------------------------

namespace
{
struct MainRow
{
    uint8_t mSlot;
    uint8_t mInput;
    int16_t mAmount;
    uint8_t mPolarity;
};

// "VCO1+2 coarse" .. "VCA pan".
constexpr MainRow kMainRows[MultiTimbralConnectionDescriptors::kNumDestinations] = {
    {12, 0, 16256, 1}, {12, 0, 16256, 1}, {12, 0, 677, 1},   {12, 2, 16256, 1}, {13, 0, 16256, 1}, {13, 0, 677, 1},
    {13, 2, 16256, 1}, {6, 1, 16256, 1},  {6, 2, 16256, 1},  {6, 4, 16256, 1},  {12, 3, 16256, 1}, {13, 3, 16256, 1},
    {14, 3, 16256, 1}, {1, 1, 16256, 1},  {1, 2, 16256, 1},  {1, 4, 16256, 1},  {2, 1, 16256, 1},  {2, 2, 16256, 1},
    {2, 4, 16256, 1},  {4, 2, 16256, 1},  {4, 1, 16256, 0},  {10, 1, 16256, 0}, {3, 2, 16256, 1},  {3, 3, 16256, 1},
};

// Sub-oscillator fine and coarse, the ENV1 release, VCO2 and sub-oscillator coarse, the ENV2 release.
constexpr MainRow kExtraRows[MultiTimbralConnectionDescriptors::kNumExtras] = {
    {14, 4, 128, 1}, {14, 4, 3072, 1}, {1, 3, 16256, 1}, {13, 4, 3072, 1}, {14, 4, 3072, 1}, {2, 3, 16256, 1},
};

constexpr int kUnsetOutput = 255;
} // namespace

MultiTimbralConnectionDescriptors::MultiTimbralConnectionDescriptors()
{
    for (int i = 0; i < kNumDestinations; ++i)
    {
        const MainRow& r = kMainRows[i];
        mMain[i] = ConnectionDescriptor::Make(kVoiceModulatorSlot, kUnsetOutput, r.mSlot, r.mInput, r.mAmount, r.mPolarity, 0);
    }
    for (int i = 0; i < kNumExtras; ++i)
    {
        const MainRow& r = kExtraRows[i];
        mExtras[i] = ConnectionDescriptor::Make(kVoiceModulatorSlot, kUnsetOutput, r.mSlot, r.mInput, r.mAmount, r.mPolarity, 0);
    }
}

namespace
{
std::atomic<const MultiTimbralConnectionDescriptors*> sCreatedDescriptors{nullptr};
}

const MultiTimbralConnectionDescriptors& MultiTimbralConnectionDescriptors::GetInstance()
{
    static const MultiTimbralConnectionDescriptors* const sInstance = [] {
        const auto* instance = new MultiTimbralConnectionDescriptors();
        sCreatedDescriptors.store(instance, std::memory_order_release);
        return instance;
    }();
    return *sInstance;
}

void MultiTimbralConnectionDescriptors::DestroyAtUnload()
{
    delete sCreatedDescriptors.exchange(nullptr, std::memory_order_acq_rel);
}

ConnectionDescriptor MultiTimbralConnectionDescriptors::GetMain(int index, int row, bool kbdFollow, const char* errorText) const
{
    if (index < 0 || index >= kNumDestinations)
        throw std::out_of_range(errorText);
    ConnectionDescriptor d = mMain[index];
    d.SetSourcePort(static_cast<uint32_t>(row));
    if (kbdFollow)
        d.SetSourceSlot(kKbdFollowSlot);
    return d;
}

ConnectionDescriptor MultiTimbralConnectionDescriptors::GetDescriptor(int index, int sourceOutput, bool kbdFollow) const
{
    if (!SYLO_ASSERT(index >= 0 && index < kNumExtras))
        throw std::out_of_range("connection non connue");
    ConnectionDescriptor d = mExtras[index];
    d.SetSourcePort(static_cast<uint32_t>(sourceOutput));
    if (kbdFollow)
        d.SetSourceSlot(kKbdFollowSlot);
    return d;
}

int MultiTimbralConnectionDescriptors::ExtrasOf(int destination, Extra out[2])
{
    switch (destination)
    {
    case 0: out[0] = {4, 10}; out[1] = {3, 9}; return 2; // "VCO1+2 coarse": sub-oscillator, VCO2
    case 1: out[0] = {1, 7}; return 1;                   // "VCO1 coarse": sub-oscillator
    case 2: out[0] = {0, 6}; return 1;                   // "VCO1 fine": sub-oscillator
    case 14: out[0] = {2, 8}; return 1;                  // "Env1 decay": its release
    case 17: out[0] = {5, 11}; return 1;                 // "Env2 decay": its release
    default: return 0;
    }
}

// --- Modulation matrix ------------------------------------------------------------------------------

namespace MatrixConnectionsInfos
{
namespace
{
struct Source
{
    int mSlot;
    int mOutput;
    int mClass; // 0 voice, 1 program
    uint32_t mPolarity;
};
constexpr Source kSources[kNumMatrixSources] = {
    {-1, 0, 0, 0}, // "Off"
    {22, 2, 1, 0}, // "Mod Wheel"
    {22, 1, 1, 0}, // "Aftertouch"
    {0, 5, 0, 1},  // "Velocity"
    {22, 0, 1, 1}, // "Pitch Bend"
    {1, 0, 0, 0},  // "Env 1"
    {2, 0, 0, 0},  // "Env 2"
    {4, 0, 0, 1},  // "LFO 1"
    {16, 0, 1, 1}, // "LFO 2" (its voice image, slot 10, into voice-level destinations)
};
constexpr int kLfo2Source = 8;
constexpr int kLfo2VoiceImageSlot = 10;

struct Destination
{
    int mCount;
    uint8_t mTargets[kMaxSlotConnections][2]; // slot, input
    int mClass;
};
constexpr Destination kDestinations[kNumMatrixDestinations] = {
    {0, {}, 0},
    {3, {{12, 0}, {13, 0}, {14, 0}}, 0}, // "VCO 1+2 FM"
    {2, {{12, 2}, {13, 2}}, 0},          // "VCO 1+2 PWM"
    {2, {{12, 0}, {14, 0}}, 0},          // "VCO 1 FM"
    {1, {{12, 2}}, 0},                   // "VCO 1 PWM"
    {1, {{13, 0}}, 0},                   // "VCO 2 FM"
    {1, {{13, 2}}, 0},                   // "VCO 2 PWM"
    {1, {{14, 2}}, 0},                   // "Sub PWM"
    {1, {{6, 1}}, 0},                    // "VCF Frequency"
    {1, {{6, 2}}, 0},                    // "VCF Resonance"
    {1, {{6, 4}}, 0},                    // "VCF Mode"
    {1, {{12, 3}}, 0},                   // "VCO 1 Mix"
    {1, {{13, 3}}, 0},                   // "VCO 2 Mix"
    {1, {{14, 3}}, 0},                   // "Sub/Noise Mix"
    {1, {{1, 1}}, 0},                    // "Env 1 Attack"
    {2, {{1, 2}, {1, 3}}, 0},            // "Env 1 Decay"
    {1, {{1, 4}}, 0},                    // "Env 1 Sustain"
    {1, {{2, 1}}, 0},                    // "Env 2 Attack"
    {2, {{2, 2}, {2, 3}}, 0},            // "Env 2 Decay"
    {1, {{2, 4}}, 0},                    // "Env 2 Sustain"
    {1, {{4, 2}}, 0},                    // "LFO 1 FM"
    {1, {{4, 1}}, 0},                    // "LFO 1 AM"
    {1, {{16, 2}}, 1},                   // "LFO 2 FM"
    {1, {{10, 1}}, 0},                   // "LFO 2 AM"
    {1, {{3, 2}}, 0},                    // "VCA AM"
    {1, {{3, 3}}, 0},                    // "VCA Pan"
    {1, {{11, 1}}, 0},                   // "Vibrato (LFO 1)"
};
} // namespace

bool IsSourceAllowedForDest(int source, int destination)
{
    if (source == 0 || destination == 0)
        return true;
    if (!SYLO_ASSERT(source >= 0 && source < kNumMatrixSources && destination >= 0 && destination < kNumMatrixDestinations))
        return false;
    return kSources[source].mClass >= kDestinations[destination].mClass;
}

int ExpandMatrixSlot(int source, int destination, int slot, ConnectionDescriptor out[kMaxSlotConnections])
{
    if (source == 0 || destination == 0 || slot < 0 || slot >= 8)
        return 0;
    if (!SYLO_ASSERT(source > 0 && source < kNumMatrixSources))
        return 0;
    if (!SYLO_ASSERT(destination > 0 && destination < kNumMatrixDestinations))
        return 0;
    const Destination& dest = kDestinations[destination];
    if (dest.mCount > kMaxSlotConnections || !IsSourceAllowedForDest(source, destination))
        return 0;
    const Source& src = kSources[source];
    int sourceSlot = src.mSlot;
    if (source == kLfo2Source && dest.mClass == 0)
        sourceSlot = kLfo2VoiceImageSlot;
    for (int i = 0; i < dest.mCount; ++i)
        out[i] = ConnectionDescriptor::Make(sourceSlot, src.mOutput, dest.mTargets[i][0], dest.mTargets[i][1], 0,
                                            src.mPolarity, static_cast<uint32_t>(slot + 1));
    return dest.mCount;
}
} // namespace MatrixConnectionsInfos
} // namespace Sylo
