#include "src/StaticLib/Mapping/Sylo2LumoParamMapper.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/DspCommands.h"
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleSlots.h"
#include "AudioFramework/LumoV2/src/Software/LumoParamMappers/ConnectionDescriptors.h"
#include "AudioFramework/LumoV2/src/Software/LumoParamMappers/LumoParamMappersMgr.h"
#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Params/ValueConversions.h"
#include "src/StaticLib/SyloParamIds.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <stdexcept>

namespace Sylo
{
namespace
{
using namespace SyloParamIds;

// Module addresses (kind, level, instance, program slot number).
constexpr uint32_t kOsc[3] = {0x01000059, 0x01040059, 0x01080059};
constexpr uint32_t kEnv[2] = {0x01000006, 0x01040006};
constexpr uint32_t kFilter = 0x0100000B;
constexpr uint32_t kVoiceLfo = 0x01000008;
constexpr uint32_t kProgramLfo = 0x01010008;
constexpr uint32_t kKbdFollow = 0x01000026;
constexpr uint32_t kVoiceModulator = 0x01000027;
constexpr uint32_t kChorus = 0x01010019;
constexpr uint32_t kDelay = 0x0101001D;
constexpr uint32_t kDistortion = 0x01010021;
constexpr uint32_t kSynthOutput = 0x01010025;
constexpr uint32_t kProgramHeader = 0x0101002D;
constexpr uint32_t kProgInputs = 0x0101002F;
constexpr uint32_t kArpeggio = 0x0101003E;
constexpr uint32_t kGlobalKernelSettings = 0x00020041;
constexpr uint32_t kMulti = 0x0002002E;

// Oscillator module parameter ids.
constexpr uint32_t kOscPulseWidth = 3, kOscFine = 4, kOscSemitone = 5, kOscOctave = 6, kOscMix = 7, kOscWaveform = 8,
                   kOscHardSync = 9;

constexpr uint32_t kProgramSlotNumber = 1;
constexpr int kCoarseOffset = 45; // coarse index 24 (0 semitones) is octave 5, semitone 9

// Module slots of the modulation routings.
constexpr uint32_t kSlotEnv1 = 1, kSlotEnv2 = 2, kSlotVoiceLfo = 4, kSlotLfo2Image = 10, kSlotFilter = 6;
constexpr uint32_t kSlotOsc[3] = {12, 13, 14};
constexpr uint32_t kInputPitch = 0, kInputPulseWidth = 2, kInputCutoff = 1;
constexpr float kEnvNegativeScale = 7.0f / 24.0f;
constexpr float kLfoNegativeScale = 1.0f / 12.0f;

const char kCaseDoesNotExist[] = "Case does not exist";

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

bool IsInRange(uint32_t id, uint32_t first, uint32_t count) { return id >= first && id < first + count; }
} // namespace

// Sends the records of one mapping on one queue and counts them.
class Sylo2LumoParamMapper::Sender
{
public:
    Sender(LumoParamMappersMgr* manager, bool toInternalQueue) : mManager(manager), mInternal(toInternalQueue) {}

    // The value says what it holds; the module mapper converts it to the type of its field.
    void Float(uint32_t address, uint32_t moduleParamId, float value)
    {
        Send(LumoParam::ModuleParam(address, moduleParamId, value));
    }
    void Int(uint32_t address, uint32_t moduleParamId, int32_t value)
    {
        Send(LumoParam::ModuleParamInt(address, moduleParamId, value));
    }

