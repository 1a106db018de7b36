/*
 * Builds the connection descriptors that route modulation into synth-module inputs. Make packs a
 * source, destination, amount, polarity and tag into one descriptor, and PackConnectionDescriptor
 * serialises it through the program-connection packer. MultiTimbralConnectionDescriptors holds
 * fixed templates for the voice-programmer destinations in a single process-wide instance; each
 * request copies a template, fills in the source port, and can swap the source slot to the
 * keyboard-follow transformer. ExtrasOf lists which extra templates go with a destination. The
 * matrix part expands a source/destination pair of one of 8 slots into up to kMaxSlotConnections
 * descriptors, each tagged with the slot number plus one.
 */
#include "AudioFramework/LumoV2/src/Software/LumoParamMappers/ConnectionDescriptors.h"

#include "AudioFramework/LumoV2/src/Common/Connections/Connection.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleDispatch.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleSlots.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/CVModulator.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Envelope.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Keyboard.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Lfo.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/MultiModeFilter.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/ProgInputs.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/SyloOscillator.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Vca.h"
#include "SharedSources/SyloAssert.h"
#include "SharedSources/SyloReportTexts.h"

#include <atomic>
#include <cstring>
#include <stdexcept>

namespace Sylo
{
// memset clears every field and any padding first, so unset parts pack as zeros. The port kind
// comes from the source slot's module kind; polarity is masked to 2 bits, so 5 becomes 1. The
// destination is cut to 8 bits, and the amount goes into mAmountA only.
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

// The byte copy between the two types depends on the size check below. out receives all of
// external.mBytes.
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

// Slots outside the module table give kind 0. Otherwise the kind is the output-port type of that
// slot's module, masked to 3 bits.
uint32_t SourcePortKind(int sourceSlot, int sourcePort)
{
    if (sourceSlot < 0 || sourceSlot >= kModuleSlotCount)
        return 0;
    return static_cast<uint32_t>(ModuleOutputPortType(kModuleSlotTable[sourceSlot].mKind, sourcePort)) & 0x7u;
}

// --- Voice-programmer and keyboard-follow destinations ---------------------------------------------

namespace
{
// Template of one destination connection: the target slot and input, an amount, and a polarity.
struct MainRow
{
    uint8_t mSlot;
    uint8_t mInput;
    int16_t mAmount;
    uint8_t mPolarity;
};

// Module slots and ports, named as the tables below use them.
using Osc = SyloOscillator;
using Filter = MultiModeFilter;
using Env = Envelope;
constexpr uint8_t kOsc1 = kModuleSlot_Oscillator1;
constexpr uint8_t kOsc2 = kModuleSlot_Oscillator2;
constexpr uint8_t kSubOsc = kModuleSlot_Oscillator3;
constexpr uint8_t kFilter = kModuleSlot_MultiModeFilter;
constexpr uint8_t kEnv1 = kModuleSlot_Envelope1;
constexpr uint8_t kEnv2 = kModuleSlot_Envelope2;
constexpr uint8_t kLfo1 = kModuleSlot_VoiceLfo;
constexpr uint8_t kLfo2 = kModuleSlot_ProgramLfo;
// The first CV modulator carries the program's LFO2 into the voice; the second scales LFO1 for
// the vibrato.
constexpr uint8_t kLfo2VoiceImage = kModuleSlot_CVModulator1;
constexpr uint8_t kVibrato = kModuleSlot_CVModulator2;
constexpr uint8_t kVca = kModuleSlot_Vca;
// The unit amount used by most rows.
constexpr int16_t kUnit = static_cast<int16_t>(kConnectionAmountUnit);

// "VCO1+2 coarse" .. "VCA pan".
constexpr MainRow kMainRows[MultiTimbralConnectionDescriptors::kNumDestinations] = {
    {kOsc1, Osc::kInputPitch, kUnit, 1},          // "VCO1+2 coarse"
    {kOsc1, Osc::kInputPitch, kUnit, 1},          // "VCO1 coarse"
    {kOsc1, Osc::kInputPitch, 677, 1},            // "VCO1 fine"
    {kOsc1, Osc::kInputPulseWidth, kUnit, 1},
    {kOsc2, Osc::kInputPitch, kUnit, 1},          // coarse
    {kOsc2, Osc::kInputPitch, 677, 1},            // fine
    {kOsc2, Osc::kInputPulseWidth, kUnit, 1},
    {kFilter, Filter::kInputCutoff, kUnit, 1},
    {kFilter, Filter::kInputResonance, kUnit, 1},
    {kFilter, Filter::kInputMorph, kUnit, 1},
    {kOsc1, Osc::kInputMix, kUnit, 1},
    {kOsc2, Osc::kInputMix, kUnit, 1},
    {kSubOsc, Osc::kInputMix, kUnit, 1},
    {kEnv1, Env::kInputAttackTime, kUnit, 1},
    {kEnv1, Env::kInputDecayTime, kUnit, 1},      // "Env1 decay"
    {kEnv1, Env::kInputSustain, kUnit, 1},
    {kEnv2, Env::kInputAttackTime, kUnit, 1},
    {kEnv2, Env::kInputDecayTime, kUnit, 1},      // "Env2 decay"
    {kEnv2, Env::kInputSustain, kUnit, 1},
    {kLfo1, Lfo::kInputRate, kUnit, 1},
    {kLfo1, Lfo::kInputAmplitude, kUnit, 0},
    {kLfo2VoiceImage, CVModulator::kInputDepth, kUnit, 0},
    {kVca, Vca::kInputLevel, kUnit, 1},
    {kVca, Vca::kInputPan, kUnit, 1},             // "VCA pan"
};

// The second connections of the destinations that drive two or three module inputs.
constexpr MainRow kExtraRows[MultiTimbralConnectionDescriptors::kNumExtras] = {
    {kSubOsc, Osc::kInputKeyboardPitch, 128, 1},  // sub-oscillator fine
    {kSubOsc, Osc::kInputKeyboardPitch, 3072, 1}, // sub-oscillator coarse
    {kEnv1, Env::kInputReleaseTime, kUnit, 1},
    {kOsc2, Osc::kInputKeyboardPitch, 3072, 1},   // VCO2 coarse
    {kSubOsc, Osc::kInputKeyboardPitch, 3072, 1}, // sub-oscillator coarse
    {kEnv2, Env::kInputReleaseTime, kUnit, 1},
};

// Placeholder source port; GetMain and GetDescriptor overwrite it on every request.
constexpr int kUnsetOutput = 255;
} // namespace

// Every template takes the voice modulator as its source, with the placeholder port and tag 0.
MultiTimbralConnectionDescriptors::MultiTimbralConnectionDescriptors()
{
    for (int i = 0; i < kNumDestinations; ++i)
    {
        const MainRow& r = kMainRows[i];
        mMain[i] = ConnectionDescriptor::Make(kModuleSlot_VoiceModulator, kUnsetOutput, r.mSlot, r.mInput, r.mAmount, r.mPolarity, 0);
    }
    for (int i = 0; i < kNumExtras; ++i)
    {
        const MainRow& r = kExtraRows[i];
        mExtras[i] = ConnectionDescriptor::Make(kModuleSlot_VoiceModulator, kUnsetOutput, r.mSlot, r.mInput, r.mAmount, r.mPolarity, 0);
    }
}

namespace
{
// Remembers the created instance so DestroyAtUnload can delete it.
std::atomic<const MultiTimbralConnectionDescriptors*> sCreatedDescriptors{nullptr};
}

// The lambda runs once, on the first call, under the language's static-initialisation guard. Later
// calls return the same object.
const MultiTimbralConnectionDescriptors& MultiTimbralConnectionDescriptors::GetInstance()
{
    static const MultiTimbralConnectionDescriptors* const sInstance = [] {
        const auto* instance = new MultiTimbralConnectionDescriptors();
        sCreatedDescriptors.store(instance, std::memory_order_release);
        return instance;
    }();
    return *sInstance;
}

// exchange clears the pointer, so a second call deletes null and does nothing.
void MultiTimbralConnectionDescriptors::DestroyAtUnload()
{
    delete sCreatedDescriptors.exchange(nullptr, std::memory_order_acq_rel);
}

// Returns a modified copy and leaves the template untouched. An out-of-range index throws with the
// caller's text. row becomes the source port, and kbdFollow swaps the source slot.
ConnectionDescriptor MultiTimbralConnectionDescriptors::GetMain(int index, int row, bool kbdFollow, const char* errorText) const
{
    if (index < 0 || index >= kNumDestinations)
        throw std::out_of_range(errorText);
    ConnectionDescriptor d = mMain[index];
    d.SetSourcePort(static_cast<uint32_t>(row));
    if (kbdFollow)
        d.SetSourceSlot(kModuleSlot_KbdFollowTransformer);
    return d;
}

// Same as GetMain, but for kExtraRows, with an asserted range and a fixed error text.
ConnectionDescriptor MultiTimbralConnectionDescriptors::GetDescriptor(int index, int sourceOutput, bool kbdFollow) const
{
    if (!SYLO_ASSERT(index >= 0 && index < kNumExtras))
        throw std::out_of_range(ReportTexts::kConnectionUnknown);
    ConnectionDescriptor d = mExtras[index];
    d.SetSourcePort(static_cast<uint32_t>(sourceOutput));
    if (kbdFollow)
        d.SetSourceSlot(kModuleSlot_KbdFollowTransformer);
    return d;
}

// Returns how many pairs it wrote (0 to 2). The first number of each pair indexes kExtraRows. For
// example, destination 0 gives row 4 (sub-oscillator coarse) and row 3 (VCO2 coarse).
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
// mSlot is -1 only for "Off", which is never expanded.
struct Source
{
    int mSlot;
    int mOutput;
    int mClass; // 0 voice, 1 program
    uint32_t mPolarity;
};
constexpr Source kSources[kNumMatrixSources] = {
    {-1, 0, 0, 0},                                                  // "Off"
    {kModuleSlot_ProgInputs, ProgInputs::kModWheel, 1, 0},           // "Mod Wheel"
    {kModuleSlot_ProgInputs, ProgInputs::kAftertouch, 1, 0},         // "Aftertouch"
    {kModuleSlot_Keyboard, Keyboard::kOutputVelocity, 0, 1},         // "Velocity"
    {kModuleSlot_ProgInputs, ProgInputs::kBend, 1, 1},               // "Pitch Bend"
    {kModuleSlot_Envelope1, Envelope::kOutputControl, 0, 0},         // "Env 1"
    {kModuleSlot_Envelope2, Envelope::kOutputControl, 0, 0},         // "Env 2"
    {kModuleSlot_VoiceLfo, Lfo::kOutputControl, 0, 1},               // "LFO 1"
    {kModuleSlot_ProgramLfo, Lfo::kOutputControl, 1, 1},             // "LFO 2" (its voice image into voice-level destinations)
};
// Index of the "LFO 2" row in kSources.
constexpr int kLfo2Source = 8;

// Only the first mCount targets are used; the rest stay zero.
struct Destination
{
    int mCount;
    uint8_t mTargets[kMaxSlotConnections][2]; // slot, input
    int mClass;
};
// Row 0 is "Off". "LFO 2 FM" is the only program-class destination.
constexpr Destination kDestinations[kNumMatrixDestinations] = {
    {0, {}, 0},
    {3, {{kOsc1, Osc::kInputPitch}, {kOsc2, Osc::kInputPitch}, {kSubOsc, Osc::kInputPitch}}, 0}, // "VCO 1+2 FM"
    {2, {{kOsc1, Osc::kInputPulseWidth}, {kOsc2, Osc::kInputPulseWidth}}, 0},                   // "VCO 1+2 PWM"
    {2, {{kOsc1, Osc::kInputPitch}, {kSubOsc, Osc::kInputPitch}}, 0},                           // "VCO 1 FM"
    {1, {{kOsc1, Osc::kInputPulseWidth}}, 0},                                                   // "VCO 1 PWM"
    {1, {{kOsc2, Osc::kInputPitch}}, 0},                                                        // "VCO 2 FM"
    {1, {{kOsc2, Osc::kInputPulseWidth}}, 0},                                                   // "VCO 2 PWM"
    {1, {{kSubOsc, Osc::kInputPulseWidth}}, 0},                                                 // "Sub PWM"
    {1, {{kFilter, Filter::kInputCutoff}}, 0},                                                  // "VCF Frequency"
    {1, {{kFilter, Filter::kInputResonance}}, 0},                                               // "VCF Resonance"
    {1, {{kFilter, Filter::kInputMorph}}, 0},                                                   // "VCF Mode"
    {1, {{kOsc1, Osc::kInputMix}}, 0},                                                          // "VCO 1 Mix"
    {1, {{kOsc2, Osc::kInputMix}}, 0},                                                          // "VCO 2 Mix"
    {1, {{kSubOsc, Osc::kInputMix}}, 0},                                                        // "Sub/Noise Mix"
    {1, {{kEnv1, Env::kInputAttackTime}}, 0},                                                   // "Env 1 Attack"
    {2, {{kEnv1, Env::kInputDecayTime}, {kEnv1, Env::kInputReleaseTime}}, 0},                   // "Env 1 Decay"
    {1, {{kEnv1, Env::kInputSustain}}, 0},                                                      // "Env 1 Sustain"
    {1, {{kEnv2, Env::kInputAttackTime}}, 0},                                                   // "Env 2 Attack"
    {2, {{kEnv2, Env::kInputDecayTime}, {kEnv2, Env::kInputReleaseTime}}, 0},                   // "Env 2 Decay"
    {1, {{kEnv2, Env::kInputSustain}}, 0},                                                      // "Env 2 Sustain"
    {1, {{kLfo1, Lfo::kInputRate}}, 0},                                                         // "LFO 1 FM"
    {1, {{kLfo1, Lfo::kInputAmplitude}}, 0},                                                    // "LFO 1 AM"
    {1, {{kLfo2, Lfo::kInputRate}}, 1},                                                         // "LFO 2 FM"
    {1, {{kLfo2VoiceImage, CVModulator::kInputDepth}}, 0},                                      // "LFO 2 AM"
    {1, {{kVca, Vca::kInputLevel}}, 0},                                                         // "VCA AM"
    {1, {{kVca, Vca::kInputPan}}, 0},                                                           // "VCA Pan"
    {1, {{kVibrato, CVModulator::kInputDepth}}, 0},                                             // "Vibrato (LFO 1)"
};
} // namespace

