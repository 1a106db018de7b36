#include "AudioFramework/LumoV2/src/Software/LumoParamMappers/ModuleParamMappers.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/GlobalProgramData.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/PitchTables.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/SyloOscillator.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/SyncTables.h"
#include "WrapperLib/src/Params/ValueConversions.h"

#include <cmath>
#include <stdexcept>

namespace Sylo
{
namespace
{
// Collects the fields of one id and, when converting, their values.
class FieldList
{
public:
    FieldList(uint8_t* fields, uint32_t* values) : mFields(fields), mValues(values) {}
    void Add(int field, uint32_t value = 0)
    {
        mFields[mCount] = static_cast<uint8_t>(field);
        mValues[mCount] = value;
        ++mCount;
    }
    int Count() const { return mCount; }

private:
    uint8_t* mFields;
    uint32_t* mValues;
    int mCount = 0;
};

[[noreturn]] void Refuse(const char* text)
{
    throw std::out_of_range(text);
}

inline uint32_t Raw(const LumoParam* p) { return p != nullptr ? p->mValue.ui32 : 0u; }
inline float AsFloat(const LumoParam* p) { return p != nullptr ? p->mValue.f32 : 0.0f; }
inline int32_t AsInt(const LumoParam* p) { return p != nullptr ? p->mValue.i32 : 0; }
} // namespace

void* LumoParamMapperBase::FindModuleParams(uint32_t address) const
{
    const uint32_t kind = ModuleAddressKind(address);
    const int module_id = kind > 0xFFu ? -1
                        : ModuleSlotFor(static_cast<ModuleLevel>(ModuleAddressLevel(address)), static_cast<ModuleKind>(kind),
                                        static_cast<int>(ModuleAddressInstance(address)));
    if (!SYLO_ASSERT(module_id != -1))
        return nullptr;
    void* pm = nullptr;
    GlobalProgramData* data = mGlobals != nullptr ? mGlobals->mProgramData : nullptr;
    if (data != nullptr)
    {
        const uint32_t programSlotNumber = ModuleAddressProgramSlot(address);
        ProgramCopy& copy = data->Active();
        if (programSlotNumber == 0)
            pm = copy.mTop->Record(module_id); // nullptr for a voice or program module
        else if (programSlotNumber == 1 && module_id < kProgramBlockRecordCount)
            pm = copy.mBlock->Record(module_id); // the one program slot of this product
    }
    SYLO_ASSERT(pm != 0);
    return pm;
}

// --- SyloOscillator: pulse width, fine tune, semitone, octave, mix, waveform, hard sync ---------

int SyloOscillatorParamMapper::Map(uint32_t id, const LumoParam* p, const SyloOscillatorParameters* r, uint8_t* fields, uint32_t* values)
{
    FieldList out(fields, values);
    // The base frequency (word 11) follows whichever of octave, semitone and fine tune changes.
    auto base = [](float octave, float semitone, float fine) { return FloatBits(OscillatorBaseFrequency(octave, semitone, fine)); };
    switch (id)
    {
    case 3:
        out.Add(4, Raw(p));
        break;
    case 4:
    {
        const float fine = p ? SemitoneRatio(AsFloat(p)) : 0.0f;
        out.Add(6, FloatBits(fine));
        out.Add(11, r ? base(r->mOctaveSemitones, r->mSemitoneRatio, fine) : 0u);
        break;
    }
    case 5:
    {
        const float semitone = p ? SemitoneRatio(static_cast<float>(AsInt(p))) : 0.0f;
        out.Add(7, FloatBits(semitone));
        out.Add(11, r ? base(r->mOctaveSemitones, semitone, r->mFineRatio) : 0u);
        break;
    }
    case 6:
    {
        const float octave = static_cast<float>(AsInt(p)) * 12.0f;
        out.Add(5, FloatBits(octave));
        out.Add(11, r ? base(octave, r->mSemitoneRatio, r->mFineRatio) : 0u);
        break;
    }
    case 7:
    case 8:
    case 9:
        out.Add(static_cast<int>(id) + 1, Raw(p));
        break;
    default:
        Refuse("SyloOscillator ModuleParamId unknown");
    }
    return out.Count();
}

// --- MiniMixer: the five input levels ----------------------------------------------------------

float MiniMixerParamMapper::LevelLaw(float position) const
{
    return std::pow(10.0f, (60.0f * position - 60.0f) / 20.0f);
}

int MiniMixerParamMapper::Map(uint32_t id, const LumoParam* p, const MiniMixerParameters*, uint8_t* fields, uint32_t* values)
{
    FieldList out(fields, values);
    if (id >= 7 && id <= 11)
        out.Add(static_cast<int>(id) - 2, Raw(p));
    else if (id <= 6)
        Refuse("Not Implemented");
    else
        Refuse(p == nullptr ? "Minimixer ModuleParamId unknown" : "MiniMixer ModuleParamId unknown");
    return out.Count();
}

// --- Envelope ------------------------------------------------------------------------------------

int EnvelopeParamMapper::Map(uint32_t id, const LumoParam* p, const EnvelopeParameters*, uint8_t* fields, uint32_t* values)
{
    FieldList out(fields, values);
    switch (id)
    {
    case 8: case 9: case 10:                                   // attack, decay, release (ms)
        out.Add(static_cast<int>(id) - 3, Raw(p));
        break;
    case 11:                                                   // sustain, dB to gain
        out.Add(8, FloatBits(DbToGain(AsFloat(p))));
        break;
    case 12: out.Add(9, FloatBits(AsFloat(p) * 9.0f + 1.0f)); break;   // attack curvature
    case 16: out.Add(13, FloatBits(AsFloat(p) * 9.0f + 1.0f)); break;  // release curvature
    case 19: out.Add(16, FloatBits(AsFloat(p) * 9.0f + 1.0f)); break;  // decay curvature
    case 13: out.Add(10, Raw(p)); break;
    case 14: out.Add(11, Raw(p)); break;
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 15: case 17: case 18:
        Refuse("envelope ModuleParamId unimplemented");
    default:
        Refuse("envelope ModuleParamId unknown");
    }
    return out.Count();
}

// --- Lfo -------------------------------------------------------------------------------------------

int LfoParamMapper::Map(uint32_t id, const LumoParam* p, const LfoParameters*, uint8_t* fields, uint32_t* values)
{
    FieldList out(fields, values);
    switch (id)
    {
    case 8: out.Add(8, Raw(p)); break;                          // rate, Hz
    case 9: out.Add(5, Raw(p)); break;                          // waveform
    case 11: out.Add(6, Raw(p)); break;                         // sync switch
    case 15: out.Add(7, Raw(p)); break;                         // free-run switch
    case 12:                                                    // sync ratio by index
        if (p != nullptr)
        {
            const uint32_t index = p->mValue.ui32;
            if (!SYLO_ASSERT(index < static_cast<uint32_t>(kLfoSyncRatioCount)))
                return 0;
            out.Add(9, FloatBits(kLfoSyncRatios[index]));
        }
        else
            out.Add(9);
        break;
    case 14: out.Add(12, Raw(p)); break;                        // fade-in time, s
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 10: case 13:
        Refuse("Case Not implemented");
    default:
        Refuse("Lfo ModuleParamId unknown");
    }
    return out.Count();
}

// --- GlobalKernelSettings --------------------------------------------------------------------------

int GlobalKernelSettingsParamMapper::Map(uint32_t id, const LumoParam* p, const GlobalKernelSettingsParameters*, uint8_t* fields,
                                         uint32_t* values)
{
    FieldList out(fields, values);
    switch (id)
    {
    case 5: out.Add(7, Raw(p)); break;                                          // transposition
    case 6: out.Add(5, FloatBits(AsFloat(p) * 0.0022727272f)); break;          // master tune / 440 Hz
    case 2: case 4: case 7: case 8: case 9: case 10: case 11:
        Refuse("Case Not implemented");
    default:
        Refuse("GlobalKernelSettings ModuleParamId unknown");
    }
    return out.Count();
}

// --- MultiModeFilter -------------------------------------------------------------------------------

int MultiModeFilterParamMapper::Map(uint32_t id, const LumoParam* p, const MultiModeFilterParameters*, uint8_t* fields, uint32_t* values)
{
    FieldList out(fields, values);
    switch (id)
    {
    case 3: out.Add(7, Raw(p)); break;  // band-pass switch
    case 4: out.Add(6, Raw(p)); break;  // morph
    case 5: out.Add(4, Raw(p)); break;  // cutoff, Hz
    case 6: out.Add(5, Raw(p)); break;  // resonance
    case 0: case 1: case 2:
        Refuse("Not Implemented");
    default:
        Refuse("multimodeFilter ModuleParamId unknown");
    }
    return out.Count();
}

// --- ProgramHeader ---------------------------------------------------------------------------------

int ProgramHeaderParamMapper::Map(uint32_t id, const LumoParam* p, const ProgramHeaderParameters* r, uint8_t* fields, uint32_t* values)
{
    FieldList out(fields, values);
    const uint32_t flags = r ? r->mFlags : 0u;
    switch (id)
    {
    case 4: out.Add(4, WithBits(flags, 0, 3, Raw(p))); break;
    case 6: out.Add(4, WithBits(flags, 10, 1, Raw(p))); break;
    case 7: out.Add(4, WithBits(flags, 11, 5, Raw(p))); break;
    case 11: out.Add(4, WithBits(flags, 20, 1, Raw(p))); break;  // glide on
    case 12: out.Add(5, Raw(p)); break;                           // glide time
    default:
        // Ids 0-3 are not parameters of the program header either.
        Refuse(id > 28 ? "ProgramHeader ModuleParamId unknown" : "Case Not implemented");
    }
    return out.Count();
}

// --- ProgInputs ------------------------------------------------------------------------------------

int ProgInputsParamMapper::Map(uint32_t id, const LumoParam* p, const ProgInputsParameters* r, uint8_t* fields, uint32_t* values)
{
    FieldList out(fields, values);
    const uint32_t mode = r ? r->mModeWord : 0u;
    switch (id)
    {
    case 5: out.Add(4, WithBits(mode, 0, 3, Raw(p))); break;    // bend mode
    case 6: out.Add(4, WithBits(mode, 3, 8, Raw(p))); break;
    case 7: out.Add(4, WithBits(mode, 11, 8, Raw(p))); break;
    case 8: out.Add(4, WithBits(mode, 24, 7, Raw(p))); break;   // bend range
    case 9: out.Add(4, WithBits(mode, 23, 1, Raw(p))); break;   // bend rounding
    case 10: out.Add(4, WithBits(mode, 19, 2, Raw(p))); break;  // touch mode
    case 11: out.Add(4, WithBits(mode, 21, 2, Raw(p))); break;  // release mode
    case 12: out.Add(4, WithBits(mode, 31, 1, Raw(p))); break;  // take the values from the record
    case 13: out.Add(5, Raw(p)); break;                          // wheel
    case 15: out.Add(6, Raw(p)); break;                          // bend
    case 14: out.Add(7, Raw(p)); break;                          // aftertouch
    case 16: out.Add(8, Raw(p)); break;                          // spare
    default:
        SYLO_ASSERT(id >= 5 && id <= 16);
        break;
    }
    return out.Count();
}

// --- Arpeggio --------------------------------------------------------------------------------------

int ArpeggioParamMapper::Map(uint32_t id, const LumoParam* p, const ArpeggioParameters* r, uint8_t* fields, uint32_t* values)
{
    FieldList out(fields, values);
    const uint32_t flags = r ? r->mFlags : 0u;
    switch (id)
    {
    case 7: out.Add(6, WithBits(flags, 0, 1, Raw(p))); break;   // on
    case 8: out.Add(6, WithBits(flags, 11, 1, Raw(p))); break;  // hold
    case 9: out.Add(6, WithBits(flags, 2, 3, Raw(p))); break;   // mode
    case 10: out.Add(6, WithBits(flags, 5, 3, Raw(p))); break;  // octaves
    case 13: out.Add(6, WithBits(flags, 1, 1, Raw(p))); break;  // sync
    case 12:                                                     // synced rate by index
        if (p != nullptr)
        {
            const LumoParam& inParam = *p;
            if (!SYLO_ASSERT(inParam.mValue.ui32 < 20))
                return 0;
            out.Add(4, FloatBits(kArpeggioSyncRates[inParam.mValue.ui32]));
        }
        else
            out.Add(4);
        break;
    case 14: out.Add(5, Raw(p)); break;                          // free rate
    case 11:
        Refuse("Case Not implemented");
    default:
        Refuse("Arpeggio ModuleParamId unknown");
    }
    return out.Count();
}

// --- SynthOutput -----------------------------------------------------------------------------------

int SynthOutputParamMapper::Map(uint32_t id, const LumoParam* p, const SynthOutputParameters* r, uint8_t* fields, uint32_t* values)
{
    FieldList out(fields, values);
    const uint32_t flags = r ? r->mFlags : 0u;
    switch (id)
    {
    case 3: out.Add(4, Raw(p)); break;                           // output gain
    case 4: out.Add(5, WithBits(flags, 0, 1, Raw(p))); break;    // limiter
    case 5: out.Add(5, WithBits(flags, 1, 1, Raw(p))); break;    // clip
    case 6: out.Add(5, WithBits(flags, 2, 2, Raw(p))); break;    // limiter variant
    default:
        Refuse("SynthOutput ModuleParamId unknown");
    }
    return out.Count();
}

// --- Distortion ------------------------------------------------------------------------------------

int DistortionParamMapper::Map(uint32_t id, const LumoParam* p, const DistortionParameters*, uint8_t* fields, uint32_t* values)
{
    FieldList out(fields, values);
    switch (id)
    {
    case 3: out.Add(7, Raw(p)); break;                           // dry/wet
    case 4: out.Add(8, FloatBits(DbToGain(AsFloat(p)))); break;  // output gain, dB
    case 5: out.Add(5, Raw(p)); break;                           // damping
    case 6: out.Add(4, Raw(p)); break;                           // drive
    case 7: out.Add(6, Raw(p)); break;                           // mode, integer
    default:
        Refuse("Distortion ModuleParamId unknown");
    }
    return out.Count();
}

// --- Chorus ----------------------------------------------------------------------------------------

int ChorusParamMapper::Map(uint32_t id, const LumoParam* p, const ChorusParameters*, uint8_t* fields, uint32_t* values)
{
    FieldList out(fields, values);
    switch (id)
    {
    case 7: out.Add(5, Raw(p)); break;   // dry/wet
    case 9: out.Add(6, Raw(p)); break;   // rate
    case 10: out.Add(8, Raw(p)); break;  // depth
    case 11: out.Add(9, Raw(p)); break;  // shape
    case 12: out.Add(12, Raw(p)); break; // spread
    case 13: out.Add(14, Raw(p)); break; // delay
    case 14: out.Add(10, Raw(p)); break; // feedback
    case 15: out.Add(15, Raw(p)); break; // tempo sync
    case 16:                             // sync factor by index
        if (p != nullptr)
        {
            const LumoParam& inParam = *p;
            if (!SYLO_ASSERT(inParam.mValue.ui32 < sizeof(kChorusRateSyncTable)/sizeof(Float32)))
                return 0;
            out.Add(7, FloatBits(kChorusRateSyncTable[inParam.mValue.ui32]));
        }
        else
            out.Add(7);
        break;
    case 8:
        Refuse("Chorus ModuleParamId not implemented");
    default:
        Refuse("Chorus ModuleParamId unknown");
    }
    return out.Count();
}

// --- Delay -----------------------------------------------------------------------------------------

int DelayParamMapper::Map(uint32_t id, const LumoParam* p, const DelayParameters*, uint8_t* fields, uint32_t* values)
{
    FieldList out(fields, values);
    const float sampleRate = mGlobals != nullptr ? mGlobals->mSampleRate : 0.0f;
    switch (id)
    {
    case 7: out.Add(16, Raw(p)); break;                                              // dry/wet
    case 9: out.Add(4, FloatBits(AsFloat(p) * 0.001f * sampleRate)); break;         // left time, ms to samples
    case 10: out.Add(5, FloatBits(AsFloat(p) * 0.001f * sampleRate)); break;        // right time
    case 11: out.Add(8, Raw(p)); break;                                              // feedback left
    case 12: out.Add(9, Raw(p)); break;                                              // feedback right
    case 16: out.Add(12, Raw(p)); break;                                             // damping
    case 18: out.Add(13, Raw(p)); break;                                             // link
    case 19: out.Add(14, Raw(p)); break;                                             // tempo sync
    case 20: out.Add(15, Raw(p)); break;                                             // ping-pong
    case 21:
    case 22:                                                                         // sync factors by index
        if (p != nullptr)
        {
            const uint32_t index = p->mValue.ui32;
            if (!SYLO_ASSERT(index < sizeof(kDelayRateSyncTable) / sizeof(Float32)))
                return 0;
            out.Add(static_cast<int>(id) - 15, FloatBits(kDelayRateSyncTable[index]));
        }
        else
            out.Add(static_cast<int>(id) - 15);
        break;
    case 8: case 13: case 14: case 15: case 17:
        Refuse("Delay ModuleParamId not implemented");
    default:
        Refuse("Delay ModuleParamId unknown");
    }
    return out.Count();
}

// --- KbdFollowTransformer --------------------------------------------------------------------------

int KbdFollowTransformerParamMapper::Map(uint32_t id, const LumoParam* p, const KbdFollowTransformerParameters*, uint8_t* fields,
                                         uint32_t* values)
{
    FieldList out(fields, values);
    if (id == 3)
        out.Add(4, Raw(p));                                    // on switch
    else if (id >= 2052 && id <= 2067)
        out.Add(static_cast<int>(id) - 2047, Raw(p));          // the 16 output switches
    else
        Refuse("KbdFollowTransformer ParamID unKnown");
    return out.Count();
}

// --- VoiceModulator --------------------------------------------------------------------------------

int VoiceModulatorParamMapper::Map(uint32_t id, const LumoParam* p, const VoiceModulatorParameters*, uint8_t* fields, uint32_t* values)
{
    FieldList out(fields, values);
    if (id >= 3 && id <= 130)
        out.Add(static_cast<int>(id) + 1, Raw(p));             // board (id - 3) div 16, row (id - 3) mod 16
    else if (id >= 131 && id <= 154)
        out.Add(static_cast<int>(id) + 3, Raw(p));             // board switches, row switches
    else if (id == 155)
        out.Add(133, Raw(p));                                  // playing mode
    else if (id == 156)
        out.Add(132, Raw(p));                                  // voice programmer on
    else
        Refuse("VoiceModulatorParameters ModuleParamId unknown");
    return out.Count();
}

// --- Multi: per program slot s, ids 4 + 14 s + sub-id ----------------------------------------------

int MultiParamMapper::Map(uint32_t id, const LumoParam* p, const MultiParameters* r, uint8_t* fields, uint32_t* values)
{
    FieldList out(fields, values);
    if (id < 4)
        Refuse("Case Not implemented");
    const uint32_t slot = (id - 4) / 14;
    const uint32_t sub = (id - 4) % 14;
    const int voiceField = static_cast<int>(8 + 8 * slot);
    const int bendField = voiceField + 1;
    // Only program slot 0 has its words in the record; Store refuses the others' fields.
    const uint32_t voiceWord = (r && voiceField < kRecordWords) ? Read(r, voiceField) : 0u;
    const uint32_t bendWord = (r && bendField < kRecordWords) ? Read(r, bendField) : 0u;
    switch (sub)
    {
    case 3: out.Add(voiceField, WithBits(voiceWord, 17, 7, Raw(p))); break;   // voice count
    case 10: out.Add(voiceField, WithBits(voiceWord, 24, 4, Raw(p))); break;  // play mode
    case 11: out.Add(voiceField, WithBits(voiceWord, 16, 1, Raw(p))); break;
    case 12: out.Add(bendField, WithBits(bendWord, 24, 1, Raw(p))); break;    // bend on
    case 13: out.Add(bendField, WithBits(bendWord, 25, 7, Raw(p))); break;    // bend range
    default:
        Refuse("Case Not implemented");
    }
    return out.Count();
}

// --- Tuning ----------------------------------------------------------------------------------------

int TuningParamMapper::Map(uint32_t id, const LumoParam* p, const TuningParameters*, uint8_t* fields, uint32_t* values)
{
    FieldList out(fields, values);
    if (id >= 3 && id <= 66)
        out.Add(static_cast<int>(id) + 1, Raw(p));
    return out.Count();
}

std::unique_ptr<ILumoParamMapper> CreateModuleParamMapper(ModuleKind kind, KernelGlobals* globals)
{
    switch (kind)
    {
    case ModuleKind::kSyloOscillator: return std::make_unique<SyloOscillatorParamMapper>(globals);
    case ModuleKind::kMiniMixer: return std::make_unique<MiniMixerParamMapper>(globals);
    case ModuleKind::kEnvelope: return std::make_unique<EnvelopeParamMapper>(globals);
    case ModuleKind::kLfo: return std::make_unique<LfoParamMapper>(globals);
    case ModuleKind::kGlobalKernelSettings: return std::make_unique<GlobalKernelSettingsParamMapper>(globals);
    case ModuleKind::kMultiModeFilter: return std::make_unique<MultiModeFilterParamMapper>(globals);
    case ModuleKind::kProgramHeader: return std::make_unique<ProgramHeaderParamMapper>(globals);
    case ModuleKind::kProgInputs: return std::make_unique<ProgInputsParamMapper>(globals);
    case ModuleKind::kArpeggio: return std::make_unique<ArpeggioParamMapper>(globals);
    case ModuleKind::kSynthOutput: return std::make_unique<SynthOutputParamMapper>(globals);
    case ModuleKind::kDistortion: return std::make_unique<DistortionParamMapper>(globals);
    case ModuleKind::kChorus: return std::make_unique<ChorusParamMapper>(globals);
    case ModuleKind::kDelay: return std::make_unique<DelayParamMapper>(globals);
    case ModuleKind::kKbdFollowTransformer: return std::make_unique<KbdFollowTransformerParamMapper>(globals);
    case ModuleKind::kVoiceModulator: return std::make_unique<VoiceModulatorParamMapper>(globals);
    case ModuleKind::kMulti: return std::make_unique<MultiParamMapper>(globals);
    case ModuleKind::kTuning: return std::make_unique<TuningParamMapper>(globals);
    default: return nullptr;
    }
}
} // namespace Sylo