    void Option(uint32_t option, int32_t value)
    {
        LumoParam p{};
        p.SetTargetWord(option);
        p.mValue.i32 = value;
        p.mKind = LumoParamKind::kProgramOption;
        Send(p);
    }
    void ConnectionAmount(uint32_t key, float amount)
    {
        LumoParam p{};
        p.SetTargetWord(key);
        p.mSelector = MakeConnectionSelector(kConnectionSelectorAmount, kProgramSlotNumber);
        p.mValue.f32 = amount;
        p.mKind = LumoParamKind::kConnectionParam;
        Send(p);
    }
    void Raw(uint32_t word)
    {
        LumoParam p{};
        p.SetTargetWord(0xFFFFFFFFu);
        p.mValue.ui32 = word;
        p.mKind = LumoParamKind::kRawCommand;
        Send(p);
    }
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

float Sylo2LumoParamMapper::GetMatrixAmount(int slot) const
{
    return BitsToFloat(mMatrixAmount[slot].load(std::memory_order_relaxed));
}

// --- Host-visible parameters ---------------------------------------------------------------------

int Sylo2LumoParamMapper::MapVstParamTo(ParamId id, bool toInternalQueue)
{
    if (id >= kNumVstParams)
        return 0;
    Sender send(mManager, toInternalQueue);
    const LumoParamValue stored = GetVstValue(id);
    const float plain = stored.f32;
    const int32_t index = stored.i32;

    switch (id)
    {
    case kMasterVolume:
        send.Float(kSynthOutput, 3, GetVstIndex(kBypass) == 0 ? DbToGain(plain) : 0.0f);
        break;
    case kBypass:
        send.Float(kSynthOutput, 3, index == 0 ? DbToGain(GetVstPlain(kMasterVolume)) : 0.0f);
        break;
    case kMasterTune:
        send.Float(kGlobalKernelSettings, 6, plain);
        break;
    case kVco1FreqFine:
        send.Float(kOsc[0], kOscFine, plain);
        send.Float(kOsc[2], kOscFine, plain);
        break;
    case kVco1FreqCoarse:
        send.Int(kOsc[0], kOscSemitone, (index + kCoarseOffset) % 12);
        send.Int(kOsc[0], kOscOctave, (index + kCoarseOffset) / 12);
        return send.Count() + MapVstParamTo(kSubOscOctave, toInternalQueue);
    case kVco1Pw:
        send.Float(kOsc[0], kOscPulseWidth, plain);
        break;
    case kVco2Pw:
        send.Float(kOsc[1], kOscPulseWidth, plain);
        break;
    case kSubOscPulseWidth:
        send.Float(kOsc[2], kOscPulseWidth, plain);
        break;
    case kVco2FreqFine:
        send.Float(kOsc[1], kOscFine, plain);
        break;
    case kVco2FreqCoarse:
        send.Int(kOsc[1], kOscSemitone, (index + kCoarseOffset) % 12);
        send.Int(kOsc[1], kOscOctave, (index + kCoarseOffset) / 12);
        break;
    case kVcoHardSync:
        send.Int(kOsc[1], kOscHardSync, index);
        break;
    case kEnv1Attack:
    case kEnv2Attack:
        send.Float(kEnv[id == kEnv1Attack ? 0 : 1], 8, plain);
        break;
    case kEnv1Decay:
    case kEnv2Decay:
        send.Float(kEnv[id == kEnv1Decay ? 0 : 1], 9, plain);
        send.Float(kEnv[id == kEnv1Decay ? 0 : 1], 10, plain);
        break;
    case kEnv1Sustain:
    case kEnv2Sustain:
        send.Float(kEnv[id == kEnv1Sustain ? 0 : 1], 11, plain);
        break;
    case kVcfFreq:
        send.Float(kFilter, 5, plain);
        break;
    case kVcfMode:
    {
        const bool bandPass = plain < 0.0875f;
        send.Int(kFilter, 3, bandPass ? 0 : 1);
        send.Float(kFilter, 4, bandPass ? 0.0f : (std::max(plain, 0.175f) - 0.175f) * 1.2121212f);
        break;
    }
    case kVcfRes:
        send.Float(kFilter, 6, plain);
        break;
    case kVco1Mix:
    case kVco2Mix:
    case kSubOscNoiseMix:
        send.Float(kOsc[id - kVco1Mix], kOscMix, plain);
        break;
    case kLfo1Freq:
    case kLfo2Freq:
        send.Float(id == kLfo1Freq ? kVoiceLfo : kProgramLfo, 8, plain);
        break;
    case kLfo1Sync:
    case kLfo2Sync:
        send.Int(id == kLfo1Sync ? kVoiceLfo : kProgramLfo, 11, index);
        break;
    case kLfo1FreqRatio:
    case kLfo2FreqRatio:
        send.Int(id == kLfo1FreqRatio ? kVoiceLfo : kProgramLfo, 12, index);
        break;
    case kVco1ModAmount:
    case kVco2ModAmount:
    case kVcfModAmount:
    case kVco1ModSource:
    case kVco2ModSource:
    case kVcfModSource:
        return MapModulation(id, toInternalQueue);
    case kSubOscWaveshape:
    {
        static constexpr int32_t kWaveform[3] = {3, 1, 2}; // "SIN", "SAW", "SQR"
        if (index < 0 || index > 2)
            throw std::out_of_range(kCaseDoesNotExist);
        send.Int(kOsc[2], kOscWaveform, kWaveform[index]);
        break;
    }
    case kSubOscOctave:
    {
        const int32_t coarse = GetVstIndex(kVco1FreqCoarse);
        int32_t below;
        if (index == 0)
            below = 2; // "-2"
        else if (index == 1)
            below = 1; // "-1"
        else
            throw std::out_of_range(kCaseDoesNotExist);
        send.Int(kOsc[2], kOscOctave, std::max(0, (coarse + kCoarseOffset) / 12 - below));
        send.Int(kOsc[2], kOscSemitone, (coarse + kCoarseOffset) % 12);
        break;
    }
    case kLfo2Waveshape:
    {
        static constexpr int32_t kWaveform[3] = {2, 0, 1}; // "SIN", "SAW", "SQR"
        if (index < 0 || index > 2)
            throw std::out_of_range(kCaseDoesNotExist);
        send.Int(kProgramLfo, 9, kWaveform[index]);
        break;
    }
    case kTranspose:
        send.Int(kGlobalKernelSettings, 5, index - 24);
        break;
    case kPortamentoOnOff:
        send.Int(kProgramHeader, 11, index);
        break;
    case kPortamentoTime:
        send.Float(kProgramHeader, 12, plain);
        break;
    case kArpeggiator:
        send.Int(kArpeggio, 7, index != 0 ? 1 : 0);
        send.Int(kArpeggio, 8, index > 1 ? 1 : 0);
        break;
    case kArpeggiatorSync:
        send.Int(kArpeggio, 13, index);
        break;
    case kArpeggiatorRate:
        send.Float(kArpeggio, 14, plain * 15.0f);
        break;
    case kArpeggiatorRateSync:
        send.Int(kArpeggio, 12, index);
        break;
    case kArpeggiatorMode:
        send.Int(kArpeggio, 9, index);
        break;
    case kArpeggiatorOctave:
        send.Int(kArpeggio, 10, index);
        break;
    case kOverdriveDrive:
        send.Float(kDistortion, 6, plain);
        break;
    case kOverdriveDryWet:
        send.Float(kDistortion, 3, plain);
        break;
    case kOverdriveDamping:
        send.Float(kDistortion, 5, plain);
        break;
    case kOverdriveOnOff:
        send.Option(kProgramOption_Overdrive, index);
        break;
    case kChorusOnOff:
        send.Option(kProgramOption_Chorus, index);
        break;
    case kDelayOnOff:
        send.Option(kProgramOption_Delay, index);
        break;
    case kChorusRate: send.Float(kChorus, 9, plain); break;
    case kChorusFeedback: send.Float(kChorus, 14, plain); break;
    case kChorusDelay: send.Float(kChorus, 13, plain); break;
    case kChorusDepth: send.Float(kChorus, 10, plain); break;
    case kChorusSpread: send.Float(kChorus, 12, plain); break;
    case kChorusDryWet: send.Float(kChorus, 7, plain); break;
    case kChorusRateSync: send.Int(kChorus, 16, index); break;
    case kChorusShape: send.Int(kChorus, 11, index); break;
    case kChorusTempoSync: send.Int(kChorus, 15, index); break;
    case kDelayTimeLeft:
    case kDelayTimeRight:
    {
        // Converted to samples with the kernel's rate of now; RefreshSampleRateDependentParams
        // sends them again when the rate changes.
        const int side = id == kDelayTimeLeft ? 0 : 1;
        const float rate = mGlobals != nullptr ? mGlobals->mSampleRate : 0.0f;
        send.Float(kDelay, id == kDelayTimeLeft ? 9 : 10, plain);
        mDelayConversionRate[side] = rate;
        break;
    }
    case kDelayFeedbackLeft: send.Float(kDelay, 11, plain); break;
    case kDelayFeedbackRight: send.Float(kDelay, 12, plain); break;
    case kDelayDamping: send.Float(kDelay, 16, plain); break;
    case kDelayDryWet: send.Float(kDelay, 7, plain); break;
    case kDelayTimeLeftSync: send.Int(kDelay, 21, index); break;
    case kDelayTimeRightSync: send.Int(kDelay, 22, index); break;
    case kDelayPingPong: send.Int(kDelay, 20, index); break;
    case kDelayLink: send.Int(kDelay, 18, index); break;
    case kDelayTempoSync: send.Int(kDelay, 19, index); break;
    case kPlayingModes:
    {
        static constexpr int32_t kModes[6] = {0, 1, 2, 5, 3, 4}; // "FWD" .. "FWD RETRIG"
        if (index < 0 || index > 5)
            throw std::out_of_range("cette valeur est inconnue");
        send.Int(kVoiceModulator, 155, kModes[index]);
        break;
    }
    case kVoiceProgrammerOnOff:
        send.Int(kVoiceModulator, 156, index);
        break;
    case kKbdFollowOnOff:
        send.Int(kKbdFollow, 3, index);
        break;
    case kClipOnOff:
        send.Int(kSynthOutput, 5, index);
        break;
    case kModulationMatrixOnOff:
    {
        int count = 0;
        for (int k = 0; k < kNumMatrixSlots; ++k)
            count += MapMatrixSlot(k, index == 1 ? GetMatrixAmount(k) : 0.0f, toInternalQueue);
        return count;
    }
    case kLfo2FadeIn:
        send.Float(kProgramLfo, 14, plain * 0.001f);
        break;
    case kLfo2Retrig:
        send.Int(kProgramLfo, 15, index == 0 ? 1 : 0);
        break;
    case kPitchBend:
        send.Float(kProgInputs, 15, plain - 0.5f);
        break;
    case kModWheel:
        send.Float(kProgInputs, 13, plain - 0.5f);
        break;
    case kAftertouch:
        send.Float(kProgInputs, 14, plain - 0.5f);
        break;
    case kSustain:
        send.Option(kProgramOption_Sustain, index);
        break;
    case kAllSoundsOff:
    case kAllNotesOff:
        send.Raw(kDspCmd_ReleaseAllVoices);
        break;
    default:
        if (IsInRange(id, kFirstVoiceProgrammerCell, kNumBoards * kNumVoiceProgrammerParams))
        {
            const uint32_t k = id - kFirstVoiceProgrammerCell;
            const uint32_t board = k / kNumVoiceProgrammerParams;
            const int row = static_cast<int>(k % kNumVoiceProgrammerParams);
            const float min = GetInternalValue(InternalParamIds::kVoiceProgrammerParamMin + row).f32;
            const float max = GetInternalValue(InternalParamIds::kVoiceProgrammerParamMax + row).f32;
            const float d = 0.5f * (min + (max - min) * (plain + 1.0f) * 0.5f);
            const uint32_t base = board * 16;
            switch (GetVoiceProgrammerDestination(row))
            {
            case 0: send.Float(kVoiceModulator, base + 13, d); send.Float(kVoiceModulator, base + 12, d); break;
            case 1: send.Float(kVoiceModulator, base + 10, d); break;
            case 2: send.Float(kVoiceModulator, base + 9, d); break;
            case 14: send.Float(kVoiceModulator, base + 11, d); break;
            case 17: send.Float(kVoiceModulator, base + 14, d); break;
            default: break;
            }
            send.Float(kVoiceModulator, base + static_cast<uint32_t>(row) + 3, d);
        }
        else if (IsInRange(id, kFirstBoardOnOff, kNumBoards))
        {
            send.Int(kVoiceModulator, id + 12, index);
        }
        else if (IsInRange(id, kFirstVoiceProgrammerParamOnOff, kNumRows))
        {
            send.Int(kVoiceModulator, id + 12, index);
            switch (GetVoiceProgrammerDestination(static_cast<int>(id - kFirstVoiceProgrammerParamOnOff)))
            {
            case 0: send.Int(kVoiceModulator, 149, index); send.Int(kVoiceModulator, 148, index); break;
            case 1: send.Int(kVoiceModulator, 146, index); break;
            case 2: send.Int(kVoiceModulator, 145, index); break;
            case 14: send.Int(kVoiceModulator, 147, index); break;
            case 17: send.Int(kVoiceModulator, 150, index); break;
            default: break;
            }
        }
        else if (IsInRange(id, kFirstKbdFollowParamOnOff, kNumRows))
        {
            send.Int(kKbdFollow, id + 1919, index);
            switch (GetKbdFollowDestination(static_cast<int>(id - kFirstKbdFollowParamOnOff)))
            {
            case 0: send.Int(kKbdFollow, 2062, index); send.Int(kKbdFollow, 2061, index); break;
            case 1: send.Int(kKbdFollow, 2059, index); break;
            case 2: send.Int(kKbdFollow, 2058, index); break;
            case 14: send.Int(kKbdFollow, 2060, index); break;
            case 17: send.Int(kKbdFollow, 2063, index); break;
            default: break;
            }
        }
        else if (IsInRange(id, kFirstModulationAmount, kNumMatrixSlots))
        {
            const int slot = static_cast<int>(id - kFirstModulationAmount);
            int count = 0;
            if (GetVstIndex(kModulationMatrixOnOff) == 1)
                count = MapMatrixSlot(slot, plain, toInternalQueue);
            mMatrixAmount[slot].store(FloatToBits(plain), std::memory_order_relaxed);
            return count;
        }
        // The MIDI-controller forwarding parameters drive nothing here.
        break;
    }
    return send.Count();
}

int Sylo2LumoParamMapper::MapModulation(ParamId id, bool toInternalQueue)
{
    Sender send(mManager, toInternalQueue);
    const bool vco1 = id == kVco1ModAmount || id == kVco1ModSource;
    const bool vco2 = id == kVco2ModAmount || id == kVco2ModSource;
    const ParamId sourceId = vco1 ? kVco1ModSource : vco2 ? kVco2ModSource : kVcfModSource;
    const ParamId amountId = vco1 ? kVco1ModAmount : vco2 ? kVco2ModAmount : kVcfModAmount;
    const int32_t chosen = GetVstIndex(sourceId);
    if (chosen < 0 || chosen > 2)
        throw std::out_of_range(kCaseDoesNotExist);
    const float a = GetVstPlain(amountId);
    const float positive = std::max(a, 0.0f);
    const float negative = std::max(-a, 0.0f);

    const uint32_t sourceSlots[3] = {vco1 ? kSlotEnv1 : kSlotEnv2, kSlotVoiceLfo, kSlotLfo2Image};
    const float negativeScale[3] = {kEnvNegativeScale, kLfoNegativeScale, kLfoNegativeScale};
    // The amount knob sends the chosen source's connections, the source menu all of them (the
    // others with 0); the filter always sends all three.
    const bool allSources = id == kVco1ModSource || id == kVco2ModSource || !(vco1 || vco2);

    for (int s = 0; s < 3; ++s)
    {
        if (!allSources && s != chosen)
            continue;
        const bool on = s == chosen;
        const uint32_t source = sourceSlots[s];
        if (vco1 || vco2)
        {
            const float pitch = on ? negativeScale[s] * negative : 0.0f;
            const float width = on ? positive : 0.0f;
            const int oscillators = vco1 ? 2 : 1;
            for (int o = 0; o < oscillators; ++o)
            {
                const uint32_t destination = vco1 ? kSlotOsc[o == 0 ? 0 : 2] : kSlotOsc[1];
                send.ConnectionAmount(MakeConnectionKey(source, 0, destination, kInputPitch, 0), pitch);
                send.ConnectionAmount(MakeConnectionKey(source, 0, destination, kInputPulseWidth, 0), width);
            }
        }
        else
        {
            send.ConnectionAmount(MakeConnectionKey(source, 0, kSlotFilter, kInputCutoff, 0), on ? a : 0.0f);
        }
    }
    return send.Count();
}

int Sylo2LumoParamMapper::MapMatrixSlot(int slot, float amount, bool toInternalQueue)
{
    const int source = GetMatrixSource(slot);
    if (source == 0)
        return 0;
    ConnectionDescriptor descriptors[MatrixConnectionsInfos::kMaxSlotConnections];
    const int n = MatrixConnectionsInfos::ExpandMatrixSlot(source, GetMatrixDestination(slot), slot, descriptors);
    Sender send(mManager, toInternalQueue);
    for (int i = 0; i < n; ++i)
    {
        const ConnectionDescriptor& d = descriptors[i];
        send.ConnectionAmount(MakeConnectionKey(d.SourceSlot(), d.SourcePort(), d.mDestinationSlot, d.mDestinationInput,
                                                static_cast<uint32_t>(slot + 1)),
                              amount);
    }
    return send.Count();
}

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
    if (kbdFollow && !SYLO_ASSERT(row < static_cast<int>(InternalParamIds::kAdvKbdFollow_ModulableParamsNb)))
        return 0;
    std::atomic<int32_t>& stored = kbdFollow ? mKfDestination[row] : mVpDestination[row];
    const int old = stored.load(std::memory_order_relaxed);
    if (newDestination == old)
        return 0;

