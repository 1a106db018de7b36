/*
 * Turns the product's host parameters and internal parameters into records for the kernel's
 * module, connection, option and command handlers. A constant table of rows covers knobs that
 * drive module parameters one to one. MapVstParamTo handles other knobs in code and hands
 * voice-programmer, keyboard-follow, modulation and matrix knobs to helper methods.
 * MapInternalParam changes connections when a row destination or matrix slot changes, and writes
 * keyboard-follow curves. Row destinations and matrix slots are held in atomics that the helpers
 * read back, so every re-send uses the current routing. Each mapping returns how many records it
 * sent, -1 for known unhandled ids, or throws for unknown cases.
 */
#include "src/StaticLib/Mapping/Sylo2LumoParamMapper.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/DspCommands.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParamIds.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleSlots.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/CVModulator.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Envelope.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/Lfo.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/MultiModeFilter.h"
#include "AudioFramework/LumoV2/src/Common/SynthModules/SyloOscillator.h"
#include "AudioFramework/LumoV2/src/Software/LumoParamMappers/ConnectionDescriptors.h"
#include "AudioFramework/LumoV2/src/Software/LumoParamMappers/LumoParamMappersMgr.h"
#include "SharedSources/SyloAssert.h"
#include "SharedSources/SyloReportTexts.h"
#include "WrapperLib/src/Params/ValueConversions.h"
#include "src/StaticLib/SyloParamIds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <stdexcept>

