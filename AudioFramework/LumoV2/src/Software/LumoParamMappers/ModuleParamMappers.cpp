/*
 * Converts module-parameter values into the 32-bit words of each module kind's parameter record,
 * and finds the record that a module address names. Each mapper's Map switches on the id and hands
 * record members to a FieldList. The FieldList gets each member's word index from a static probe
 * record and, when a parameter is given, the value converted to the member's type. The
 * LumoParamMapper template calls Map twice per change: first with no parameter and no record to
 * list the fields, then with both to compute and store the words. Both passes must yield the same
 * count, or the manager sends no fields. CreateModuleParamMapper builds a kind's mapper.
 */
#include "AudioFramework/LumoV2/src/Software/LumoParamMappers/ModuleParamMappers.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/GlobalProgramData.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParamIds.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/PitchTables.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/SyloOscillator.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/SyncTables.h"
#include "SharedSources/SyloReportTexts.h"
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

// With no parameter, as in the field pass, the result is 0. An integer value is converted; a float
// or raw value is read through its float bits.
template <>
float ValueAs<float>(const LumoParam* p)
{
    if (p == nullptr)
        return 0.0f;
    return p->mValueType == LumoValueType::kInt ? static_cast<float>(p->mValue.i32) : p->mValue.f32;
}

// The bounds lie just inside the int32 range, since 2147483520 is the largest float below 2^31, so
// lrint cannot overflow. NaN fails both comparisons and also gives 0. In the default rounding mode
// lrint rounds to nearest with ties to even: 2.5 gives 2, 2.6 gives 3 and -1.5 gives -2.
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

// A float is rounded and then reinterpreted, so -1.0 becomes 0xFFFFFFFF. A later WithBits keeps
// only the field's width, for example all three bits of a 3-bit field.
template <>
uint32_t ValueAs<uint32_t>(const LumoParam* p)
{
    if (p == nullptr)
        return 0u;
    return p->mValueType == LumoValueType::kFloat ? static_cast<uint32_t>(NearestInt(p->mValue.f32)) : p->mValue.ui32;
}

// Integer values are copied bit for bit. A float argument goes to the non-template overload below,
// which overload resolution prefers.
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
    // The fields and values arrays must have room for every Add of one id. The mappers here add at
    // most two per id, within the four of kMaxAffectedFields.
    FieldList(const LumoParam* param, uint8_t* fields, uint32_t* values) : mParam(param), mFields(fields), mValues(values) {}

    // The field takes the parameter's value, converted to the field's type.
    template <typename T>
    void Take(T Record::*member)
    {
        // Applying the member pointer to the probe record gives the word index, so one call yields
        // both the index and the converted value.
        Add(IndexOf(&(Probe().*member)), WordOf(ValueAs<T>(mParam)));
    }
    template <typename T, size_t N>
    void Take(T (Record::*member)[N], size_t i)
    {
        // The element index is not checked against N here; each mapper bounds it through the id
        // range before the call.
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
        // Passing a double or an int for a float field fails to compile, so a computed value
        // cannot land in a word of another type.
        static_assert(std::is_same_v<T, V>, "the value must have the type the record declares for the field");
        Add(IndexOf(&(Probe().*member)), WordOf(value));
    }
    template <typename T, size_t N, typename V>
    void Set(T (Record::*member)[N], size_t i, V value)
    {
        static_assert(std::is_same_v<T, V>, "the value must have the type the record declares for the field");
        Add(IndexOf(&(Probe().*member)[i]), WordOf(value));
    }

    // The word number of a member.
    template <typename T>
    static int FieldOf(T Record::*member)
    {
        return IndexOf(&(Probe().*member));
    }

    // A field by its word number, for words that lie past the record (refused when stored).
    void AddWord(int field, uint32_t value) { Add(field, value); }

    int Count() const { return mCount; }
    // This is false in the field pass, where GetAffectedFields passes no parameter.
    bool Converting() const { return mParam != nullptr; }

