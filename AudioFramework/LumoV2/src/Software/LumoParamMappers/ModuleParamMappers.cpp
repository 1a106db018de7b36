#include "AudioFramework/LumoV2/src/Software/LumoParamMappers/ModuleParamMappers.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/GlobalProgramData.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/PitchTables.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/SyloOscillator.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/SyncTables.h"
#include "WrapperLib/src/Params/ValueConversions.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace Sylo
{
namespace
{
// The parameter's value as the type that a record declares for a field: a float or an integer
// value is converted (an integer field takes the nearest integer), a raw value is taken bit for
// bit. Under flush-to-zero an integer 1 read as a float is 0, so a switch written as an integer
// into a float field would never switch; converting here keeps every word in its declared type.
template <typename T>
T ValueAs(const LumoParam* p);

template <>
float ValueAs<float>(const LumoParam* p)
{
    if (p == nullptr)
        return 0.0f;
    return p->mValueType == LumoValueType::kInt ? static_cast<float>(p->mValue.i32) : p->mValue.f32;
}

inline int32_t NearestInt(float value)
{
    if (!(value > -2147483520.0f && value < 2147483520.0f)) // NaN and out of range: nothing sensible
        return 0;
    return static_cast<int32_t>(std::lrint(value));
}

template <>
int32_t ValueAs<int32_t>(const LumoParam* p)
{
    if (p == nullptr)
        return 0;
    return p->mValueType == LumoValueType::kFloat ? NearestInt(p->mValue.f32) : p->mValue.i32;
}

template <>
uint32_t ValueAs<uint32_t>(const LumoParam* p)
{
    if (p == nullptr)
        return 0u;
    return p->mValueType == LumoValueType::kFloat ? static_cast<uint32_t>(NearestInt(p->mValue.f32)) : p->mValue.ui32;
}

template <typename T>
uint32_t WordOf(T value)
{
    static_assert(sizeof(T) == 4, "record words are 32 bits");
    uint32_t word;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}

// A float word never takes a NaN or an infinity: a module that smooths towards it would keep the
// non-finite value in its state for good. Such a value (it can only come from a value outside its
// range) is stored as 0.
inline uint32_t WordOf(float value)
{
    if (!std::isfinite(value))
        value = 0.0f;
    uint32_t word;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}

// Collects the fields of one id and, when converting, their values. Fields are named by the
// record's members, so each value must have the type that the record declares for its field: a
// float into a float field, an integer into an integer or bit-field word; the compiler refuses a
// mix-up.
template <typename Record>
class FieldList
{
public:
    FieldList(const LumoParam* param, uint8_t* fields, uint32_t* values) : mParam(param), mFields(fields), mValues(values) {}

    // The field takes the parameter's value, converted to the field's type.
    template <typename T>
    void Take(T Record::*member)
    {
        Add(IndexOf(&(Probe().*member)), WordOf(ValueAs<T>(mParam)));
    }
    template <typename T, size_t N>
    void Take(T (Record::*member)[N], size_t i)
    {
        Add(IndexOf(&(Probe().*member)[i]), WordOf(ValueAs<T>(mParam)));
    }
    template <typename T, size_t N, size_t M>
    void Take(T (Record::*member)[N][M], size_t i, size_t j)
    {
        Add(IndexOf(&(Probe().*member)[i][j]), WordOf(ValueAs<T>(mParam)));
    }

    // The field takes a value computed by the mapper, of exactly the field's type.
    template <typename T, typename V>
    void Set(T Record::*member, V value)
    {
        static_assert(std::is_same_v<T, V>, "the value must have the type the record declares for the field");
        Add(IndexOf(&(Probe().*member)), WordOf(value));
    }
    template <typename T, size_t N, typename V>
    void Set(T (Record::*member)[N], size_t i, V value)
    {
        static_assert(std::is_same_v<T, V>, "the value must have the type the record declares for the field");
        Add(IndexOf(&(Probe().*member)[i]), WordOf(value));
    }

    // A field by its word number, for words that lie past the record (refused when stored).
    void AddWord(int field, uint32_t value) { Add(field, value); }

    int Count() const { return mCount; }
    bool Converting() const { return mParam != nullptr; }

private:
    // A record to take member addresses from: the field index is the member's offset in words.
    static const Record& Probe()
    {
        static const Record sProbe{};
        return sProbe;
    }
    template <typename T>
    static int IndexOf(const T* member)
    {
        static_assert(sizeof(T) == 4, "record words are 32 bits");
        return static_cast<int>((reinterpret_cast<const char*>(member) - reinterpret_cast<const char*>(&Probe())) / 4);
    }
    void Add(int field, uint32_t value)
    {
        mFields[mCount] = static_cast<uint8_t>(field);
        mValues[mCount] = value;
        ++mCount;
    }

    const LumoParam* mParam;
    uint8_t* mFields;
    uint32_t* mValues;
    int mCount = 0;
};

[[noreturn]] void Refuse(const char* text)
{
    throw std::out_of_range(text);
}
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
    using R = SyloOscillatorParameters;
    FieldList<R> out(p, fields, values);
    // The base frequency (word 11) follows whichever of octave, semitone and fine tune changes.
    auto base = [](float octave, float semitone, float fine) { return OscillatorBaseFrequency(octave, semitone, fine); };
    switch (id)
    {
    case 3:
        out.Take(&R::mPulseWidth);
        break;
    case 4:
    {
        const float fine = p ? SemitoneRatio(ValueAs<float>(p)) : 0.0f;
        out.Set(&R::mFineRatio, fine);
        out.Set(&R::mBaseFrequency, r ? base(r->mOctaveSemitones, r->mSemitoneRatio, fine) : 0.0f);
        break;
    }
    case 5:
    {
        const float semitone = p ? SemitoneRatio(static_cast<float>(ValueAs<int32_t>(p))) : 0.0f;
        out.Set(&R::mSemitoneRatio, semitone);
        out.Set(&R::mBaseFrequency, r ? base(r->mOctaveSemitones, semitone, r->mFineRatio) : 0.0f);
        break;
    }
    case 6:
    {
        const float octave = static_cast<float>(ValueAs<int32_t>(p)) * 12.0f;
        out.Set(&R::mOctaveSemitones, octave);
        out.Set(&R::mBaseFrequency, r ? base(octave, r->mSemitoneRatio, r->mFineRatio) : 0.0f);
        break;
    }
    case 7: out.Take(&R::mMix); break;
    case 8: out.Take(&R::mWaveform); break;
    case 9: out.Take(&R::mHardSync); break;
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
    FieldList<MiniMixerParameters> out(p, fields, values);
    if (id >= 7 && id <= 11)
        out.Take(&MiniMixerParameters::mLevels, id - 7);
    else if (id <= 6)
        Refuse("Not Implemented");
    else
        Refuse(p == nullptr ? "Minimixer ModuleParamId unknown" : "MiniMixer ModuleParamId unknown");
    return out.Count();
}

// --- Envelope ------------------------------------------------------------------------------------

int EnvelopeParamMapper::Map(uint32_t id, const LumoParam* p, const EnvelopeParameters*, uint8_t* fields, uint32_t* values)
{
    using R = EnvelopeParameters;
    FieldList<R> out(p, fields, values);
    auto curvature = [p] { return ValueAs<float>(p) * 9.0f + 1.0f; };
    switch (id)
    {
    case 8: out.Take(&R::mAttack); break;                                 // ms
    case 9: out.Take(&R::mDecay); break;
    case 10: out.Take(&R::mRelease); break;
    case 11: out.Set(&R::mSustain, DbToGain(ValueAs<float>(p))); break;   // dB to gain
    case 12: out.Set(&R::mAttackCurve, curvature()); break;
    case 16: out.Set(&R::mReleaseCurve, curvature()); break;
    case 19: out.Set(&R::mDecayCurve, curvature()); break;
    case 13: out.Take(&R::mBreakLevel); break;
    case 14: out.Take(&R::mBreakTime); break;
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
    using R = LfoParameters;
    FieldList<R> out(p, fields, values);
    switch (id)
    {
    case 8: out.Take(&R::mRate); break;          // Hz
    case 9: out.Take(&R::mWaveform); break;
    case 11: out.Take(&R::mTempoSync); break;
    case 15: out.Take(&R::mFreeRun); break;
    case 12:                                     // sync ratio by index
        if (p != nullptr)
        {
            const uint32_t index = ValueAs<uint32_t>(p);
            if (!SYLO_ASSERT(index < static_cast<uint32_t>(kLfoSyncRatioCount)))
                return 0;
            out.Set(&R::mSyncRatio, kLfoSyncRatios[index]);
        }
        else
            out.Set(&R::mSyncRatio, 0.0f);
        break;
    case 14: out.Take(&R::mFadeTime); break;     // s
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
    using R = GlobalKernelSettingsParameters;
    FieldList<R> out(p, fields, values);
    switch (id)
    {
    case 5: out.Take(&R::mTransposition); break;                                    // semitones
    case 6: out.Set(&R::mTuningRatio, ValueAs<float>(p) * 0.0022727272f); break;    // master tune / 440 Hz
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
    using R = MultiModeFilterParameters;
    FieldList<R> out(p, fields, values);
    switch (id)
    {
    case 3: out.Take(&R::mFilterSwitch); break;  // band-pass switch
    case 4: out.Take(&R::mMorph); break;
    case 5: out.Take(&R::mCutoff); break;        // Hz
    case 6: out.Take(&R::mResonance); break;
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
    using R = ProgramHeaderParameters;
    FieldList<R> out(p, fields, values);
    const uint32_t flags = r ? r->mFlags : 0u;
    const uint32_t value = ValueAs<uint32_t>(p);
    switch (id)
    {
    case 4: out.Set(&R::mFlags, WithBits(flags, 0, 3, value)); break;
    case 6: out.Set(&R::mFlags, WithBits(flags, 10, 1, value)); break;
    case 7: out.Set(&R::mFlags, WithBits(flags, 11, 5, value)); break;
    case 11: out.Set(&R::mFlags, WithBits(flags, 20, 1, value)); break;  // glide on
    case 12: out.Take(&R::mGlideTime); break;
    default:
        // Ids 0-3 are not parameters of the program header either.
        Refuse(id > 28 ? "ProgramHeader ModuleParamId unknown" : "Case Not implemented");
    }
    return out.Count();
}

// --- ProgInputs ------------------------------------------------------------------------------------

int ProgInputsParamMapper::Map(uint32_t id, const LumoParam* p, const ProgInputsParameters* r, uint8_t* fields, uint32_t* values)
{
    using R = ProgInputsParameters;
    FieldList<R> out(p, fields, values);
    const uint32_t mode = r ? r->mModeWord : 0u;
    const uint32_t value = ValueAs<uint32_t>(p);
    switch (id)
    {
    case 5: out.Set(&R::mModeWord, WithBits(mode, 0, 3, value)); break;    // bend mode
    case 6: out.Set(&R::mModeWord, WithBits(mode, 3, 8, value)); break;
    case 7: out.Set(&R::mModeWord, WithBits(mode, 11, 8, value)); break;
    case 8: out.Set(&R::mModeWord, WithBits(mode, 24, 7, value)); break;   // bend range
    case 9: out.Set(&R::mModeWord, WithBits(mode, 23, 1, value)); break;   // bend rounding
    case 10: out.Set(&R::mModeWord, WithBits(mode, 19, 2, value)); break;  // touch mode
    case 11: out.Set(&R::mModeWord, WithBits(mode, 21, 2, value)); break;  // release mode
    case 12: out.Set(&R::mModeWord, WithBits(mode, 31, 1, value)); break;  // take the values from the record
    case 13: out.Take(&R::mModWheel); break;
    case 15: out.Take(&R::mPitchBend); break;
    case 14: out.Take(&R::mAftertouch); break;
    case 16: out.Take(&R::mSpareControl); break;
    default:
        SYLO_ASSERT(id >= 5 && id <= 16);
        break;
    }
    return out.Count();
}

// --- Arpeggio --------------------------------------------------------------------------------------

int ArpeggioParamMapper::Map(uint32_t id, const LumoParam* p, const ArpeggioParameters* r, uint8_t* fields, uint32_t* values)
{
    using R = ArpeggioParameters;
    FieldList<R> out(p, fields, values);
    const uint32_t flags = r ? r->mFlags : 0u;
    const uint32_t value = ValueAs<uint32_t>(p);
    switch (id)
    {
    case 7: out.Set(&R::mFlags, WithBits(flags, 0, 1, value)); break;   // on
    case 8: out.Set(&R::mFlags, WithBits(flags, 11, 1, value)); break;  // hold
    case 9: out.Set(&R::mFlags, WithBits(flags, 2, 3, value)); break;   // mode
    case 10: out.Set(&R::mFlags, WithBits(flags, 5, 3, value)); break;  // octaves
    case 13: out.Set(&R::mFlags, WithBits(flags, 1, 1, value)); break;  // sync
    case 12:                                                             // synced rate by index
        if (p != nullptr)
        {
            LumoParam inParam = *p;
            inParam.mValue.ui32 = value;
            if (!SYLO_ASSERT(inParam.mValue.ui32 < 20))
                return 0;
            out.Set(&R::mSyncedRate, kArpeggioSyncRates[inParam.mValue.ui32]);
        }
        else
            out.Set(&R::mSyncedRate, 0.0f);
        break;
    case 14: out.Take(&R::mFreeRate); break;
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
    using R = SynthOutputParameters;
    FieldList<R> out(p, fields, values);
    const uint32_t flags = r ? r->mFlags : 0u;
    const uint32_t value = ValueAs<uint32_t>(p);
    switch (id)
    {
    case 3: out.Take(&R::mOutputGain); break;
    case 4: out.Set(&R::mFlags, WithBits(flags, 0, 1, value)); break;    // limiter
    case 5: out.Set(&R::mFlags, WithBits(flags, 1, 1, value)); break;    // clip
    case 6: out.Set(&R::mFlags, WithBits(flags, 2, 2, value)); break;    // limiter variant
    default:
        Refuse("SynthOutput ModuleParamId unknown");
    }
    return out.Count();
}

// --- Distortion ------------------------------------------------------------------------------------

int DistortionParamMapper::Map(uint32_t id, const LumoParam* p, const DistortionParameters*, uint8_t* fields, uint32_t* values)
{
    using R = DistortionParameters;
    FieldList<R> out(p, fields, values);
    switch (id)
    {
    case 3: out.Take(&R::mDryWet); break;
    case 4: out.Set(&R::mOutputGain, DbToGain(ValueAs<float>(p))); break;  // dB
    case 5: out.Take(&R::mDamping); break;
    case 6: out.Take(&R::mDrive); break;
    case 7: out.Take(&R::mMode); break;
    default:
        Refuse("Distortion ModuleParamId unknown");
    }
    return out.Count();
}

// --- Chorus ----------------------------------------------------------------------------------------

int ChorusParamMapper::Map(uint32_t id, const LumoParam* p, const ChorusParameters*, uint8_t* fields, uint32_t* values)
{
    using R = ChorusParameters;
    FieldList<R> out(p, fields, values);
    switch (id)
    {
    case 7: out.Take(&R::mDryWet); break;
    case 9: out.Take(&R::mRate); break;
    case 10: out.Take(&R::mDepth); break;
    case 11: out.Take(&R::mShape); break;
    case 12: out.Take(&R::mSpread); break;
    case 13: out.Take(&R::mBaseDelay); break;
    case 14: out.Take(&R::mFeedback); break;
    case 15: out.Take(&R::mTempoSync); break;
    case 16:                                     // sync factor by index
        if (p != nullptr)
        {
            LumoParam inParam = *p;
            inParam.mValue.ui32 = ValueAs<uint32_t>(p);
            if (!SYLO_ASSERT(inParam.mValue.ui32 < sizeof(kChorusRateSyncTable)/sizeof(Float32)))
                return 0;
            out.Set(&R::mSyncFactor, kChorusRateSyncTable[inParam.mValue.ui32]);
        }
        else
            out.Set(&R::mSyncFactor, 0.0f);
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
    using R = DelayParameters;
    FieldList<R> out(p, fields, values);
    const float sampleRate = mGlobals != nullptr ? mGlobals->mSampleRate : 0.0f;
    switch (id)
    {
    case 7: out.Take(&R::mDryWet); break;
    case 9:                                                                  // ms to samples
    case 10:
        out.Set(&R::mTime, id - 9, ValueAs<float>(p) * 0.001f * sampleRate);
        break;
    case 11: out.Take(&R::mFeedback, 0); break;
    case 12: out.Take(&R::mFeedback, 1); break;
    case 16: out.Take(&R::mDamping); break;
    case 18: out.Take(&R::mLink); break;
    case 19: out.Take(&R::mTempoSync); break;
    case 20: out.Take(&R::mPingPong); break;
    case 21:
    case 22:                                                                 // sync factors by index
        if (p != nullptr)
        {
            const uint32_t index = ValueAs<uint32_t>(p);
            if (!SYLO_ASSERT(index < sizeof(kDelayRateSyncTable) / sizeof(Float32)))
                return 0;
            out.Set(&R::mSyncFactor, id - 21, kDelayRateSyncTable[index]);
        }
        else
            out.Set(&R::mSyncFactor, id - 21, 0.0f);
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
    using R = KbdFollowTransformerParameters;
    FieldList<R> out(p, fields, values);
    if (id == 3)
        out.Take(&R::mOn);
    else if (id >= 2052 && id <= 2067)
        out.Take(&R::mOutputOn, id - 2052);                    // the 16 output switches
    else
        Refuse("KbdFollowTransformer ParamID unKnown");
    return out.Count();
}

// --- VoiceModulator --------------------------------------------------------------------------------

int VoiceModulatorParamMapper::Map(uint32_t id, const LumoParam* p, const VoiceModulatorParameters*, uint8_t* fields, uint32_t* values)
{
    using R = VoiceModulatorParameters;
    FieldList<R> out(p, fields, values);
    if (id >= 3 && id <= 130)
        out.Take(&R::mValues, (id - 3) / R::kRowCount, (id - 3) % R::kRowCount);
    else if (id >= 131 && id <= 138)
        out.Take(&R::mBoardOn, id - 131);
    else if (id >= 139 && id <= 154)
        out.Take(&R::mRowOn, id - 139);
    else if (id == 155)
        out.Take(&R::mPlayingMode);
    else if (id == 156)
        out.Take(&R::mOn);
    else
        Refuse("VoiceModulatorParameters ModuleParamId unknown");
    return out.Count();
}

// --- Multi: per program slot s, ids 4 + 14 s + sub-id ----------------------------------------------

int MultiParamMapper::Map(uint32_t id, const LumoParam* p, const MultiParameters* r, uint8_t* fields, uint32_t* values)
{
    using R = MultiParameters;
    FieldList<R> out(p, fields, values);
    if (id < 4)
        Refuse("Case Not implemented");
    const uint32_t slot = (id - 4) / 14;
    const uint32_t sub = (id - 4) % 14;
    const uint32_t value = ValueAs<uint32_t>(p);
    // Only program slot 0 has its words in the record; the others' words lie past it, and the
    // store refuses them.
    const bool inRecord = slot == 0;
    const uint32_t voiceWord = (r && inRecord) ? Read(r, 8) : 0u;
    const uint32_t bendWord = (r && inRecord) ? Read(r, 9) : 0u;
    auto voice = [&](uint32_t word) {
        if (inRecord)
            out.Set(&R::mVoiceWord, word);
        else
            out.AddWord(static_cast<int>(8 + 8 * slot), word);
    };
    auto bend = [&](uint32_t word) {
        if (inRecord)
            out.Set(&R::mBendWord, word);
        else
            out.AddWord(static_cast<int>(9 + 8 * slot), word);
    };
    switch (sub)
    {
    case 3: voice(WithBits(voiceWord, 17, 7, value)); break;   // voice count
    case 10: voice(WithBits(voiceWord, 24, 4, value)); break;  // play mode
    case 11: voice(WithBits(voiceWord, 16, 1, value)); break;
    case 12: bend(WithBits(bendWord, 24, 1, value)); break;    // bend on
    case 13: bend(WithBits(bendWord, 25, 7, value)); break;    // bend range
    default:
        Refuse("Case Not implemented");
    }
    return out.Count();
}

// --- Tuning ----------------------------------------------------------------------------------------

int TuningParamMapper::Map(uint32_t id, const LumoParam* p, const TuningParameters*, uint8_t* fields, uint32_t* values)
{
    FieldList<TuningParameters> out(p, fields, values);
    if (id >= 3 && id <= 66)
        out.Take(&TuningParameters::mValues, id - 3);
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