namespace Sylo
{
namespace
{
using namespace SyloParamIds;

// The one program slot of this product; top-level modules are addressed with slot number 0.
constexpr int kProgramSlotNumber = 1;

// A module's address, typed by its kind's parameter ids: a record for one module cannot carry an
// id of another kind.
template <typename Id>
struct Module
{
    // The packed module address from MakeModuleAddress; the Id parameter only types the struct and
    // adds no data.
    uint32_t mAddress;
};

// Builds a module's address from the kind that ModuleKindOfParamIds gives for the id type.
// Top-level modules get slot number 0 and the rest get kProgramSlotNumber, so kMulti and
// kGlobalKernelSettings carry 0 while every voice and program module carries 1.
template <typename Id>
constexpr Module<Id> ModuleAt(ModuleLevel level, int instance = 0)
{
    return {MakeModuleAddress(ModuleKindOfParamIds<Id>::kKind, level, instance,
                              level == ModuleLevel::kTop ? 0 : kProgramSlotNumber)};
}

// Instance numbers follow the order below, so kOsc[2] is the sub-oscillator that VCO1's fine-tune
// and coarse rows also drive.
constexpr Module<SyloOscillatorParamId> kOsc[3] = {
    ModuleAt<SyloOscillatorParamId>(ModuleLevel::kVoice, 0), // VCO1
    ModuleAt<SyloOscillatorParamId>(ModuleLevel::kVoice, 1), // VCO2
    ModuleAt<SyloOscillatorParamId>(ModuleLevel::kVoice, 2), // sub-oscillator
};
constexpr Module<EnvelopeParamId> kEnv[2] = {
    ModuleAt<EnvelopeParamId>(ModuleLevel::kVoice, 0),
    ModuleAt<EnvelopeParamId>(ModuleLevel::kVoice, 1),
};
constexpr auto kFilter = ModuleAt<MultiModeFilterParamId>(ModuleLevel::kVoice);
constexpr auto kVoiceLfo = ModuleAt<LfoParamId>(ModuleLevel::kVoice);
constexpr auto kProgramLfo = ModuleAt<LfoParamId>(ModuleLevel::kProgram);
constexpr auto kKbdFollow = ModuleAt<KbdFollowTransformerParamId>(ModuleLevel::kVoice);
constexpr auto kVoiceModulator = ModuleAt<VoiceModulatorParamId>(ModuleLevel::kVoice);
constexpr auto kChorus = ModuleAt<ChorusParamId>(ModuleLevel::kProgram);
constexpr auto kDelay = ModuleAt<DelayParamId>(ModuleLevel::kProgram);
constexpr auto kDistortion = ModuleAt<DistortionParamId>(ModuleLevel::kProgram);
constexpr auto kSynthOutput = ModuleAt<SynthOutputParamId>(ModuleLevel::kProgram);
constexpr auto kProgramHeader = ModuleAt<ProgramHeaderParamId>(ModuleLevel::kProgram);
constexpr auto kProgInputs = ModuleAt<ProgInputsParamId>(ModuleLevel::kProgram);
constexpr auto kArpeggio = ModuleAt<ArpeggioParamId>(ModuleLevel::kProgram);
// Both top-level modules take instance 0 and slot number 0, as ModuleAt gives for
// ModuleLevel::kTop.
constexpr auto kGlobalKernelSettings = ModuleAt<GlobalKernelSettingsParamId>(ModuleLevel::kTop);
constexpr auto kMulti = ModuleAt<MultiParamId>(ModuleLevel::kTop);

// The addresses the kernel's tables resolve (kind, level, instance to a module slot).
static_assert(kOsc[2].mAddress == 0x01080059u && kEnv[1].mAddress == 0x01040006u);
static_assert(kFilter.mAddress == 0x0100000Bu && kProgramLfo.mAddress == 0x01010008u);
static_assert(kGlobalKernelSettings.mAddress == 0x00020041u && kMulti.mAddress == 0x0002002Eu);

// Worked: coarse index 0 gives 45, which is semitone 9 of octave 3; index 48 gives 93, which is
// semitone 9 of octave 7, so the knob spans ±24 semitones around index 24.
constexpr int kCoarseOffset = 45; // coarse index 24 (0 semitones) is octave 5, semitone 9

// Fixed modulation routings of the panel: the source menus' modules and the inputs they reach.
constexpr uint32_t kLfo2VoiceImageSlot = kModuleSlot_CVModulator1; // carries LFO2 into the voice
// Indexed by the kOsc order: entry 0 is VCO1, 1 is VCO2 and 2 is the sub-oscillator. MapModulation
// uses this to route VCO1's source to entries 0 and 2.
constexpr uint32_t kOscSlot[3] = {kModuleSlot_Oscillator1, kModuleSlot_Oscillator2, kModuleSlot_Oscillator3};
// Scales the negative part of a VCO modulation amount when it drives pitch: envelope sources take
// 7/24 of it and both LFO sources take 1/12.
constexpr float kEnvNegativeScale = 7.0f / 24.0f;
constexpr float kLfoNegativeScale = 1.0f / 12.0f;

// Copies the float's bytes into a word so that the amounts can live in std::atomic<uint32_t>
// fields; BitsToFloat reverses it exactly.
uint32_t FloatToBits(float f)
{
    uint32_t w;
    std::memcpy(&w, &f, sizeof(w));
    return w;
}
float BitsToFloat(uint32_t w)
{
    float f;
    std::memcpy(&f, &w, sizeof(f));
    return f;
}

// Half-open test, first <= id < first + count; a count of 0 matches no id.
bool IsInRange(uint32_t id, uint32_t first, uint32_t count) { return id >= first && id < first + count; }

// --- The knobs that drive module parameters one to one ----------------------------------------------
//
// A row sends the knob's stored value (its plain value, or its index for a stepped knob) to one
// module parameter, converted where the row says so. A knob with several rows sends them in the
// order listed. Knobs whose records depend on other knobs, on row or matrix state, or that refuse
// values, are mapped in code (MapVstParamTo).
struct Row
{
    // Indexes kRowsOfKnob, so it must be below kNumVstParams for IndexRows to compile.
    ParamId mKnob;
    uint32_t mAddress;
    uint32_t mModuleParamId;
    // Chooses which member of the stored LumoParamValue SendRow reads: i32 when true, f32 when
    // false. Only the matching converter below is used.
    bool mIndex;                        // the stored index (an integer record) or the plain value
    float (*mPlainToValue)(float);      // nullptr: the plain value as it is
    int32_t (*mIndexToValue)(int32_t);  // nullptr: the index as it is
};

// Plain and Index take the module as Module<Id> and the id as Id, so a row that pairs a module
// with another kind's parameter id fails to compile.
template <typename Id>
constexpr Row Plain(ParamId knob, Module<Id> module, Id id, float (*convert)(float) = nullptr)
{
    return {knob, module.mAddress, ParamIdNumber(id), false, convert, nullptr};
}
template <typename Id>
constexpr Row Index(ParamId knob, Module<Id> module, Id id, int32_t (*convert)(int32_t) = nullptr)
{
    return {knob, module.mAddress, ParamIdNumber(id), true, nullptr, convert};
}

using OscId = SyloOscillatorParamId;
using EnvId = EnvelopeParamId;
using FilterId = MultiModeFilterParamId;
using LfoId = LfoParamId;
using ArpId = ArpeggioParamId;
using ChorusId = ChorusParamId;
using DelayId = DelayParamId;

// Rows of one knob must be listed together; a static_assert further down rejects the table
// otherwise. Row order within a knob is the send order; for example the arpeggiator's ON row goes
// before its HOLD row. Worked arpeggiator conversion: index 2 ("HOLD") sends kOn 1 and kHold 1,
// and index 1 sends kOn 1 and kHold 0.
constexpr Row kRows[] = {
    Plain(kMasterTune, kGlobalKernelSettings, GlobalKernelSettingsParamId::kMasterTune),
    Index(kTranspose, kGlobalKernelSettings, GlobalKernelSettingsParamId::kTransposition,
          [](int32_t index) { return index - 24; }),
    // Oscillators. VCO1's fine tune also tunes the sub-oscillator.
    Plain(kVco1FreqFine, kOsc[0], OscId::kFine),
    Plain(kVco1FreqFine, kOsc[2], OscId::kFine),
    Plain(kVco2FreqFine, kOsc[1], OscId::kFine),
    Plain(kVco1Pw, kOsc[0], OscId::kPulseWidth),
    Plain(kVco2Pw, kOsc[1], OscId::kPulseWidth),
    Plain(kSubOscPulseWidth, kOsc[2], OscId::kPulseWidth),
    Plain(kVco1Mix, kOsc[0], OscId::kMix),
    Plain(kVco2Mix, kOsc[1], OscId::kMix),
    Plain(kSubOscNoiseMix, kOsc[2], OscId::kMix),
    Index(kVcoHardSync, kOsc[1], OscId::kHardSync),
    // Envelopes: the decay knob sets the release too.
    Plain(kEnv1Attack, kEnv[0], EnvId::kAttack),
    Plain(kEnv1Decay, kEnv[0], EnvId::kDecay),
    Plain(kEnv1Decay, kEnv[0], EnvId::kRelease),
    Plain(kEnv1Sustain, kEnv[0], EnvId::kSustain),
    Plain(kEnv2Attack, kEnv[1], EnvId::kAttack),
    Plain(kEnv2Decay, kEnv[1], EnvId::kDecay),
    Plain(kEnv2Decay, kEnv[1], EnvId::kRelease),
    Plain(kEnv2Sustain, kEnv[1], EnvId::kSustain),
    // Filter.
    Plain(kVcfFreq, kFilter, FilterId::kCutoff),
    Plain(kVcfRes, kFilter, FilterId::kResonance),
    // LFOs.
    Plain(kLfo1Freq, kVoiceLfo, LfoId::kRate),
    Index(kLfo1Sync, kVoiceLfo, LfoId::kTempoSync),
    Index(kLfo1FreqRatio, kVoiceLfo, LfoId::kSyncRatio),
    Plain(kLfo2Freq, kProgramLfo, LfoId::kRate),
    Index(kLfo2Sync, kProgramLfo, LfoId::kTempoSync),
    Index(kLfo2FreqRatio, kProgramLfo, LfoId::kSyncRatio),
    Plain(kLfo2FadeIn, kProgramLfo, LfoId::kFadeTime, [](float ms) { return ms * 0.001f; }),
    Index(kLfo2Retrig, kProgramLfo, LfoId::kFreeRun, [](int32_t index) { return index == 0 ? 1 : 0; }),
    // Glide.
    Index(kPortamentoOnOff, kProgramHeader, ProgramHeaderParamId::kGlideOn),
    Plain(kPortamentoTime, kProgramHeader, ProgramHeaderParamId::kGlideTime),
    // Arpeggiator: "OFF", "ON", "HOLD".
    Index(kArpeggiator, kArpeggio, ArpId::kOn, [](int32_t index) { return index != 0 ? 1 : 0; }),
    Index(kArpeggiator, kArpeggio, ArpId::kHold, [](int32_t index) { return index > 1 ? 1 : 0; }),
    Index(kArpeggiatorSync, kArpeggio, ArpId::kSync),
    Plain(kArpeggiatorRate, kArpeggio, ArpId::kFreeRate, [](float rate) { return rate * 15.0f; }),
    Index(kArpeggiatorRateSync, kArpeggio, ArpId::kSyncedRate),
    Index(kArpeggiatorMode, kArpeggio, ArpId::kMode),
    Index(kArpeggiatorOctave, kArpeggio, ArpId::kOctaves),
    // Overdrive.
    Plain(kOverdriveDrive, kDistortion, DistortionParamId::kDrive),
    Plain(kOverdriveDryWet, kDistortion, DistortionParamId::kDryWet),
    Plain(kOverdriveDamping, kDistortion, DistortionParamId::kDamping),
    // Chorus.
    Plain(kChorusRate, kChorus, ChorusId::kRate),
    Plain(kChorusFeedback, kChorus, ChorusId::kFeedback),
    Plain(kChorusDelay, kChorus, ChorusId::kBaseDelay),
    Plain(kChorusDepth, kChorus, ChorusId::kDepth),
    Plain(kChorusSpread, kChorus, ChorusId::kSpread),
    Plain(kChorusDryWet, kChorus, ChorusId::kDryWet),
    Index(kChorusRateSync, kChorus, ChorusId::kSyncFactor),
    Index(kChorusShape, kChorus, ChorusId::kShape),
    Index(kChorusTempoSync, kChorus, ChorusId::kTempoSync),
    // Delay (the times are mapped in code: they depend on the sample rate).
    Plain(kDelayFeedbackLeft, kDelay, DelayId::kFeedbackLeft),
    Plain(kDelayFeedbackRight, kDelay, DelayId::kFeedbackRight),
    Plain(kDelayDamping, kDelay, DelayId::kDamping),
    Plain(kDelayDryWet, kDelay, DelayId::kDryWet),
    Index(kDelayTimeLeftSync, kDelay, DelayId::kSyncFactorLeft),
    Index(kDelayTimeRightSync, kDelay, DelayId::kSyncFactorRight),
    Index(kDelayPingPong, kDelay, DelayId::kPingPong),
    Index(kDelayLink, kDelay, DelayId::kLink),
    Index(kDelayTempoSync, kDelay, DelayId::kTempoSync),
    // Voice programmer, keyboard follow, output.
    Index(kVoiceProgrammerOnOff, kVoiceModulator, VoiceModulatorParamId::kOn),
    Index(kKbdFollowOnOff, kKbdFollow, KbdFollowTransformerParamId::kOn),
    Index(kClipOnOff, kSynthOutput, SynthOutputParamId::kClip),
    // Performance controls, centred on 0.
    Plain(kPitchBend, kProgInputs, ProgInputsParamId::kPitchBend, [](float v) { return v - 0.5f; }),
    Plain(kModWheel, kProgInputs, ProgInputsParamId::kModWheel, [](float v) { return v - 0.5f; }),
    Plain(kAftertouch, kProgInputs, ProgInputsParamId::kAftertouch, [](float v) { return v - 0.5f; }),
};
// Counts the rows at compile time. RowSpan's byte-sized fields limit the table to 255 rows, which
// RowsOfEachKnobAreTogether checks.
constexpr int kRowCount = static_cast<int>(sizeof(kRows) / sizeof(kRows[0]));

// Rows of each knob: the first and how many.
struct RowSpan
{
    uint8_t mFirst;
    uint8_t mCount;
};
using RowIndex = std::array<RowSpan, BaseProduct2LumoParamMapper::kNumVstParams>;

// One pass over the table. A knob's first row sets mFirst and every row adds 1 to mCount. Worked:
// kVco1FreqFine has rows 2 and 3, so its span is {2, 2}. Knobs with no rows keep {0, 0}, which
// MapVstParamTo reads as "mapped in code".
constexpr RowIndex IndexRows()
{
    RowIndex index{};
    for (int i = 0; i < kRowCount; ++i)
    {
        // Value-initialised spans start at count 0, so the first row found for a knob records its
        // position.
        RowSpan& span = index[kRows[i].mKnob];
        if (span.mCount == 0)
            span.mFirst = static_cast<uint8_t>(i);
        ++span.mCount;
    }
    return index;
}
// Built once at compile time; MapVstParamTo looks a knob up here in one step instead of searching
// kRows.
constexpr RowIndex kRowsOfKnob = IndexRows();

// A knob's rows must follow one another, or IndexRows would send rows of other knobs.
constexpr bool RowsOfEachKnobAreTogether()
{
    for (int i = 0; i < kRowCount; ++i)
    {
        // Each row must fall inside its own knob's span. A knob whose rows were split would give a
        // span that covers other knobs' rows, which MapVstParamTo would then send.
        const RowSpan span = kRowsOfKnob[kRows[i].mKnob];
        if (i < span.mFirst || i >= span.mFirst + span.mCount)
            return false;
    }
    // Row positions are stored in uint8_t, so 256 rows or more would wrap mFirst.
    return kRowCount < 256;
}
static_assert(RowsOfEachKnobAreTogether(), "list the rows of one knob one after another");
} // namespace

// Sends the records of one mapping on one queue and counts them.
class Sylo2LumoParamMapper::Sender
{
public:
    // One Sender per mapping call. Every record goes to the same queue, chosen by toInternalQueue,
    // and mCount starts at 0 so Count() gives only this call's records.
    Sender(LumoParamMappersMgr* manager, bool toInternalQueue) : mManager(manager), mInternal(toInternalQueue) {}