private:
    // A record to take member addresses from: the field index is the member's offset in words.
    static const Record& Probe()
    {
        // Record must be value-initializable. The probe's contents are never read, only the
        // addresses of its members.
        static const Record sProbe{};
        return sProbe;
    }
    template <typename T>
    static int IndexOf(const T* member)
    {
        static_assert(sizeof(T) == 4, "record words are 32 bits");
        // The index is the byte offset divided by 4: a member at byte 20 is field 5. The assertion
        // rejects members that are not one word wide.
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

// Being noreturn lets a switch default end without a break or a return value.
[[noreturn]] void Refuse(const char* text)
{
    throw std::out_of_range(text);
}
} // namespace

void* LumoParamMapperBase::FindModuleParams(uint32_t address) const
{
    const uint32_t kind = ModuleAddressKind(address);
    // A kind above 255 cannot name a module slot, so it gives -1 without calling ModuleSlotFor.
    const int module_id = kind > 0xFFu ? -1
                        : ModuleSlotFor(static_cast<ModuleLevel>(ModuleAddressLevel(address)), static_cast<ModuleKind>(kind),
                                        static_cast<int>(ModuleAddressInstance(address)));
    if (!SYLO_ASSERT(module_id != -1))
        return nullptr;
    void* pm = nullptr;
    // With no globals or no program data, pm stays null and the assertion below reports it.
    GlobalProgramData* data = mGlobals != nullptr ? mGlobals->mProgramData : nullptr;
    if (data != nullptr)
    {
        const uint32_t programSlotNumber = ModuleAddressProgramSlot(address);
        ProgramCopy& copy = data->Active();
        // Any program slot number other than 0 or 1, and any block slot at or above
        // kProgramBlockRecordCount, also leaves pm null.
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
    using Id = SyloOscillatorParamId;
    // Fine, semitone and octave each add two fields: their own and mBaseFrequency. The base is
    // recomputed from the new value and the other two values as the record currently holds them.
    FieldList<R> out(p, fields, values);
    // The base frequency follows whichever of octave, semitone and fine tune changes.
    auto base = [](float octave, float semitone, float fine) { return OscillatorBaseFrequency(octave, semitone, fine); };
    switch (static_cast<Id>(id))
    {
    case Id::kPulseWidth:
        out.Take(&R::mPulseWidth);
        break;
    case Id::kFine:
    {
        // p and r are null in the field pass. The ternaries keep the count at two without
        // dereferencing either pointer.
        const float fine = p ? SemitoneRatio(ValueAs<float>(p)) : 0.0f;
        out.Set(&R::mFineRatio, fine);
        out.Set(&R::mBaseFrequency, r ? base(r->mOctaveSemitones, r->mSemitoneRatio, fine) : 0.0f);
        break;
    }
    case Id::kSemitone:
    {
        // The semitone is rounded to an integer before SemitoneRatio, so 2.6 acts as 3.
        const float semitone = p ? SemitoneRatio(static_cast<float>(ValueAs<int32_t>(p))) : 0.0f;
        out.Set(&R::mSemitoneRatio, semitone);
        out.Set(&R::mBaseFrequency, r ? base(r->mOctaveSemitones, semitone, r->mFineRatio) : 0.0f);
        break;
    }
    case Id::kOctave:
    {
        // The octave is stored in semitones: -1 gives -12.0 and 2 gives 24.0. ValueAs already
        // returns 0 for a null p.
        const float octave = static_cast<float>(ValueAs<int32_t>(p)) * 12.0f;
        out.Set(&R::mOctaveSemitones, octave);
        out.Set(&R::mBaseFrequency, r ? base(octave, r->mSemitoneRatio, r->mFineRatio) : 0.0f);
        break;
    }
    case Id::kMix: out.Take(&R::mMix); break;
    case Id::kWaveform: out.Take(&R::mWaveform); break;
    case Id::kHardSync: out.Take(&R::mHardSync); break;
    default:
        Refuse(ReportTexts::kOscillatorIdUnknown);
    }
    return out.Count();
}

// --- MiniMixer: the five input levels ----------------------------------------------------------

float MiniMixerParamMapper::LevelLaw(float position) const
{
    // Maps a position of 0..1 to -60..0 dB: 1 gives 1.0, 0.5 gives 10^-1.5 (about 0.0316) and 0
    // gives 0.001.
    return std::pow(10.0f, (60.0f * position - 60.0f) / 20.0f);
}

int MiniMixerParamMapper::Map(uint32_t id, const LumoParam* p, const MiniMixerParameters*, uint8_t* fields, uint32_t* values)
{
    FieldList<MiniMixerParameters> out(p, fields, values);
    const uint32_t first = ParamIdNumber(MiniMixerParamId::kFirstLevel);
    // Five consecutive ids fill mLevels[0..4]. Ids below the first are refused as not implemented,
    // and ids past the fifth as unknown.
    if (id >= first && id < first + 5)
        out.Take(&MiniMixerParameters::mLevels, id - first);
    else if (id < first)
        Refuse(ReportTexts::kNotImplemented);
    else
        Refuse(ReportTexts::kMiniMixerIdUnknown);
    return out.Count();
}

// --- Envelope ------------------------------------------------------------------------------------

int EnvelopeParamMapper::Map(uint32_t id, const LumoParam* p, const EnvelopeParameters*, uint8_t* fields, uint32_t* values)
{
    using R = EnvelopeParameters;
    using Id = EnvelopeParamId;
    FieldList<R> out(p, fields, values);
    // The curvature is 1 at value 0 and 10 at value 1; 0.5 gives 5.5.
    auto curvature = [p] { return ValueAs<float>(p) * 9.0f + 1.0f; };
    switch (static_cast<Id>(id))
    {
    case Id::kAttack: out.Take(&R::mAttack); break;                       // ms
    case Id::kDecay: out.Take(&R::mDecay); break;
    case Id::kRelease: out.Take(&R::mRelease); break;
    // Sustain arrives in dB and is stored as a gain.
    case Id::kSustain: out.Set(&R::mSustain, DbToGain(ValueAs<float>(p))); break;
    case Id::kAttackCurve: out.Set(&R::mAttackCurve, curvature()); break;
    case Id::kReleaseCurve: out.Set(&R::mReleaseCurve, curvature()); break;
    case Id::kDecayCurve: out.Set(&R::mDecayCurve, curvature()); break;
    case Id::kBreakLevel: out.Take(&R::mBreakLevel); break;
    case Id::kBreakTime: out.Take(&R::mBreakTime); break;
    default:
        // Ids below the attack and the gaps between the curves name nothing that a mapper writes.
        Refuse(id < ParamIdNumber(Id::kDecayCurve) ? ReportTexts::kEnvelopeIdUnimplemented : ReportTexts::kEnvelopeIdUnknown);
    }
    return out.Count();
}

// --- Lfo -------------------------------------------------------------------------------------------

int LfoParamMapper::Map(uint32_t id, const LumoParam* p, const LfoParameters*, uint8_t* fields, uint32_t* values)
{
    using R = LfoParameters;
    using Id = LfoParamId;
    FieldList<R> out(p, fields, values);
    switch (static_cast<Id>(id))
    {
    case Id::kRate: out.Take(&R::mRate); break;          // Hz
    case Id::kWaveform: out.Take(&R::mWaveform); break;
    case Id::kTempoSync: out.Take(&R::mTempoSync); break;
    case Id::kFreeRun: out.Take(&R::mFreeRun); break;
    case Id::kSyncRatio:
        if (p != nullptr)
        {
            const uint32_t index = ValueAs<uint32_t>(p);
            // An index outside the table adds nothing and returns 0, while the field pass returned
            // 1. The manager sees the counts differ and sends a message with no fields.
            if (!SYLO_ASSERT(index < static_cast<uint32_t>(kLfoSyncRatioCount)))
                return 0;
            out.Set(&R::mSyncRatio, kLfoSyncRatios[index]);
        }
        else
            out.Set(&R::mSyncRatio, 0.0f);
        break;
    case Id::kFadeTime: out.Take(&R::mFadeTime); break; // s
    default:
        Refuse(id < ParamIdNumber(Id::kFreeRun) ? ReportTexts::kCaseNotImplemented : ReportTexts::kLfoIdUnknown);
    }
    return out.Count();
}

// --- GlobalKernelSettings --------------------------------------------------------------------------

int GlobalKernelSettingsParamMapper::Map(uint32_t id, const LumoParam* p, const GlobalKernelSettingsParameters*, uint8_t* fields,
                                         uint32_t* values)
{
    using R = GlobalKernelSettingsParameters;
    using Id = GlobalKernelSettingsParamId;
    FieldList<R> out(p, fields, values);
    switch (static_cast<Id>(id))
    {
    case Id::kTransposition: out.Take(&R::mTransposition); break;
    // 440 Hz gives 1.0, and 442 Hz gives about 1.0045.
    case Id::kMasterTune: out.Set(&R::mTuningRatio, ValueAs<float>(p) * 0.0022727272f); break; // Hz / 440 Hz
    default:
        // Ids 2, 4 and 7-11 name settings that no parameter reaches.
        Refuse(id == 2 || id == 4 || (id >= 7 && id <= 11) ? ReportTexts::kCaseNotImplemented
                                                          : ReportTexts::kGlobalKernelSettingsIdUnknown);
    }
    return out.Count();
}

// --- MultiModeFilter -------------------------------------------------------------------------------

int MultiModeFilterParamMapper::Map(uint32_t id, const LumoParam* p, const MultiModeFilterParameters*, uint8_t* fields, uint32_t* values)
{
    using R = MultiModeFilterParameters;
    using Id = MultiModeFilterParamId;
    FieldList<R> out(p, fields, values);
    switch (static_cast<Id>(id))
    {
    case Id::kFilterSwitch: out.Take(&R::mFilterSwitch); break;
    case Id::kMorph: out.Take(&R::mMorph); break;
    case Id::kCutoff: out.Take(&R::mCutoff); break;         // Hz
    case Id::kResonance: out.Take(&R::mResonance); break;
    default:
        Refuse(id < ParamIdNumber(Id::kFilterSwitch) ? ReportTexts::kNotImplemented : ReportTexts::kFilterIdUnknown);
    }
    return out.Count();
}

// --- ProgramHeader ---------------------------------------------------------------------------------

int ProgramHeaderParamMapper::Map(uint32_t id, const LumoParam* p, const ProgramHeaderParameters* r, uint8_t* fields, uint32_t* values)
{
    using R = ProgramHeaderParameters;
    using Id = ProgramHeaderParamId;
    FieldList<R> out(p, fields, values);
    // The flags word comes from the record, and only the id's bits are replaced, so the other
    // flags keep their stored state. In the field pass it is 0 and only the index matters.
    const uint32_t flags = r ? r->mFlags : 0u;
    const uint32_t value = ValueAs<uint32_t>(p);
    switch (static_cast<Id>(id))
    {
    // Value 5 into bits 0-2 of 0x00100000 gives 0x00100005. A value wider than the field keeps
    // only its low bits.
    case Id::kFlagBits0To2: out.Set(&R::mFlags, WithBits(flags, 0, 3, value)); break;
    case Id::kFlagBit10: out.Set(&R::mFlags, WithBits(flags, 10, 1, value)); break;
    case Id::kFlagBits11To15: out.Set(&R::mFlags, WithBits(flags, 11, 5, value)); break;
    case Id::kGlideOn: out.Set(&R::mFlags, WithBits(flags, 20, 1, value)); break;
    case Id::kGlideTime: out.Take(&R::mGlideTime); break;
    default:
        // Ids 0-3 are not parameters of the program header either.
        Refuse(id > 28 ? ReportTexts::kProgramHeaderIdUnknown : ReportTexts::kCaseNotImplemented);
    }
    return out.Count();
}

// --- ProgInputs ------------------------------------------------------------------------------------

int ProgInputsParamMapper::Map(uint32_t id, const LumoParam* p, const ProgInputsParameters* r, uint8_t* fields, uint32_t* values)
{
    using R = ProgInputsParameters;
    using Id = ProgInputsParamId;
    FieldList<R> out(p, fields, values);
    // The first eight cases all rewrite the one mode word: bend mode in bits 0-2, bits 3-10, note
    // offset in 11-18, touch in 19-20, release in 21-22, rounding in 23, bend range in 24-30, and
    // take-record-values in 31.
    const uint32_t mode = r ? r->mModeWord : 0u;
    const uint32_t value = ValueAs<uint32_t>(p);
    switch (static_cast<Id>(id))
    {
    case Id::kBendMode: out.Set(&R::mModeWord, WithBits(mode, 0, 3, value)); break;
    case Id::kModeBits3To10: out.Set(&R::mModeWord, WithBits(mode, 3, 8, value)); break;
    case Id::kNoteOffset: out.Set(&R::mModeWord, WithBits(mode, 11, 8, value)); break;
    case Id::kBendRange: out.Set(&R::mModeWord, WithBits(mode, 24, 7, value)); break;
    case Id::kBendRounding: out.Set(&R::mModeWord, WithBits(mode, 23, 1, value)); break;
    case Id::kTouchMode: out.Set(&R::mModeWord, WithBits(mode, 19, 2, value)); break;
    case Id::kReleaseMode: out.Set(&R::mModeWord, WithBits(mode, 21, 2, value)); break;
    case Id::kTakeRecordValues: out.Set(&R::mModeWord, WithBits(mode, 31, 1, value)); break;
    case Id::kModWheel: out.Take(&R::mModWheel); break;
    case Id::kPitchBend: out.Take(&R::mPitchBend); break;
    case Id::kAftertouch: out.Take(&R::mAftertouch); break;
    case Id::kSpareControl: out.Take(&R::mSpareControl); break;
    default:
        // Ids without a case are not refused here. They give no fields, so nothing is stored and
        // the manager sends a message with count 0. The assertion reports ids outside 5..16.
        SYLO_ASSERT(id >= 5 && id <= 16);
        break;
    }
    return out.Count();
}

// --- Arpeggio --------------------------------------------------------------------------------------

int ArpeggioParamMapper::Map(uint32_t id, const LumoParam* p, const ArpeggioParameters* r, uint8_t* fields, uint32_t* values)
{
    using R = ArpeggioParameters;
    using Id = ArpeggioParamId;
    FieldList<R> out(p, fields, values);
    const uint32_t flags = r ? r->mFlags : 0u;
    const uint32_t value = ValueAs<uint32_t>(p);
    switch (static_cast<Id>(id))
    {
    case Id::kOn: out.Set(&R::mFlags, WithBits(flags, 0, 1, value)); break;
    case Id::kHold: out.Set(&R::mFlags, WithBits(flags, 11, 1, value)); break;
    case Id::kMode: out.Set(&R::mFlags, WithBits(flags, 2, 3, value)); break;
    case Id::kOctaves: out.Set(&R::mFlags, WithBits(flags, 5, 3, value)); break;
    case Id::kSync: out.Set(&R::mFlags, WithBits(flags, 1, 1, value)); break;
    case Id::kSyncedRate:
        if (p != nullptr)
        {
            LumoParam inParam = *p;
            inParam.mValue.ui32 = value;
            // The rounded index must be below 20. An index outside that range gives the same count
            // mismatch as an out-of-range LFO sync index.
            if (!SYLO_ASSERT(inParam.mValue.ui32 < 20))
                return 0;
            out.Set(&R::mSyncedRate, kArpeggioSyncRates[inParam.mValue.ui32]);
        }
        else
            out.Set(&R::mSyncedRate, 0.0f);
        break;
    case Id::kFreeRate: out.Take(&R::mFreeRate); break;
    default:
        Refuse(id == 11 ? ReportTexts::kCaseNotImplemented : ReportTexts::kArpeggioIdUnknown);
    }
    return out.Count();
}

// --- SynthOutput -----------------------------------------------------------------------------------

int SynthOutputParamMapper::Map(uint32_t id, const LumoParam* p, const SynthOutputParameters* r, uint8_t* fields, uint32_t* values)
{
    using R = SynthOutputParameters;
    using Id = SynthOutputParamId;
    FieldList<R> out(p, fields, values);
    const uint32_t flags = r ? r->mFlags : 0u;
    const uint32_t value = ValueAs<uint32_t>(p);
    switch (static_cast<Id>(id))
    {
    case Id::kOutputGain: out.Take(&R::mOutputGain); break;
    case Id::kLimiter: out.Set(&R::mFlags, WithBits(flags, 0, 1, value)); break;
    case Id::kClip: out.Set(&R::mFlags, WithBits(flags, 1, 1, value)); break;
    case Id::kLimiterVariant: out.Set(&R::mFlags, WithBits(flags, 2, 2, value)); break;
    default:
        Refuse(ReportTexts::kSynthOutputIdUnknown);
    }
    return out.Count();
}

// --- Distortion ------------------------------------------------------------------------------------

int DistortionParamMapper::Map(uint32_t id, const LumoParam* p, const DistortionParameters*, uint8_t* fields, uint32_t* values)
{
    using R = DistortionParameters;
    using Id = DistortionParamId;
    FieldList<R> out(p, fields, values);
    switch (static_cast<Id>(id))
    {
    case Id::kDryWet: out.Take(&R::mDryWet); break;
    case Id::kOutputGain: out.Set(&R::mOutputGain, DbToGain(ValueAs<float>(p))); break;
    case Id::kDamping: out.Take(&R::mDamping); break;
    case Id::kDrive: out.Take(&R::mDrive); break;
    case Id::kMode: out.Take(&R::mMode); break;
    default:
        Refuse(ReportTexts::kDistortionIdUnknown);
    }
    return out.Count();
}

// --- Chorus ----------------------------------------------------------------------------------------

int ChorusParamMapper::Map(uint32_t id, const LumoParam* p, const ChorusParameters*, uint8_t* fields, uint32_t* values)
{
    using R = ChorusParameters;
    using Id = ChorusParamId;
    FieldList<R> out(p, fields, values);
    switch (static_cast<Id>(id))
    {
    case Id::kDryWet: out.Take(&R::mDryWet); break;
    case Id::kRate: out.Take(&R::mRate); break;
    case Id::kDepth: out.Take(&R::mDepth); break;
    case Id::kShape: out.Take(&R::mShape); break;
    case Id::kSpread: out.Take(&R::mSpread); break;
    case Id::kBaseDelay: out.Take(&R::mBaseDelay); break;
    case Id::kFeedback: out.Take(&R::mFeedback); break;
    case Id::kTempoSync: out.Take(&R::mTempoSync); break;
    case Id::kSyncFactor:
        if (p != nullptr)
        {
            LumoParam inParam = *p;
            inParam.mValue.ui32 = ValueAs<uint32_t>(p);
            // The table's element count is its size divided by sizeof(Float32).
            if (!SYLO_ASSERT(inParam.mValue.ui32 < sizeof(kChorusRateSyncTable)/sizeof(Float32)))
                return 0;
            out.Set(&R::mSyncFactor, kChorusRateSyncTable[inParam.mValue.ui32]);
        }
        else
            out.Set(&R::mSyncFactor, 0.0f);
        break;
    default:
        Refuse(id == 8 ? ReportTexts::kChorusIdNotImplemented : ReportTexts::kChorusIdUnknown);
    }
    return out.Count();
}

// --- Delay -----------------------------------------------------------------------------------------

int DelayParamMapper::Map(uint32_t id, const LumoParam* p, const DelayParameters*, uint8_t* fields, uint32_t* values)
{
    using R = DelayParameters;
    using Id = DelayParamId;
    FieldList<R> out(p, fields, values);
    // Without globals the sample rate is 0, and every delay time is stored as 0 samples.
    const float sampleRate = mGlobals != nullptr ? mGlobals->mSampleRate : 0.0f;
    switch (static_cast<Id>(id))
    {
    case Id::kDryWet: out.Take(&R::mDryWet); break;
    case Id::kTimeLeft:                                                      // ms to samples
    case Id::kTimeRight:
        // Converts milliseconds to samples: 250 ms at 48000 Hz gives 12000. The element is the
        // id's distance from kTimeLeft, so the left time goes to element 0.
        out.Set(&R::mTime, id - ParamIdNumber(Id::kTimeLeft), ValueAs<float>(p) * 0.001f * sampleRate);
        break;
    case Id::kFeedbackLeft: out.Take(&R::mFeedback, 0); break;
    case Id::kFeedbackRight: out.Take(&R::mFeedback, 1); break;
    case Id::kDamping: out.Take(&R::mDamping); break;
    case Id::kLink: out.Take(&R::mLink); break;
    case Id::kTempoSync: out.Take(&R::mTempoSync); break;
    case Id::kPingPong: out.Take(&R::mPingPong); break;
    case Id::kSyncFactorLeft:
    case Id::kSyncFactorRight:
        if (p != nullptr)
        {
            const uint32_t index = ValueAs<uint32_t>(p);
            if (!SYLO_ASSERT(index < sizeof(kDelayRateSyncTable) / sizeof(Float32)))
                return 0;
            // The element is the id's distance from kSyncFactorLeft, just as for the times.
            out.Set(&R::mSyncFactor, id - ParamIdNumber(Id::kSyncFactorLeft), kDelayRateSyncTable[index]);
        }
        else
            out.Set(&R::mSyncFactor, id - ParamIdNumber(Id::kSyncFactorLeft), 0.0f);
        break;
    default:
        Refuse(id == 8 || (id >= 13 && id <= 15) || id == 17 ? ReportTexts::kDelayIdNotImplemented
                                                             : ReportTexts::kDelayIdUnknown);
    }
    return out.Count();
}

// --- KbdFollowTransformer --------------------------------------------------------------------------

int KbdFollowTransformerParamMapper::Map(uint32_t id, const LumoParam* p, const KbdFollowTransformerParameters*, uint8_t* fields,
                                         uint32_t* values)
{
    using R = KbdFollowTransformerParameters;
    FieldList<R> out(p, fields, values);
    // The output switches follow kFirstOutputOn with one id per output, up to kOutputCount.
    const uint32_t firstOutput = ParamIdNumber(KbdFollowTransformerParamId::kFirstOutputOn);
    if (id == ParamIdNumber(KbdFollowTransformerParamId::kOn))
        out.Take(&R::mOn);
    else if (id >= firstOutput && id < firstOutput + R::kOutputCount)
        out.Take(&R::mOutputOn, id - firstOutput);
    else
        Refuse(ReportTexts::kKbdFollowIdUnknown);
    return out.Count();
}

// --- VoiceModulator --------------------------------------------------------------------------------

int VoiceModulatorParamMapper::Map(uint32_t id, const LumoParam* p, const VoiceModulatorParameters*, uint8_t* fields, uint32_t* values)
{
    using R = VoiceModulatorParameters;
    using Id = VoiceModulatorParamId;
    FieldList<R> out(p, fields, values);
    const uint32_t firstValue = ParamIdNumber(Id::kFirstValue);
    const uint32_t firstBoardOn = ParamIdNumber(Id::kFirstBoardOn);
    const uint32_t firstRowOn = ParamIdNumber(Id::kFirstRowOn);
    // Values are laid out board by board. The id's offset divided by kRowCount gives the board and
    // the remainder gives the row, so offset kRowCount + 2 is board 1, row 2.
    if (id >= firstValue && id < firstValue + R::kBoardCount * R::kRowCount)
        out.Take(&R::mValues, (id - firstValue) / R::kRowCount, (id - firstValue) % R::kRowCount);
    else if (id >= firstBoardOn && id < firstBoardOn + R::kBoardCount)
        out.Take(&R::mBoardOn, id - firstBoardOn);
    else if (id >= firstRowOn && id < firstRowOn + R::kRowCount)
        out.Take(&R::mRowOn, id - firstRowOn);
    else if (id == ParamIdNumber(Id::kPlayingMode))
        out.Take(&R::mPlayingMode);
    else if (id == ParamIdNumber(Id::kOn))
        out.Take(&R::mOn);
    else
        Refuse(ReportTexts::kVoiceModulatorIdUnknown);
    return out.Count();
}

// --- Multi: the fourteen ids of each program slot --------------------------------------------------

int MultiParamMapper::Map(uint32_t id, const LumoParam* p, const MultiParameters* r, uint8_t* fields, uint32_t* values)
{
    using R = MultiParameters;
    FieldList<R> out(p, fields, values);
    // Refuse does not return, so the subtractions below never wrap.
    if (id < kMultiFirstProgramSlotId)
        Refuse(ReportTexts::kCaseNotImplemented);
    // An offset of kMultiIdsPerProgramSlot + 3 gives slot 1 and sub-id 3.
    const uint32_t slot = (id - kMultiFirstProgramSlotId) / kMultiIdsPerProgramSlot;
    const uint32_t sub = (id - kMultiFirstProgramSlotId) % kMultiIdsPerProgramSlot;
    const uint32_t value = ValueAs<uint32_t>(p);
    // Only program slot 0 has its words in the record; the others' words lie past it (eight words
    // per slot), and the store refuses them.
    const bool inRecord = slot == 0;
    const int voiceField = FieldList<R>::FieldOf(&R::mVoiceWord);
    const int bendField = FieldList<R>::FieldOf(&R::mBendWord);
    // Only slot 0's words are read. Other slots build on 0, so their other bits come out cleared.
    const uint32_t voiceWord = (r && inRecord) ? Read(r, voiceField) : 0u;
    const uint32_t bendWord = (r && inRecord) ? Read(r, bendField) : 0u;
    auto voice = [&](uint32_t word) {
        // For slot 2 the voice word's index is voiceField + 16, past the record. The field pass
        // reports that index, but ConvertAndStore's range assertion refuses it, so nothing is
        // stored.
        if (inRecord)
            out.Set(&R::mVoiceWord, word);
        else
            out.AddWord(static_cast<int>(voiceField + 8 * slot), word);
    };
    auto bend = [&](uint32_t word) {
        if (inRecord)
            out.Set(&R::mBendWord, word);
        else
            out.AddWord(static_cast<int>(bendField + 8 * slot), word);
    };
    switch (static_cast<MultiParamId>(sub))
    {
    // Voice count (bits 17-23), override (bit 16) and play mode (bits 24-27) share the voice word.
    // Bend on (bit 24) and bend range (bits 25-31) share the bend word.
    case MultiParamId::kVoiceCount: voice(WithBits(voiceWord, 17, 7, value)); break;
    case MultiParamId::kPlayMode: voice(WithBits(voiceWord, 24, 4, value)); break;
    case MultiParamId::kVoiceCountOverride: voice(WithBits(voiceWord, 16, 1, value)); break;
    case MultiParamId::kBendOn: bend(WithBits(bendWord, 24, 1, value)); break;
    case MultiParamId::kBendRange: bend(WithBits(bendWord, 25, 7, value)); break;
    default:
        Refuse(ReportTexts::kCaseNotImplemented);
    }
    return out.Count();
}

// --- Tuning ----------------------------------------------------------------------------------------

int TuningParamMapper::Map(uint32_t id, const LumoParam* p, const TuningParameters*, uint8_t* fields, uint32_t* values)
{
    FieldList<TuningParameters> out(p, fields, values);
    const uint32_t first = ParamIdNumber(TuningParamId::kFirstValue);
    // Ids outside the value range are not refused; they give no fields.
    if (id >= first && id < first + TuningParameters::kValueCount)
        out.Take(&TuningParameters::mValues, id - first);
    return out.Count();
}

// Kinds without a case give null, and GetMapper treats a null map entry as a missing mapper.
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
