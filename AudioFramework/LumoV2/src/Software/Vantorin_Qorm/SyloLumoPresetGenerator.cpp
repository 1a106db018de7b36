#include "AudioFramework/LumoV2/src/Software/Vantorin_Qorm/SyloLumoPresetGenerator.h"

#include "AudioFramework/LumoV2/src/Common/Connections/Connection.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleDispatch.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleParameterRecords.h"
#include "SharedSources/SyloAssert.h"

#include <cstring>
#include <initializer_list>

namespace Sylo
{
namespace
{
// ---------------------------------------------------------------------------------------------
// Word writers. Records are addressed in 32-bit words from their start.

void SetWord(void* record, int word, uint32_t bits)
{
    *RecordField(record, word) = bits;
}

void SetFloat(void* record, int word, float value)
{
    std::memcpy(RecordField(record, word), &value, sizeof(float));
}

// Only the bits of the mask change; the others keep what they hold.
void SetBits(void* record, int word, uint32_t mask, uint32_t bits)
{
    uint32_t* field = RecordField(record, word);
    *field = (*field & ~mask) | (bits & mask);
}

void SetWords(void* record, int first, int last, uint32_t bits)
{
    for (int w = first; w <= last; ++w)
        SetWord(record, w, bits);
}

// ---------------------------------------------------------------------------------------------
// The module graph.

constexpr uint8_t U = kPolarity_Unipolar;
constexpr uint8_t B = kPolarity_Bipolar;

struct GraphConnection
{
    uint8_t mSourceSlot;
    uint8_t mSourcePort;
    uint8_t mDestinationSlot;
    uint8_t mDestinationInput;
    uint8_t mPolarity;
    int16_t mAmount; // amount A, 16256 = 1.0
};

constexpr int16_t kOne = 16256;
constexpr int16_t kEnvelopePitch = 4741; // about 7/24
constexpr int16_t kLfoPitch = 1354;      // about 1/12
constexpr int16_t kLfo1Cutoff = 4064;

// The three oscillators feed the mixer, the mixer the filter, the filter the VCA (whose level
// follows ENV1). ENV1 reaches pitch and pulse width of oscillators 1 and 3, ENV2 those of
// oscillator 2 and the cutoff; LFO1 and the voice image of LFO2 (CV modulator 1) reach pitch and
// pulse width of all three oscillators and the cutoff; LFO1 through CV modulator 2 is a vibrato
// whose depth follows aftertouch; oscillator 1 can hard-sync oscillator 2.
constexpr GraphConnection kGraph[kDefaultProgramConnectionCount] = {
    {kModuleSlot_KeyTrigg, 0, kModuleSlot_ProgramLfo, 0, B, 0},                     // 0 gate
    {kModuleSlot_Keyboard, 0, kModuleSlot_Envelope1, 0, U, kOne},                   // 1 gate
    {kModuleSlot_Keyboard, 0, kModuleSlot_Envelope2, 0, U, kOne},                   // 2 gate
    {kModuleSlot_Keyboard, 1, kModuleSlot_Oscillator1, 4, B, kOne},                 // 3 keyboard pitch
    {kModuleSlot_Keyboard, 1, kModuleSlot_Oscillator2, 4, B, kOne},                 // 4
    {kModuleSlot_Keyboard, 1, kModuleSlot_Oscillator3, 4, B, kOne},                 // 5
    {kModuleSlot_Keyboard, 1, kModuleSlot_KbdFollowTransformer, 0, B, kOne},        // 6
    {kModuleSlot_Envelope1, 0, kModuleSlot_Vca, 1, U, kOne},                        // 7 amplitude
    {kModuleSlot_Envelope1, 0, kModuleSlot_Oscillator1, 2, U, kOne},                // 8 pulse width
    {kModuleSlot_Envelope1, 0, kModuleSlot_Oscillator1, 0, U, kEnvelopePitch},      // 9 pitch
    {kModuleSlot_Envelope1, 0, kModuleSlot_Oscillator3, 2, U, kOne},                // 10
    {kModuleSlot_Envelope1, 0, kModuleSlot_Oscillator3, 0, U, kEnvelopePitch},      // 11
    {kModuleSlot_Envelope2, 0, kModuleSlot_Oscillator2, 2, U, kOne},                // 12
    {kModuleSlot_Envelope2, 0, kModuleSlot_Oscillator2, 0, U, kEnvelopePitch},      // 13
    {kModuleSlot_Envelope2, 0, kModuleSlot_MultiModeFilter, 1, U, kOne},            // 14 cutoff
    {kModuleSlot_Oscillator1, 0, kModuleSlot_MiniMixer, 0, B, kOne},                // 15 audio
    {kModuleSlot_Oscillator2, 0, kModuleSlot_MiniMixer, 1, B, kOne},                // 16
    {kModuleSlot_Oscillator3, 0, kModuleSlot_MiniMixer, 2, B, kOne},                // 17
    {kModuleSlot_MultiModeFilter, 0, kModuleSlot_Vca, 0, B, kOne},                  // 18 audio
    {kModuleSlot_VoiceLfo, 0, kModuleSlot_Oscillator1, 2, B, kOne},                 // 19
    {kModuleSlot_VoiceLfo, 0, kModuleSlot_Oscillator1, 0, B, kLfoPitch},            // 20
    {kModuleSlot_VoiceLfo, 0, kModuleSlot_Oscillator2, 2, B, kOne},                 // 21
    {kModuleSlot_VoiceLfo, 0, kModuleSlot_Oscillator2, 0, B, kLfoPitch},            // 22
    {kModuleSlot_VoiceLfo, 0, kModuleSlot_MultiModeFilter, 1, B, kLfo1Cutoff},      // 23
    {kModuleSlot_ProgramLfo, 0, kModuleSlot_CVModulator1, 0, B, kOne},              // 24 signal
    {kModuleSlot_CVModulator1, 0, kModuleSlot_Oscillator1, 2, B, kOne},             // 25
    {kModuleSlot_CVModulator1, 0, kModuleSlot_Oscillator1, 0, B, kLfoPitch},        // 26
    {kModuleSlot_CVModulator1, 0, kModuleSlot_Oscillator2, 2, B, kOne},             // 27
    {kModuleSlot_CVModulator1, 0, kModuleSlot_Oscillator2, 0, B, kLfoPitch},        // 28
    {kModuleSlot_CVModulator1, 0, kModuleSlot_MultiModeFilter, 1, B, kOne},         // 29
    {kModuleSlot_VoiceLfo, 0, kModuleSlot_Oscillator3, 2, B, kOne},                 // 30
    {kModuleSlot_VoiceLfo, 0, kModuleSlot_Oscillator3, 0, B, kLfoPitch},            // 31
    {kModuleSlot_CVModulator1, 0, kModuleSlot_Oscillator3, 2, B, kOne},             // 32
    {kModuleSlot_CVModulator1, 0, kModuleSlot_Oscillator3, 0, B, kLfoPitch},        // 33
    {kModuleSlot_VoiceLfo, 0, kModuleSlot_CVModulator2, 0, B, kOne},                // 34 signal
    {kModuleSlot_CVModulator2, 0, kModuleSlot_Oscillator1, 0, B, kOne},             // 35
    {kModuleSlot_CVModulator2, 0, kModuleSlot_Oscillator2, 0, B, kOne},             // 36
    {kModuleSlot_CVModulator2, 0, kModuleSlot_Oscillator3, 0, B, kOne},             // 37
    {kModuleSlot_MiniMixer, 0, kModuleSlot_MultiModeFilter, 0, B, kOne},            // 38 audio
    {kModuleSlot_Oscillator1, 1, kModuleSlot_Oscillator2, 5, B, kOne},              // 39 sync
    {kModuleSlot_ProgInputs, 1, kModuleSlot_CVModulator2, 1, B, 0},                 // 40 depth
};

// Connection word of a graph connection: bits 0-2 the type of the source's output port, bits
// 4-5 polarity, bits 10-17 source slot, 18-25 source port; the flag (bit 3) and the sub-index
// (bits 6-9) are 0. Bits 26-31 keep what they hold.
constexpr uint32_t kConnectionWordMask = 0x03FFFFFFu;

uint32_t ConnectionWord(const GraphConnection& c)
{
    const uint32_t portType =
        static_cast<uint32_t>(ModuleOutputPortType(kModuleSlotTable[c.mSourceSlot].mKind, c.mSourcePort))
        & Connection::kFieldMask;
    return portType | (static_cast<uint32_t>(c.mPolarity) << Connection::kPolarityShift)
         | (static_cast<uint32_t>(c.mSourceSlot) << Connection::kSourceSlotShift)
         | (static_cast<uint32_t>(c.mSourcePort) << Connection::kSourcePortShift);
}

// Writes the connection word, the destination and the amounts (A = the amount, B = 0); the other
// bytes of the 24 keep what they hold.
void WriteConnection(ConnectionsParameters& record, int index, const GraphConnection& c)
{
    Connection connection;
    std::memcpy(&connection, record.mConnections[index], sizeof(connection));
    connection.mWord = (connection.mWord & ~kConnectionWordMask) | ConnectionWord(c);
    connection.mDestinationSlot = c.mDestinationSlot;
    connection.mDestinationInput = c.mDestinationInput;
    connection.mAmountA = c.mAmount;
    connection.mAmountB = 0;
    std::memcpy(record.mConnections[index], &connection, sizeof(connection));
}

static_assert(sizeof(Connection) == sizeof(ConnectionsParameters::mConnections[0]));

// ---------------------------------------------------------------------------------------------
// Records.

// Every record of the copy, checked to lie inside its area before anything is written.
struct Records
{
    void* mSlot[kModuleSlotCount] = {};