    const MultiTimbralConnectionDescriptors& table = MultiTimbralConnectionDescriptors::GetInstance();
    const char* newError = kbdFollow ? "KBD FOLLOW connection non connue" : "connection non connue";
    const char* oldError = kbdFollow ? "KBD FOLLOW: connection non connue" : "connection non connue";
    // The new destination is checked before anything is removed, so that a refused change leaves
    // the row connected as it was.
    const ConnectionDescriptor added = table.GetMain(newDestination, row, kbdFollow, newError);

    int count = 0;
    MultiTimbralConnectionDescriptors::Extra extras[2];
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
    SendConnectionEdit(added, kConnectionEditAdd, true);
    ++count;
    const int n = MultiTimbralConnectionDescriptors::ExtrasOf(newDestination, extras);
    for (int i = 0; i < n; ++i)
    {
        SendConnectionEdit(table.GetDescriptor(extras[i].mIndex, extras[i].mOutput, kbdFollow), kConnectionEditAdd, true);
        ++count;
    }
    stored.store(newDestination, std::memory_order_relaxed);
    const ParamId rowSwitch = kbdFollow ? kFirstKbdFollowParamOnOff : kFirstVoiceProgrammerParamOnOff;
    return count + MapVstParamTo(rowSwitch + static_cast<uint32_t>(row), true);
}

int Sylo2LumoParamMapper::MapKbdFollowCurve(int row)
{
    int32_t size = 0;
    const uint8_t* bytes = GetInternalBlock(InternalParamIds::kKbdFollowValues + static_cast<uint32_t>(row), size);
    const int32_t inDataSize = size;
    if (!SYLO_ASSERT(inDataSize == 128*sizeof(Float32)) || bytes == nullptr)
        return 0;
    auto& mapper = static_cast<LumoParamMapperBase&>(mManager->GetMapper(static_cast<uint32_t>(ModuleKind::kKbdFollowTransformer)));
    auto* record = static_cast<KbdFollowTransformerParameters*>(mapper.FindModuleParams(kKbdFollow));
    if (record == nullptr)
        return 0;

    const float min = GetInternalValue(InternalParamIds::kKbdFollowParamMin + static_cast<uint32_t>(row)).f32;
    const float max = GetInternalValue(InternalParamIds::kKbdFollowParamMax + static_cast<uint32_t>(row)).f32;
    float curve[KbdFollowTransformerParameters::kCurveLength];
    for (int i = 0; i < KbdFollowTransformerParameters::kCurveLength; ++i)
    {
        float v;
        std::memcpy(&v, bytes + 4 * i, sizeof(v));
        curve[i] = 0.5f * (min + (max - min) * v);
    }

    int curves[3] = {row, -1, -1};
    int curveCount = 1;
    switch (GetKbdFollowDestination(row))
    {
    case 0: curves[1] = 10; curves[2] = 9; curveCount = 3; break;
    case 1: curves[1] = 7; curveCount = 2; break;
    case 2: curves[1] = 6; curveCount = 2; break;
    case 14: curves[1] = 8; curveCount = 2; break;
    case 17: curves[1] = 11; curveCount = 2; break;
    default: break;
    }
    for (int c = 0; c < curveCount; ++c)
    {
        const int firstWord = static_cast<int>(offsetof(KbdFollowTransformerParameters, mCurves) / 4) + curves[c] * KbdFollowTransformerParameters::kCurveLength;
        for (int i = 0; i < KbdFollowTransformerParameters::kCurveLength; ++i)
            StoreRecordWord(record, firstWord + i, FloatToBits(curve[i]));
        mManager->SendModuleRecord(kProgramSlotNumber, kModuleSlot_KbdFollowTransformer, record, sizeof(*record), true);
    }
    return curveCount;
}

int Sylo2LumoParamMapper::MatrixSlotEdit(int slot, int newSource, int newDestination)
{
    const int oldSource = GetMatrixSource(slot);
    const int oldDestination = GetMatrixDestination(slot);
    int count = 0;
    ConnectionDescriptor descriptors[MatrixConnectionsInfos::kMaxSlotConnections];
    if (oldSource != 0 && oldDestination != 0)
    {
        const int n = MatrixConnectionsInfos::ExpandMatrixSlot(oldSource, oldDestination, slot, descriptors);
        for (int i = 0; i < n; ++i, ++count)
            SendConnectionEdit(descriptors[i], kConnectionEditRemove, true);
    }
    if (newSource != 0 && newDestination != 0)
    {
        const float amount = GetVstIndex(kModulationMatrixOnOff) == 1 ? GetMatrixAmount(slot) : 0.0f;
        const int n = MatrixConnectionsInfos::ExpandMatrixSlot(newSource, newDestination, slot, descriptors);
        for (int i = 0; i < n; ++i, ++count)
        {
            descriptors[i].mAmountA = static_cast<int16_t>(static_cast<int32_t>(amount * static_cast<float>(kConnectionAmountUnit)));
            SendConnectionEdit(descriptors[i], kConnectionEditAdd, true);
        }
    }
    mMatrixSource[slot].store(newSource, std::memory_order_relaxed);
    mMatrixDestination[slot].store(newDestination, std::memory_order_relaxed);
    return count;
}

int Sylo2LumoParamMapper::MapInternalParam(ParamId id, int32_t byteSize, const void* bytes)
{
    using namespace InternalParamIds;
    LumoParamValue value{};
    if (byteSize == 4 && bytes != nullptr)
        std::memcpy(&value, bytes, sizeof(value));

    if (IsInRange(id, kVoiceProgrammerAssignParam, kNumRows))
        return ChangeRowDestination(static_cast<int>(id - kVoiceProgrammerAssignParam), value.i32, false);
    if (IsInRange(id, kVoiceProgrammerParamMin, kNumRows) || IsInRange(id, kVoiceProgrammerParamMax, kNumRows))
    {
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
        send.Int(kMulti, 14, value.i32 == 0 ? 4 : 0);
        return send.Count();
    }
    if (id == kPolyphonyLimit)
    {
        // The voices follow the value names the user sees ("2" .. "32").
        constexpr int32_t kCount = static_cast<int32_t>(sizeof(kPolyphonyVoices) / sizeof(kPolyphonyVoices[0]));
        const int32_t index = std::min(std::max(value.i32, 0), kCount - 1);
        Sender send(mManager, true);
        send.Int(kMulti, 7, kPolyphonyVoices[index]);
        return send.Count();
    }
    if (IsInRange(id, kFirstNoteStatus, 128))
    {
        const uint32_t note = id - kFirstNoteStatus;
        const uint32_t status = value.f32 != 0.0f ? 0x90u : 0x80u;
        const float scaled = std::round(value.f32 * 127.0f);
        const uint32_t velocity = scaled <= 0.0f ? 0u : scaled >= 127.0f ? 127u : static_cast<uint32_t>(scaled);
        Sender send(mManager, true);
        send.Raw(kDspCmd_MidiWord | (status << 8) | (note << 16) | (velocity << 24));
        return send.Count();
    }
    if (id == kDummy)
        return 0;
    if (IsInRange(id, kFirstInternalParamId, 0x93) || IsInRange(id, kFirstBoardTriggered, 9))
        return -1;
    throw std::out_of_range("internal param id non geree");
}
} // namespace Sylo