// A source may feed a destination whose class is not higher than its own. Program sources (wheel,
// aftertouch, bend, LFO 2) may go anywhere, but voice sources cannot reach "LFO 2 FM"; for
// example, Velocity (class 0) to destination 22 (class 1) is refused. "Off" on either side is
// always allowed.
bool IsSourceAllowedForDest(int source, int destination)
{
    if (source == 0 || destination == 0)
        return true;
    if (!SYLO_ASSERT(source >= 0 && source < kNumMatrixSources && destination >= 0 && destination < kNumMatrixDestinations))
        return false;
    return kSources[source].mClass >= kDestinations[destination].mClass;
}

// Returns 0 for "Off", for a slot outside 0..7, or for a refused pair. For example, source 5 (Env
// 1), destination 1 and slot 2 give three descriptors from Envelope1 to the pitch inputs of both
// VCOs and the sub-oscillator, each with tag 3.
int ExpandMatrixSlot(int source, int destination, int slot, ConnectionDescriptor out[kMaxSlotConnections])
{
    if (source == 0 || destination == 0 || slot < 0 || slot >= 8)
        return 0;
    if (!SYLO_ASSERT(source > 0 && source < kNumMatrixSources))
        return 0;
    if (!SYLO_ASSERT(destination > 0 && destination < kNumMatrixDestinations))
        return 0;
    const Destination& dest = kDestinations[destination];
    // The count check keeps the writes inside out.
    if (dest.mCount > kMaxSlotConnections || !IsSourceAllowedForDest(source, destination))
        return 0;
    const Source& src = kSources[source];
    int sourceSlot = src.mSlot;
    // LFO 2 reaches voice-class destinations through its voice image; for "LFO 2 FM" it stays the
    // program LFO.
    if (source == kLfo2Source && dest.mClass == 0)
        sourceSlot = kModuleSlot_CVModulator1; // LFO2's voice image
    for (int i = 0; i < dest.mCount; ++i)
        out[i] = ConnectionDescriptor::Make(sourceSlot, src.mOutput, dest.mTargets[i][0], dest.mTargets[i][1], 0,
                                            src.mPolarity, static_cast<uint32_t>(slot + 1));
    return dest.mCount;
}
} // namespace MatrixConnectionsInfos
} // namespace Sylo