    bool Find(ProgramCopy& target)
    {
        if (target.mTop == nullptr || target.mBlock == nullptr)
            return false;
        for (int slot = 0; slot < kProgramBlockRecordCount; ++slot)
        {
            const uint64_t offset = target.mBlock->mRecordOffsets[slot];
            if (offset < kProgramBlockHeaderBytes || offset + ParameterRecordSize(slot) > kProgramParameterBlockBytes
                || offset % 4 != 0)
                return false;
            mSlot[slot] = target.mBlock->Record(slot);
        }
        for (int slot = kFirstTopModuleSlot; slot < kModuleSlotCount; ++slot)
            mSlot[slot] = target.mTop->Record(slot);
        return true;
    }
    void* operator[](int slot) const { return mSlot[slot]; }
};

void WriteTopRecords(const Records& r)
{
    void* levels = r[kModuleSlot_GlobalKernelLevels];
    SetFloat(levels, 4, 0.0f);
    SetFloat(levels, 5, 1.0f);
    SetFloat(levels, 6, 1.0f);

    void* settings = r[kModuleSlot_GlobalKernelSettings];
    SetFloat(settings, 4, 120.0f); // tempo
    SetFloat(settings, 5, 1.0f);   // tuning ratio
    SetWords(settings, 6, 11, 0);  // transposition, follow host tempo and the rest

    void* zones = r[kModuleSlot_ZonesConfig];
    SetWord(zones, 10, 0x7F7F0001u);
    SetWord(zones, 11, 0);

    void* multi = r[kModuleSlot_Multi];
    SetWord(multi, 8, 0x01400100u); // play mode 1, 32 voices
    SetWord(multi, 9, 0x05000000u); // pitch bend on, range 2 semitones
    SetFloat(multi, 10, 1.0f);
}

void WriteProgramRecords(const Records& r)
{
    // Flags: single trigger, glide, glide mode and bits 0-2 off; the top nibble kept.
    void* header = r[kModuleSlot_ProgramHeader];
    SetBits(header, 4, 0x0FFFFFFFu, 0x01EB1480u);
    SetWords(header, 5, 9, 0); // glide time, spreads, the two bend offsets

    void* inputs = r[kModuleSlot_ProgInputs];
    SetWord(inputs, 4, 0x80000000u);
    SetFloat(inputs, 5, 0.0f);
    SetFloat(inputs, 6, 0.5f);
    SetFloat(inputs, 7, 0.0f);
    SetFloat(inputs, 8, 0.0f);

    void* output = r[kModuleSlot_SynthOutput];
    SetFloat(output, 4, 1.0f);
    SetBits(output, 5, 0xFu, 0); // limiter and clip off

    // Four zones: notes 0-127, reference note 69, pitch bend added, soft knee off; slope 1.0.
    void* keyboard = r[kModuleSlot_Keyboard];
    SetWords(keyboard, 4, 6, 0);
    for (int zone = 0; zone < 4; ++zone)
    {
        const int first = 7 + 3 * zone;
        SetBits(keyboard, first, 0x03FFFFFFu, 0x01457F00u);
        SetFloat(keyboard, first + 1, 1.0f);
        SetWord(keyboard, first + 2, 0x3B727BB3u); // lower slope 0.0037
    }

    // Arpeggiator off, not synced, mode "UP", octave field 2, hold off.
    void* arpeggio = r[kModuleSlot_Arpeggio];
    SetFloat(arpeggio, 4, 0.0f);
    SetFloat(arpeggio, 5, 0.0f);
    SetBits(arpeggio, 6, 0xFFFu, 0x040u);

    for (int slot : {kModuleSlot_Oscillator1, kModuleSlot_Oscillator2, kModuleSlot_Oscillator3})
    {
        void* osc = r[slot];
        SetFloat(osc, 4, 0.5f);    // pulse width
        SetFloat(osc, 5, 0.0f);    // octave offset
        SetFloat(osc, 6, 1.0f);    // fine ratio
        SetFloat(osc, 7, 0.0f);
        SetFloat(osc, 8, -1.0f);   // mix
        SetWord(osc, 9, 0);        // waveform
        SetWord(osc, 10, 0);       // sync
        SetFloat(osc, 11, 440.0f); // base frequency
    }

    for (int slot : {kModuleSlot_CVModulator1, kModuleSlot_CVModulator2})
    {
        void* cv = r[slot];
        SetFloat(cv, 4, 1.0f); // scale
        SetFloat(cv, 5, 0.5f); // offset
        SetFloat(cv, 6, 0.5f); // bias
        SetFloat(cv, 7, 0.0f); // fade rate
    }

    for (int slot : {kModuleSlot_Envelope1, kModuleSlot_Envelope2})
    {
        void* env = r[slot];
        SetWord(env, 4, 0);
        SetFloat(env, 5, 0.0f);           // attack
        SetFloat(env, 6, 0.1f);           // decay
        SetFloat(env, 7, 0.2f);           // release
        SetFloat(env, 8, 0.7f);           // sustain
        SetWord(env, 9, 0x3FD78D50u);     // attack curve 1.684
        SetFloat(env, 10, 1.0f);
        SetWord(env, 11, 0);
        SetWord(env, 12, 0);
        SetWord(env, 13, 0x404E630Bu);    // release curve 3.2248
        SetWord(env, 14, 0);
        SetWord(env, 15, 0);
        SetWord(env, 16, 0x40410625u);    // decay curve 3.016
    }

    void* vca = r[kModuleSlot_Vca];
    SetFloat(vca, 4, 1.0f); // level
    SetWords(vca, 5, 9, 0); // pan and the rest
    SetWord(vca, 10, 1);    // on

    void* mixer = r[kModuleSlot_MiniMixer];
    SetFloat(mixer, 5, 1.0f);
    SetFloat(mixer, 6, 1.0f);
    SetFloat(mixer, 7, 1.0f);
    SetWord(mixer, 8, 0);
    SetWord(mixer, 9, 0);

    for (int slot : {kModuleSlot_VoiceLfo, kModuleSlot_ProgramLfo})
    {
        void* lfo = r[slot];
        SetWord(lfo, 4, 0xFFFFFFFFu);
        SetWord(lfo, 5, 2);                                    // sine
        SetWord(lfo, 6, 0);                                    // not synced
        SetWord(lfo, 7, slot == kModuleSlot_ProgramLfo ? 1 : 0); // free run: LFO2 only
        SetFloat(lfo, 8, 10.0f);                               // rate, Hz
        SetFloat(lfo, 9, 0.0f);                                // ratio
        SetFloat(lfo, 10, 0.5f);
        SetFloat(lfo, 11, 0.0f);
        SetFloat(lfo, 12, 0.0f);                               // fade
        SetBits(lfo, 13, 0xFFFFu, 0);
    }

    void* distortion = r[kModuleSlot_Distortion];
    SetFloat(distortion, 4, 0.0f); // drive
    SetFloat(distortion, 5, 1.0f); // damping
    SetWord(distortion, 6, 4);     // mode
    SetFloat(distortion, 7, 1.0f); // dry/wet
    SetFloat(distortion, 8, 1.0f); // output gain

    void* chorus = r[kModuleSlot_Chorus];
    SetWord(chorus, 4, 0);
    SetFloat(chorus, 5, 1.0f); // dry/wet
    SetWords(chorus, 6, 12, 0);
    SetFloat(chorus, 13, 1.0f);
    SetWords(chorus, 14, 15, 0);

    void* delay = r[kModuleSlot_Delay];
    SetWords(delay, 4, 9, 0);
    SetWords(delay, 12, 15, 0);
    SetFloat(delay, 16, 1.0f); // dry/wet

    void* filter = r[kModuleSlot_MultiModeFilter];
    SetFloat(filter, 4, 15000.0f); // cutoff, Hz
    SetFloat(filter, 5, 0.0f);     // resonance
    SetFloat(filter, 6, 0.0f);     // morph
    SetWord(filter, 7, 0);         // filter switch

    // Voice programmer: no board chosen by any voice.
    void* modulator = r[kModuleSlot_VoiceModulator];
    SetWords(modulator, 4, 157, 0);
    SetWord(modulator, 158, 0x80000000u);
    SetWords(modulator, 159, 190, 0xFFFFFFFFu);
    SetWords(modulator, 191, 198, 0);

    // Keyboard follow: switch, output switches and all curves off.
    SetWords(r[kModuleSlot_KbdFollowTransformer], 4, 2068, 0);

    ConnectionsParameters& connections = *static_cast<ConnectionsParameters*>(r[kModuleSlot_Connections]);
    for (int i = kDefaultProgramConnectionCount - 1; i >= 0; --i)
        WriteConnection(connections, i, kGraph[i]);
}

static_assert(sizeof(float) == 4 && sizeof(uint32_t) == 4);
static_assert(kDefaultProgramConnectionCount < ConnectionsParameters::kMaxConnections);
} // namespace

bool SyloLumoPresetGenerator::GenerateProgram(ProgramCopy& target)
{
    Records records;
    if (!SYLO_ASSERT(records.Find(target)))
        return false;
    WriteTopRecords(records);
    WriteProgramRecords(records);
    return true;
}
} // namespace Sylo