    // The value says what it holds; the module mapper converts it to the type of its field.
    template <typename Id>
    void Float(Module<Id> module, Id id, float value)
    {
        Send(LumoParam::ModuleParam(module.mAddress, ParamIdNumber(id), value));
    }
    template <typename Id>
    void Int(Module<Id> module, Id id, int32_t value)
    {
        Send(LumoParam::ModuleParamInt(module.mAddress, ParamIdNumber(id), value));
    }
    // Reads the stored value as i32 or f32 as the row says, runs the row's converter if it has
    // one, and sends one module-parameter record.
    void SendRow(const Row& row, LumoParamValue stored)
    {
        if (row.mIndex)
            Send(LumoParam::ModuleParamInt(row.mAddress, row.mModuleParamId,
                                           row.mIndexToValue ? row.mIndexToValue(stored.i32) : stored.i32));
        else
            Send(LumoParam::ModuleParam(row.mAddress, row.mModuleParamId,
                                        row.mPlainToValue ? row.mPlainToValue(stored.f32) : stored.f32));
    }

    // A program-option record: the option number is the target word and the value is the knob's
    // index.
    void Option(uint32_t option, int32_t value)
    {
        LumoParam p{};
        p.SetTargetWord(option);
        p.mValue.i32 = value;
        p.mKind = LumoParamKind::kProgramOption;
        Send(p);
    }
    // Sets the amount of one connection, named by its key, in program slot kProgramSlotNumber. It
    // does not add or remove the connection; SendConnectionEdit does that.
    void ConnectionAmount(uint32_t key, float amount)
    {
        LumoParam p{};
        p.SetTargetWord(key);
        p.mSelector = MakeConnectionSelector(kConnectionSelectorAmount, kProgramSlotNumber);
        p.mValue.f32 = amount;
        p.mKind = LumoParamKind::kConnectionParam;
        Send(p);
    }
    // A raw kernel command: the target word is all ones and the command word is the value.
    void Raw(uint32_t word)
    {
        LumoParam p{};
        p.SetTargetWord(0xFFFFFFFFu);
        p.mValue.ui32 = word;
        p.mKind = LumoParamKind::kRawCommand;
        Send(p);
    }
    // Every record goes through here, so Count() matches the number of SetParameter calls.
    void Send(const LumoParam& p)
    {
        mManager->SetParameter(p, mInternal);
        ++mCount;
    }
    int Count() const { return mCount; }
    bool Internal() const { return mInternal; }

private:
    LumoParamMappersMgr* mManager;
    bool mInternal;
    int mCount = 0;
};

// Every row starts with no destination and every matrix slot with source 0, destination 0 and
// amount 0.0f. Because of this, the first ChangeRowDestination removes nothing, and MapMatrixSlot
// sends nothing until a source is set.
Sylo2LumoParamMapper::Sylo2LumoParamMapper(LumoParamMappersMgr* manager, KernelGlobals* globals)
    : BaseProduct2LumoParamMapper(manager, globals)
{
    for (int r = 0; r < kNumRows; ++r)
    {
        mVpDestination[r].store(kNoDestination, std::memory_order_relaxed);
        mKfDestination[r].store(kNoDestination, std::memory_order_relaxed);
    }
    for (int k = 0; k < kNumMatrixSlots; ++k)
    {
        mMatrixSource[k].store(0, std::memory_order_relaxed);
        mMatrixDestination[k].store(0, std::memory_order_relaxed);
        mMatrixAmount[k].store(FloatToBits(0.0f), std::memory_order_relaxed);
    }
    // The voice-programmer and keyboard-follow row connections use the process-wide table.
    MultiTimbralConnectionDescriptors::GetInstance();
}

// Matrix amounts are kept as float bits in atomics. Relaxed loads and stores give no ordering with
// the source and destination atomics.
float Sylo2LumoParamMapper::GetMatrixAmount(int slot) const
{
    return BitsToFloat(mMatrixAmount[slot].load(std::memory_order_relaxed));
}

// --- Host-visible parameters ---------------------------------------------------------------------

int Sylo2LumoParamMapper::MapVstParamTo(ParamId id, bool toInternalQueue)
{
    // Ids past the host-visible range send nothing and return 0.
    if (id >= kNumVstParams)
        return 0;
    Sender send(mManager, toInternalQueue);
    const LumoParamValue stored = GetVstValue(id);
    const float plain = stored.f32;
    const int32_t index = stored.i32;

    // Table knobs return here. The switch below only handles knobs with no rows.
    const RowSpan rows = kRowsOfKnob[id];
    if (rows.mCount > 0)
    {
        for (int i = rows.mFirst; i < rows.mFirst + rows.mCount; ++i)
            send.SendRow(kRows[i], stored);
        return send.Count();
    }

    switch (id)
    {
    case kMasterVolume:
        // Master volume and bypass set the same output gain and each reads the other's stored
        // value. Whichever changes, the gain is DbToGain(volume) with bypass index 0, and 0
        // otherwise.
        send.Float(kSynthOutput, SynthOutputParamId::kOutputGain, GetVstIndex(kBypass) == 0 ? DbToGain(plain) : 0.0f);
        break;
    case kBypass:
        // Reverses the roles of the line above: the index is bypass and the volume is read back,
        // so both knobs always agree on the gain.
        send.Float(kSynthOutput, SynthOutputParamId::kOutputGain, index == 0 ? DbToGain(GetVstPlain(kMasterVolume)) : 0.0f);
        break;
    // Worked: coarse index 24 gives 69, which sends semitone 9 and octave 5. VCO1 then re-maps
    // kSubOscOctave, and its count is added to the two records sent here.
    case kVco1FreqCoarse:
        // The sub-oscillator follows VCO1 an octave or two below.
        send.Int(kOsc[0], OscId::kSemitone, (index + kCoarseOffset) % 12);
        send.Int(kOsc[0], OscId::kOctave, (index + kCoarseOffset) / 12);
        return send.Count() + MapVstParamTo(kSubOscOctave, toInternalQueue);
    case kVco2FreqCoarse:
        send.Int(kOsc[1], OscId::kSemitone, (index + kCoarseOffset) % 12);
        send.Int(kOsc[1], OscId::kOctave, (index + kCoarseOffset) / 12);
        break;
    case kSubOscOctave:
    {
        const int32_t coarse = GetVstIndex(kVco1FreqCoarse);
        int32_t below;
        if (index == 0)
            below = 2; // "-2"
        else if (index == 1)
            below = 1; // "-1"
        else
            throw std::out_of_range(ReportTexts::kCaseDoesNotExist);
        // Worked: coarse 24 gives octave 69 / 12 = 5. With index 0 ("-2") the sub-oscillator gets
        // octave 3 and the same semitone 9 as VCO1. The max keeps the octave at 0 or above for low
        // coarse values.
        send.Int(kOsc[2], OscId::kOctave, std::max(0, (coarse + kCoarseOffset) / 12 - below));
        send.Int(kOsc[2], OscId::kSemitone, (coarse + kCoarseOffset) % 12);
        break;
    }
    case kSubOscWaveshape:
    {
        static constexpr int32_t kWaveform[3] = {3, 1, 2}; // "SIN", "SAW", "SQR"
        if (index < 0 || index > 2)
            throw std::out_of_range(ReportTexts::kCaseDoesNotExist);
        send.Int(kOsc[2], OscId::kWaveform, kWaveform[index]);
        break;
    }
    case kLfo2Waveshape:
    {
        static constexpr int32_t kWaveform[3] = {Lfo::kSine, Lfo::kSaw, Lfo::kSquare}; // "SIN", "SAW", "SQR"
        if (index < 0 || index > 2)
            throw std::out_of_range(ReportTexts::kCaseDoesNotExist);
        send.Int(kProgramLfo, LfoId::kWaveform, kWaveform[index]);
        break;
    }
    case kVcfMode:
    {
        // Below the band-pass detent the filter is band-pass; above it the knob blends low-pass,
        // notch and high-pass.
        const bool bandPass = plain < 0.0875f;
        send.Int(kFilter, FilterId::kFilterSwitch, bandPass ? 0 : 1);
        // Worked morph: 0.175 gives 0, 0.5875 gives 0.4125 × 1.2121212 = 0.5, and 1.0 gives 1.0.
        // Values between 0.0875 and 0.175 clamp to 0, so they select mode 1 with morph 0.
        send.Float(kFilter, FilterId::kMorph, bandPass ? 0.0f : (std::max(plain, 0.175f) - 0.175f) * 1.2121212f);
        break;
    }
    case kVco1ModAmount:
    case kVco2ModAmount:
    case kVcfModAmount:
    case kVco1ModSource:
    case kVco2ModSource:
    case kVcfModSource:
        return MapModulation(id, toInternalQueue);
    case kOverdriveOnOff:
        send.Option(kProgramOption_Overdrive, index);
        break;
    case kChorusOnOff:
        send.Option(kProgramOption_Chorus, index);
        break;
    case kDelayOnOff:
        send.Option(kProgramOption_Delay, index);
        break;
    case kSustain:
        send.Option(kProgramOption_Sustain, index);
        break;
    case kDelayTimeLeft:
    case kDelayTimeRight:
    {
        // Converted to samples with the kernel's rate of now; RefreshSampleRateDependentParams
        // sends them again when the rate changes.
        const int side = id == kDelayTimeLeft ? 0 : 1;
        // Without kernel globals the rate is recorded as 0, so a later
        // RefreshSampleRateDependentParams sees a different rate and sends the time again.
        const float rate = mGlobals != nullptr ? mGlobals->mSampleRate : 0.0f;
        send.Float(kDelay, id == kDelayTimeLeft ? DelayId::kTimeLeft : DelayId::kTimeRight, plain);
        // Recorded per side, so RefreshSampleRateDependentParams re-sends only the side whose rate
        // no longer matches.
        mDelayConversionRate[side] = rate;
        break;
    }
    case kPlayingModes:
    {
        static constexpr int32_t kModes[6] = {0, 1, 2, 5, 3, 4}; // "FWD" .. "FWD RETRIG"
        if (index < 0 || index > 5)
            throw std::out_of_range(ReportTexts::kPlayingModeUnknown);
        send.Int(kVoiceModulator, VoiceModulatorParamId::kPlayingMode, kModes[index]);
        break;
    }
    case kModulationMatrixOnOff:
    {
        int count = 0;
        for (int k = 0; k < kNumMatrixSlots; ++k)
            count += MapMatrixSlot(k, index == 1 ? GetMatrixAmount(k) : 0.0f, toInternalQueue);
        return count;
    }
    case kAllSoundsOff:
    case kAllNotesOff:
        send.Raw(kDspCmd_ReleaseAllVoices);
        break;
    default:
        // The range checks run in this order. A cell id is split into board and row by
        // MapVoiceProgrammerCell from its offset past kFirstVoiceProgrammerCell.
        if (IsInRange(id, kFirstVoiceProgrammerCell, kNumBoards * kNumVoiceProgrammerParams))
            return MapVoiceProgrammerCell(id - kFirstVoiceProgrammerCell, plain, toInternalQueue);
        if (IsInRange(id, kFirstBoardOnOff, kNumBoards))
        {
            send.Int(kVoiceModulator, VoiceModulatorBoardOnId(id - kFirstBoardOnOff), index);
            break;
        }
        if (IsInRange(id, kFirstVoiceProgrammerParamOnOff, kNumRows))
            return MapRowSwitch(static_cast<int>(id - kFirstVoiceProgrammerParamOnOff), index, false, toInternalQueue);
        if (IsInRange(id, kFirstKbdFollowParamOnOff, kNumRows))
            return MapRowSwitch(static_cast<int>(id - kFirstKbdFollowParamOnOff), index, true, toInternalQueue);
        if (IsInRange(id, kFirstModulationAmount, kNumMatrixSlots))
        {
            const int slot = static_cast<int>(id - kFirstModulationAmount);
            int count = 0;
            // While the matrix is off, an amount change is stored but not sent. The
            // kModulationMatrixOnOff case sends it later.
            if (GetVstIndex(kModulationMatrixOnOff) == 1)
                count = MapMatrixSlot(slot, plain, toInternalQueue);
            // Stored after the send, but MapMatrixSlot takes the amount as an argument, so the
            // order does not change the value sent.
            mMatrixAmount[slot].store(FloatToBits(plain), std::memory_order_relaxed);
            return count;
        }
        // The MIDI-controller forwarding parameters drive nothing here.
        break;
    }
    return send.Count();
}

int Sylo2LumoParamMapper::MapVoiceProgrammerCell(uint32_t cell, float plain, bool toInternalQueue)
{
    // Every record goes to the kVoiceModulator module: first the extra rows of the row's
    // destination, then the row itself, all with the same value.
    Sender send(mManager, toInternalQueue);
    // Worked: with six parameters per board, cell 13 is board 2, row 1.
    const uint32_t board = cell / kNumVoiceProgrammerParams;
    const int row = static_cast<int>(cell % kNumVoiceProgrammerParams);
    const float min = GetInternalValue(InternalParamIds::kVoiceProgrammerParamMin + row).f32;
    const float max = GetInternalValue(InternalParamIds::kVoiceProgrammerParamMax + row).f32;
    // Maps plain -1..1 onto min..max and then halves it. Worked: min -1, max 1 and plain 0 give
    // 0.5 × (-1 + 2 × 0.5) = 0; plain 1 gives 0.5. So d always spans half the row's min..max
    // range.
    const float d = 0.5f * (min + (max - min) * (plain + 1.0f) * 0.5f);
    // A destination that drives two or three module inputs has its second connections on extra
    // rows of the board, which take the same value.
    MultiTimbralConnectionDescriptors::Extra extras[2];
    // ExtrasOf fills at most two extras, the size of the array, and returns how many; a
    // destination with none returns 0 and only the row's own value is sent.
    const int n = MultiTimbralConnectionDescriptors::ExtrasOf(GetVoiceProgrammerDestination(row), extras);
    for (int i = 0; i < n; ++i)
        send.Float(kVoiceModulator, VoiceModulatorValueId(board, static_cast<uint32_t>(extras[i].mOutput)), d);
    send.Float(kVoiceModulator, VoiceModulatorValueId(board, static_cast<uint32_t>(row)), d);
    return send.Count();
}

int Sylo2LumoParamMapper::MapRowSwitch(int row, int32_t index, bool kbdFollow, bool toInternalQueue)
{
    // The extras come from the row's current destination, so the caller must store a new
    // destination before calling. ChangeRowDestination stores it before re-mapping the switch.
    Sender send(mManager, toInternalQueue);
    MultiTimbralConnectionDescriptors::Extra extras[2];
    const int destination = kbdFollow ? GetKbdFollowDestination(row) : GetVoiceProgrammerDestination(row);
    const int n = MultiTimbralConnectionDescriptors::ExtrasOf(destination, extras);
    // The row's own switch first, then those of its extra rows.
    if (kbdFollow)
    {
        send.Int(kKbdFollow, KbdFollowOutputOnId(static_cast<uint32_t>(row)), index);
        for (int i = 0; i < n; ++i)
            send.Int(kKbdFollow, KbdFollowOutputOnId(static_cast<uint32_t>(extras[i].mOutput)), index);
    }
    else
    {
        send.Int(kVoiceModulator, VoiceModulatorRowOnId(static_cast<uint32_t>(row)), index);
        for (int i = 0; i < n; ++i)
            send.Int(kVoiceModulator, VoiceModulatorRowOnId(static_cast<uint32_t>(extras[i].mOutput)), index);
    }
    return send.Count();
}

int Sylo2LumoParamMapper::MapModulation(ParamId id, bool toInternalQueue)
{
    // Any of the six modulation knobs re-sends the whole amount and source pair of its target. Ids
    // that are neither VCO1's nor VCO2's are taken as the filter's.
    Sender send(mManager, toInternalQueue);
    const bool vco1 = id == kVco1ModAmount || id == kVco1ModSource;
    const bool vco2 = id == kVco2ModAmount || id == kVco2ModSource;
    // The filter's pair is the fallback, so ids outside the six modulation knobs would be mapped
    // as the filter's.
    const ParamId sourceId = vco1 ? kVco1ModSource : vco2 ? kVco2ModSource : kVcfModSource;
    const ParamId amountId = vco1 ? kVco1ModAmount : vco2 ? kVco2ModAmount : kVcfModAmount;
    const int32_t chosen = GetVstIndex(sourceId);
    if (chosen < 0 || chosen > 2)
        throw std::out_of_range(ReportTexts::kCaseDoesNotExist);
    const float a = GetVstPlain(amountId);
    // Splits the signed amount into its two halves. Worked: a = -0.6 gives positive 0 and negative
    // 0.6; a = 0.4 gives positive 0.4 and negative 0.
    const float positive = std::max(a, 0.0f);
    const float negative = std::max(-a, 0.0f);

    // The source menus: "ENV1" (VCO1) or "ENV2" (VCO2, filter), "LFO1", "LFO2".
    const uint32_t sourceSlots[3] = {vco1 ? uint32_t{kModuleSlot_Envelope1} : uint32_t{kModuleSlot_Envelope2},
                                     kModuleSlot_VoiceLfo, kLfo2VoiceImageSlot};
    // Every source slot sends from output 0, which lets one port constant serve all three menu
    // entries.
    static_assert(Envelope::kOutputControl == 0 && Lfo::kOutputControl == 0 && CVModulator::kOutputControl == 0,
                  "every source menu entry sends from output 0");
    constexpr uint32_t kSourcePort = Envelope::kOutputControl;
    // Indexed like sourceSlots: the envelope entry takes kEnvNegativeScale and both LFO entries
    // take kLfoNegativeScale.
    const float negativeScale[3] = {kEnvNegativeScale, kLfoNegativeScale, kLfoNegativeScale};
    // The amount knob sends the chosen source's connections, the source menu all of them (the
    // others with 0); the filter always sends all three.
    const bool allSources = id == kVco1ModSource || id == kVco2ModSource || !(vco1 || vco2);

    // The unchosen sources are sent with 0 so that a source-menu change clears the connections of
    // the previous choice. Worked counts: a VCO1 source change sends 3 sources × 2 oscillators × 2
    // inputs = 12 records, a VCO1 amount change sends 4, and a filter change sends 3.
    for (int s = 0; s < 3; ++s)
    {
        if (!allSources && s != chosen)
            continue;
        const bool on = s == chosen;
        const uint32_t source = sourceSlots[s];
        if (vco1 || vco2)
        {
            // Negative amounts drive pitch and positive ones drive pulse width, so at most one of
            // the two is non-zero. Worked: ENV with a = -0.6 gives pitch 0.6 × 7/24 = 0.175.
            const float pitch = on ? negativeScale[s] * negative : 0.0f;
            const float width = on ? positive : 0.0f;
            // VCO1's modulation also reaches the sub-oscillator (kOscSlot[2]); VCO2's reaches only
            // its own oscillator.
            const int oscillators = vco1 ? 2 : 1;
            for (int o = 0; o < oscillators; ++o)
            {
                const uint32_t destination = vco1 ? kOscSlot[o == 0 ? 0 : 2] : kOscSlot[1];
                send.ConnectionAmount(MakeConnectionKey(source, kSourcePort, destination, SyloOscillator::kInputPitch, 0), pitch);
                send.ConnectionAmount(MakeConnectionKey(source, kSourcePort, destination, SyloOscillator::kInputPulseWidth, 0),
                                      width);
            }
        }
        else
        {
            // The filter takes the signed amount unsplit and unscaled, on the cutoff input.
            send.ConnectionAmount(
                MakeConnectionKey(source, kSourcePort, kModuleSlot_MultiModeFilter, MultiModeFilter::kInputCutoff, 0),
                on ? a : 0.0f);
        }
    }
    return send.Count();
}

int Sylo2LumoParamMapper::MapMatrixSlot(int slot, float amount, bool toInternalQueue)
{
    // Source 0 means an empty slot: nothing is sent and 0 is returned, whatever the destination.
    const int source = GetMatrixSource(slot);
    if (source == 0)
        return 0;
    ConnectionDescriptor descriptors[MatrixConnectionsInfos::kMaxSlotConnections];
    // The slot number goes into the expansion, and slot + 1 goes into each connection key, which
    // keeps the connections of different slots apart.
    const int n = MatrixConnectionsInfos::ExpandMatrixSlot(source, GetMatrixDestination(slot), slot, descriptors);
    Sender send(mManager, toInternalQueue);
    for (int i = 0; i < n; ++i)
    {
        const ConnectionDescriptor& d = descriptors[i];
        // Every connection of the slot gets the same amount; this changes amounts only and never
        // adds or removes connections.
        send.ConnectionAmount(MakeConnectionKey(d.SourceSlot(), d.SourcePort(), d.mDestinationSlot, d.mDestinationInput,
                                                static_cast<uint32_t>(slot + 1)),
                              amount);
    }
    return send.Count();
}

// Sends only the delay sides whose recorded conversion rate differs from the kernel's current
// rate. The records go on the external queue, and the return is how many records were sent.
int Sylo2LumoParamMapper::RefreshSampleRateDependentParams()
{
    if (mGlobals == nullptr)
        return 0;
    int count = 0;
    if (mDelayConversionRate[0] != mGlobals->mSampleRate)
        count += MapVstParamTo(kDelayTimeLeft, false);
    if (mDelayConversionRate[1] != mGlobals->mSampleRate)
        count += MapVstParamTo(kDelayTimeRight, false);
    return count;
}

// --- Internal parameters -------------------------------------------------------------------------

void Sylo2LumoParamMapper::SendConnectionEdit(const ConnectionDescriptor& descriptor, uint8_t action, bool toInternalQueue)
{
    // The target is first filled with all ones and then given the descriptor's address. The record
    // holds that address rather than a copy, so the descriptor must be valid when SetParameter
    // reads the record.
    LumoParam p{};
    p.mTarget.mAll = ~0ull;
    p.mTarget.mConnection = &descriptor;
    p.mAction = action;
    p.mProgramSlotNumber = static_cast<uint8_t>(kProgramSlotNumber);
    p.mKind = LumoParamKind::kConnectionEdit;
    mManager->SetParameter(p, toInternalQueue);
}

int Sylo2LumoParamMapper::ChangeRowDestination(int row, int newDestination, bool kbdFollow)
{
    // Only keyboard-follow rows are checked against their row count. A failed check returns 0 and
    // sends nothing.
    if (kbdFollow && !SYLO_ASSERT(row < static_cast<int>(InternalParamIds::kAdvKbdFollow_ModulableParamsNb)))
        return 0;
    std::atomic<int32_t>& stored = kbdFollow ? mKfDestination[row] : mVpDestination[row];
    const int old = stored.load(std::memory_order_relaxed);
    // Re-assigning the same destination sends nothing and returns 0, so the row switch is not
    // re-sent either.
    if (newDestination == old)
        return 0;

    const MultiTimbralConnectionDescriptors& table = MultiTimbralConnectionDescriptors::GetInstance();
    const char* newError = kbdFollow ? ReportTexts::kKbdFollowConnectionUnknown : ReportTexts::kConnectionUnknown;
    const char* oldError = kbdFollow ? ReportTexts::kKbdFollowStoredConnectionUnknown : ReportTexts::kConnectionUnknown;
    // The new destination is checked before anything is removed, so that a refused change leaves
    // the row connected as it was.
    const ConnectionDescriptor added = table.GetMain(newDestination, row, kbdFollow, newError);

    int count = 0;
    MultiTimbralConnectionDescriptors::Extra extras[2];
    // kNoDestination, as set by the constructor, means the row has no connections yet, so only the
    // new ones are added.
    if (old != kNoDestination)
    {
        const ConnectionDescriptor removed = table.GetMain(old, row, kbdFollow, oldError);
        SendConnectionEdit(removed, kConnectionEditRemove, true);
        ++count;
        const int n = MultiTimbralConnectionDescriptors::ExtrasOf(old, extras);
        for (int i = 0; i < n; ++i)
        {
            SendConnectionEdit(table.GetDescriptor(extras[i].mIndex, extras[i].mOutput, kbdFollow), kConnectionEditRemove, true);
            ++count;
        }
    }
    // The old connections are all removed before the new ones are added, each with its extra rows,
    // on the internal queue.
    SendConnectionEdit(added, kConnectionEditAdd, true);
    ++count;
    const int n = MultiTimbralConnectionDescriptors::ExtrasOf(newDestination, extras);
    for (int i = 0; i < n; ++i)
    {
        SendConnectionEdit(table.GetDescriptor(extras[i].mIndex, extras[i].mOutput, kbdFollow), kConnectionEditAdd, true);
        ++count;
    }
    // Stored before the row switch is re-mapped, because MapRowSwitch reads the destination to
    // find which extra rows to switch.
    stored.store(newDestination, std::memory_order_relaxed);
    const ParamId rowSwitch = kbdFollow ? kFirstKbdFollowParamOnOff : kFirstVoiceProgrammerParamOnOff;
    // Re-sending the row's on/off applies it to the connections just added. The total counts the
    // edits plus the switch records.
    return count + MapVstParamTo(rowSwitch + static_cast<uint32_t>(row), true);
}

int Sylo2LumoParamMapper::MapKbdFollowCurve(int row)
{
    int32_t size = 0;
    const uint8_t* bytes = GetInternalBlock(InternalParamIds::kKbdFollowValues + static_cast<uint32_t>(row), size);
    const int32_t inDataSize = size;
    // The block must hold 128 four-byte floats (512 bytes); any other size, or a missing block,
    // writes nothing and returns 0.
    if (!SYLO_ASSERT(inDataSize == 128*sizeof(Float32)) || bytes == nullptr)
        return 0;
    auto& mapper = static_cast<LumoParamMapperBase&>(mManager->GetMapper(static_cast<uint32_t>(ModuleKind::kKbdFollowTransformer)));
    auto* record = static_cast<KbdFollowTransformerParameters*>(mapper.FindModuleParams(kKbdFollow.mAddress));
    if (record == nullptr)
        return 0;

    // The same scaling as MapVoiceProgrammerCell, but with v taken as 0..1. Worked: min 0, max 2
    // and v 0.5 give 0.5 × (0 + 2 × 0.5) = 0.5.
    const float min = GetInternalValue(InternalParamIds::kKbdFollowParamMin + static_cast<uint32_t>(row)).f32;
    const float max = GetInternalValue(InternalParamIds::kKbdFollowParamMax + static_cast<uint32_t>(row)).f32;
    float curve[KbdFollowTransformerParameters::kCurveLength];
    for (int i = 0; i < KbdFollowTransformerParameters::kCurveLength; ++i)
    {
        float v;
        std::memcpy(&v, bytes + 4 * i, sizeof(v));
        curve[i] = 0.5f * (min + (max - min) * v);
    }

    // The row's curve, then the same curve on the extra rows of its destination.
    int curves[3] = {row, -1, -1};
    // Up to two extra rows of the row's destination get the same curve, for three curves at most.
    MultiTimbralConnectionDescriptors::Extra extras[2];
    const int extraCount = MultiTimbralConnectionDescriptors::ExtrasOf(GetKbdFollowDestination(row), extras);
    for (int i = 0; i < extraCount; ++i)
        curves[1 + i] = extras[i].mOutput;
    const int curveCount = 1 + extraCount;
    for (int c = 0; c < curveCount; ++c)
    {
        const int firstWord = static_cast<int>(SYLO_RECORD_WORD(KbdFollowTransformerParameters, mCurves))
                            + curves[c] * KbdFollowTransformerParameters::kCurveLength;
        for (int i = 0; i < KbdFollowTransformerParameters::kCurveLength; ++i)
            StoreRecordWord(record, firstWord + i, FloatToBits(curve[i]));
        // The whole record is sent after each curve is written, so each send carries the curves
        // written so far. The return value is the number of curves, not the number of records.
        mManager->SendModuleRecord(kProgramSlotNumber, kModuleSlot_KbdFollowTransformer, record, sizeof(*record), true);
    }
    return curveCount;
}

int Sylo2LumoParamMapper::MatrixSlotEdit(int slot, int newSource, int newDestination)
{
    // Read before the atomics are overwritten below, so the old connections can be expanded and
    // removed.
    const int oldSource = GetMatrixSource(slot);
    const int oldDestination = GetMatrixDestination(slot);
    int count = 0;
    ConnectionDescriptor descriptors[MatrixConnectionsInfos::kMaxSlotConnections];
    // Unlike MapMatrixSlot, edits here need both source and destination to be non-zero. Setting
    // only one of them stores it without adding connections.
    if (oldSource != 0 && oldDestination != 0)
    {
        const int n = MatrixConnectionsInfos::ExpandMatrixSlot(oldSource, oldDestination, slot, descriptors);
        for (int i = 0; i < n; ++i, ++count)
            SendConnectionEdit(descriptors[i], kConnectionEditRemove, true);
    }
    if (newSource != 0 && newDestination != 0)
    {
        // New connections start at the stored amount only while the matrix is on; otherwise they
        // start at 0, matching what MapMatrixSlot sends.
        const float amount = GetVstIndex(kModulationMatrixOnOff) == 1 ? GetMatrixAmount(slot) : 0.0f;
        const int n = MatrixConnectionsInfos::ExpandMatrixSlot(newSource, newDestination, slot, descriptors);
        for (int i = 0; i < n; ++i, ++count)
        {
            // The amount is converted to kConnectionAmountUnit steps and truncated toward zero
            // into an int16_t.
            descriptors[i].mAmountA = static_cast<int16_t>(static_cast<int32_t>(amount * static_cast<float>(kConnectionAmountUnit)));
            SendConnectionEdit(descriptors[i], kConnectionEditAdd, true);
        }
    }
    // The new pair is stored only after the edits, so each later GetMatrixSource and
    // GetMatrixDestination reflects the connections just made.
    mMatrixSource[slot].store(newSource, std::memory_order_relaxed);
    mMatrixDestination[slot].store(newDestination, std::memory_order_relaxed);
    return count;
}

int Sylo2LumoParamMapper::MapInternalParam(ParamId id, int32_t byteSize, const void* bytes)
{
    using namespace InternalParamIds;
    LumoParamValue value{};
    // Only a four-byte payload is read; any other size or a null pointer leaves the value at zero,
    // so a block payload reads as destination 0 or value 0.
    if (byteSize == 4 && bytes != nullptr)
        std::memcpy(&value, bytes, sizeof(value));

    if (IsInRange(id, kVoiceProgrammerAssignParam, kNumRows))
        return ChangeRowDestination(static_cast<int>(id - kVoiceProgrammerAssignParam), value.i32, false);
    if (IsInRange(id, kVoiceProgrammerParamMin, kNumRows) || IsInRange(id, kVoiceProgrammerParamMax, kNumRows))
    {
        // Both the min and the max id of a row give the same row through the offset modulo
        // kNumRows. Each board's cell for that row is then re-mapped with the new range.
        const uint32_t row = (id - kVoiceProgrammerParamMin) % kNumRows;
        int count = 0;
        for (uint32_t b = 0; b < SyloParamIds::kNumBoards; ++b)
            count += MapVstParamTo(kFirstVoiceProgrammerCell + 6 * b + row, true);
        return count;
    }
    if (IsInRange(id, kKbdFollowAssignParam, kNumRows))
        return ChangeRowDestination(static_cast<int>(id - kKbdFollowAssignParam), value.i32, true);
    if (IsInRange(id, kKbdFollowParamMin, kNumRows) || IsInRange(id, kKbdFollowParamMax, kNumRows))
        return MapKbdFollowCurve(static_cast<int>((id - kKbdFollowParamMin) % kNumRows));
    if (IsInRange(id, kKbdFollowValues, kNumRows))
    {
        const int32_t inDataSize = byteSize;
        if (!SYLO_ASSERT(inDataSize == 128*sizeof(Float32)))
            return 0;
        return MapKbdFollowCurve(static_cast<int>(id - kKbdFollowValues));
    }
    if (IsInRange(id, kMatrixSource, kNumMatrixSlots))
    {
        const int slot = static_cast<int>(id - kMatrixSource);
        return MatrixSlotEdit(slot, value.i32, GetMatrixDestination(slot));
    }
    if (IsInRange(id, kMatrixDestination, kNumMatrixSlots))
    {
        const int slot = static_cast<int>(id - kMatrixDestination);
        return MatrixSlotEdit(slot, GetMatrixSource(slot), value.i32);
    }
    if (id == kMonoPoly)
    {
        Sender send(mManager, true);
        // Value 0 sends play mode 4 and any other value sends 0, always to multi part 0.
        send.Int(kMulti, MultiParamIdOf(0, MultiParamId::kPlayMode), value.i32 == 0 ? 4 : 0);
        return send.Count();
    }
    if (id == kPolyphonyLimit)
    {
        // The voices follow the value names the user sees ("2" .. "32").
        constexpr int32_t kCount = static_cast<int32_t>(sizeof(kPolyphonyVoices) / sizeof(kPolyphonyVoices[0]));
        // Out-of-range indices clamp to the table's ends. Worked: -3 picks the first entry and 99
        // picks the last.
        const int32_t index = std::min(std::max(value.i32, 0), kCount - 1);
        Sender send(mManager, true);
        send.Int(kMulti, MultiParamIdOf(0, MultiParamId::kVoiceCount), kPolyphonyVoices[index]);
        return send.Count();
    }
    if (IsInRange(id, kFirstNoteStatus, 128))
    {
        const uint32_t note = id - kFirstNoteStatus;
        // Standard MIDI status bytes: 0x90 (note on) for a non-zero value and 0x80 (note off) for
        // zero.
        const uint32_t status = value.f32 != 0.0f ? 0x90u : 0x80u;
        // Worked: 0.5 × 127 = 63.5, which rounds to velocity 64. Results outside 0..127 are
        // clamped.
        const float scaled = std::round(value.f32 * 127.0f);
        const uint32_t velocity = scaled <= 0.0f ? 0u : scaled >= 127.0f ? 127u : static_cast<uint32_t>(scaled);
        Sender send(mManager, true);
        // Packs the command, status, note and velocity into one word, one byte each from low to
        // high.
        send.Raw(kDspCmd_MidiWord | (status << 8) | (note << 16) | (velocity << 24));
        return send.Count();
    }
    if (id == kDummy)
        return 0;
    // Known ids that this mapper does not drive return -1; any other id throws std::out_of_range.
    if (IsInRange(id, kFirstInternalParamId, 0x93) || IsInRange(id, kFirstBoardTriggered, 9))
        return -1;
    throw std::out_of_range(ReportTexts::kInternalIdNotHandled);
}
} // namespace Sylo
