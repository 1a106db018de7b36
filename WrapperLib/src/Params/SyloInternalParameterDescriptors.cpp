// The product's internal parameters (never shown to the host), one row per parameter in id order.
// Value types and block kinds are those of the internal identifier list; each row sets only what
// differs from a descriptor's initial values.
#include "WrapperLib/src/Params/CurveGuiSaveStruct.h"
#include "WrapperLib/src/Params/ParameterDescriptorRows.h"

namespace Sylo
{
namespace
{
using DescriptorRows::Row;
using DescriptorRows::ValueName;

// An assignment slot that holds no parameter (the unsigned value 0xFFFFFFFF).
constexpr float kNoParamId = -1.0f;

// Zero-filled block of ParamValue::kString32Bytes bytes. The Preset Type row passes sizeof of it,
// so the default data handed over for that descriptor is exactly one kString32 block long.
const uint8_t kEmptyString32[ParamValue::kString32Bytes] = {};
// Built at compile time by MakeDefaultCurveGuiSaveStruct, so that call has to stay usable in a
// constant expression. The six Kbd Follow GUI rows hand its address and sizeof to DefaultData, so
// each of those kData defaults is given sizeof(CurveGuiSaveStruct) bytes starting at this one
// object.
constexpr CurveGuiSaveStruct kDefaultCurve = MakeDefaultCurveGuiSaveStruct();
// One value per slot of a kFloatArray128 block, every listed entry 0.5. The initializer holds 128
// values (eight lines of sixteen), so it compiles only while kFloatArrayCount is at least 128, and
// any slot past the list would be zero. The six Kbd Follow values rows pass sizeof, which is
// kFloatArrayCount * sizeof(float) bytes.
const float kDefaultNoteValues[ParamValue::kFloatArrayCount] = {
    0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
    0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
    0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
    0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
    0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
    0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
    0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
    0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};

// Names for two-state switches: index 0 is OFF and 1 is ON, so a row using this list with
// Default(0.0f) starts at OFF. Each name fills a fixed ValueName buffer of kValueNameCapacity
// units with the unused tail zeroed. Like every list here, it has static storage, which
// mValueNames needs because it only points at constant data.
const ValueName kOffOn[] = {u"OFF", u"ON"};
// Names for the Currently open FX row, indices 0..2. That row's Default(0.0f) is the normalised
// bottom, the first of the three.
const ValueName kEffects[] = {u"Overdrive", u"Chorus", u"Delay"};
// Voice mode names. The Mono/Poly row picks index 1 with DefaultIndex, so that parameter defaults
// to POLY.
const ValueName kMonoPoly[] = {u"MONO", u"POLY"};
// Polyphony choices stored as text, nine entries at indices 0..8. The index and the number shown
// differ: DefaultIndex(4) on the Polyphony Limit row selects the name 8, and index 8 is 32.
const ValueName kPolyphonyLimits[] = {u"2", u"3", u"4", u"6", u"8", u"12", u"16", u"24", u"32"};
// Destinations of the voice programmer and the keyboard follow.
const ValueName kListF[] = {u"VCO1+2 coarse", u"VCO1 coarse",  u"VCO1 fine",    u"VCO1 PW",     u"VCO2 coarse",
                            u"VCO2 fine",     u"VCO2 PW",      u"VCF freq",     u"VCF reso",    u"VCF mode",
                            u"VCO1 Mix",      u"VCO2 Mix",     u"SubOsc/Noise Mix", u"Env1 attack", u"Env1 decay",
                            u"Env1 sustain",  u"Env2 attack",  u"Env2 decay",   u"Env2 sustain", u"LFO1 freq",
                            u"LFO1 amount",   u"LFO2 amount",  u"VCA level",    u"VCA pan"};
// Modulation matrix sources.
const ValueName kListG[] = {u"Off",   u"Mod Wheel", u"Aftertouch", u"Velocity", u"Pitch Bend",
                            u"Env 1", u"Env 2",     u"LFO 1",      u"LFO 2"};
// Modulation matrix destinations.
const ValueName kListH[] = {u"Off",           u"VCO 1+2 FM",    u"VCO 1+2 PWM",  u"VCO 1 FM",      u"VCO 1 PWM",
                            u"VCO 2 FM",      u"VCO 2 PWM",     u"Sub PWM",      u"VCF Frequency", u"VCF Resonance",
                            u"VCF Mode",      u"VCO 1 Mix",     u"VCO 2 Mix",    u"Sub/Noise Mix", u"Env 1 Attack",
                            u"Env 1 Decay",   u"Env 1 Sustain", u"Env 2 Attack", u"Env 2 Decay",   u"Env 2 Sustain",
                            u"LFO 1 FM",      u"LFO 1 AM",      u"LFO 2 FM",     u"LFO 2 AM",      u"VCA AM",
                            u"VCA Pan",       u"Vibrato (LFO 1)"};
} // namespace

// Writes the internal descriptors through Row, one statement per id from 0x80000000 to 0x80000158.
// That is 345 rows, matching the index range 0..344 that GetDescriptor accepts. Fields a row
// leaves alone keep the ParamDescriptor initial values: continuous kFloat 0..1, default 0.5,
// automatable, learnable, root unit, linear curve, no unit label. Row is given each title, the
// field IsInitialized tests. d must hold kNumInternalDescriptors entries.
void FillSyloInternalDescriptors(ParamDescriptor* d)
{
    using namespace UnitLabels;
    // R turns an internal id into its slot in d and wraps that descriptor in a Row with the title.
    // ParamDescriptor has deleted copy operations and so no implicit move, so Row can only refer
    // to the descriptor in d. The setters chained on the returned temporary therefore land in the
    // table itself. d is captured by value; it is only a pointer.
    const auto R = [d](uint32_t id, const char16_t* title) {
        // The slot comes from InternalParamIds::IndexOf on the id, not from the row's position in
        // this function, so each row lands on the descriptor its id names.
        return Row(d[InternalParamIds::IndexOf(id)], title);
    };

    // Preset Type is the kString32 parameter the header notes as keeping mDefaultData. The other
    // kString32 rows (last loaded preset name and bank) give no DefaultData, so their mDefaultData
    // stays empty.
    R(0x80000000, u"Preset Type").Type(kString32).DefaultData(kEmptyString32, sizeof(kEmptyString32));
    // Kbd Follow GUI 0..5 are six kData blocks, ids 0x80000001..0x80000006, each given the same
    // compile-time default curve, kDefaultCurve.
    R(0x80000001, u"Kbd Follow GUI 0").Type(kData).DefaultData(&kDefaultCurve, sizeof(kDefaultCurve));
    R(0x80000002, u"Kbd Follow GUI 1").Type(kData).DefaultData(&kDefaultCurve, sizeof(kDefaultCurve));
    R(0x80000003, u"Kbd Follow GUI 2").Type(kData).DefaultData(&kDefaultCurve, sizeof(kDefaultCurve));
    R(0x80000004, u"Kbd Follow GUI 3").Type(kData).DefaultData(&kDefaultCurve, sizeof(kDefaultCurve));
    R(0x80000005, u"Kbd Follow GUI 4").Type(kData).DefaultData(&kDefaultCurve, sizeof(kDefaultCurve));
    R(0x80000006, u"Kbd Follow GUI 5").Type(kData).DefaultData(&kDefaultCurve, sizeof(kDefaultCurve));
    // NoModify sets mNoModify, so a change to this name never sets the preset-modified mark.
    R(0x80000007, u"Last Loaded Preset Name").Type(kString32).NoModify();
    // Same as the name above: kString32 with no default data, and NoModify.
    R(0x80000008, u"Last Loaded Preset Bank").Type(kString32).NoModify();
    // The preset-modified mark itself is an OFF/ON switch starting at OFF. It is NoModify too, so
    // changing it does not set the mark.
    R(0x80000009, u"Preset Modified").Values(kOffOn).Default(0.0f).NoModify();
    // Starts OFF. Unlike the three rows above it, it does not set NoModify.
    R(0x8000000A, u"SD Mode On/Off").Values(kOffOn).Default(0.0f);
    // The MIDI CC assignment slots: 130 rows, CC 0..129 at ids 0x8000000B..0x8000008C (0x8C - 0x0B
    // + 1 = 130). Each is kUInt with mDefault at -1. GetDefaultUInt truncates that to 0xFFFFFFFF,
    // meaning no parameter, and GetHostDefaultNormalized limits it to 0 for a host.
    R(0x8000000B, u"MIDI CC 0 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000000C, u"MIDI CC 1 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000000D, u"MIDI CC 2 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000000E, u"MIDI CC 3 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000000F, u"MIDI CC 4 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000010, u"MIDI CC 5 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000011, u"MIDI CC 6 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000012, u"MIDI CC 7 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000013, u"MIDI CC 8 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000014, u"MIDI CC 9 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000015, u"MIDI CC 10 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000016, u"MIDI CC 11 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000017, u"MIDI CC 12 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000018, u"MIDI CC 13 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000019, u"MIDI CC 14 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000001A, u"MIDI CC 15 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000001B, u"MIDI CC 16 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000001C, u"MIDI CC 17 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000001D, u"MIDI CC 18 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000001E, u"MIDI CC 19 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000001F, u"MIDI CC 20 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000020, u"MIDI CC 21 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000021, u"MIDI CC 22 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000022, u"MIDI CC 23 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000023, u"MIDI CC 24 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000024, u"MIDI CC 25 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000025, u"MIDI CC 26 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000026, u"MIDI CC 27 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000027, u"MIDI CC 28 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000028, u"MIDI CC 29 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000029, u"MIDI CC 30 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000002A, u"MIDI CC 31 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000002B, u"MIDI CC 32 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000002C, u"MIDI CC 33 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000002D, u"MIDI CC 34 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000002E, u"MIDI CC 35 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000002F, u"MIDI CC 36 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000030, u"MIDI CC 37 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000031, u"MIDI CC 38 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000032, u"MIDI CC 39 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000033, u"MIDI CC 40 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000034, u"MIDI CC 41 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000035, u"MIDI CC 42 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000036, u"MIDI CC 43 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000037, u"MIDI CC 44 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000038, u"MIDI CC 45 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000039, u"MIDI CC 46 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000003A, u"MIDI CC 47 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000003B, u"MIDI CC 48 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000003C, u"MIDI CC 49 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000003D, u"MIDI CC 50 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000003E, u"MIDI CC 51 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000003F, u"MIDI CC 52 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000040, u"MIDI CC 53 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000041, u"MIDI CC 54 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000042, u"MIDI CC 55 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000043, u"MIDI CC 56 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000044, u"MIDI CC 57 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000045, u"MIDI CC 58 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000046, u"MIDI CC 59 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000047, u"MIDI CC 60 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000048, u"MIDI CC 61 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000049, u"MIDI CC 62 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000004A, u"MIDI CC 63 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000004B, u"MIDI CC 64 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000004C, u"MIDI CC 65 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000004D, u"MIDI CC 66 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000004E, u"MIDI CC 67 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000004F, u"MIDI CC 68 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000050, u"MIDI CC 69 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000051, u"MIDI CC 70 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000052, u"MIDI CC 71 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000053, u"MIDI CC 72 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000054, u"MIDI CC 73 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000055, u"MIDI CC 74 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000056, u"MIDI CC 75 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000057, u"MIDI CC 76 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000058, u"MIDI CC 77 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000059, u"MIDI CC 78 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000005A, u"MIDI CC 79 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000005B, u"MIDI CC 80 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000005C, u"MIDI CC 81 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000005D, u"MIDI CC 82 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000005E, u"MIDI CC 83 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000005F, u"MIDI CC 84 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000060, u"MIDI CC 85 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000061, u"MIDI CC 86 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000062, u"MIDI CC 87 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000063, u"MIDI CC 88 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000064, u"MIDI CC 89 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000065, u"MIDI CC 90 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000066, u"MIDI CC 91 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000067, u"MIDI CC 92 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000068, u"MIDI CC 93 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000069, u"MIDI CC 94 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000006A, u"MIDI CC 95 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000006B, u"MIDI CC 96 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000006C, u"MIDI CC 97 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000006D, u"MIDI CC 98 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000006E, u"MIDI CC 99 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000006F, u"MIDI CC 100 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000070, u"MIDI CC 101 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000071, u"MIDI CC 102 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000072, u"MIDI CC 103 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000073, u"MIDI CC 104 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000074, u"MIDI CC 105 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000075, u"MIDI CC 106 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000076, u"MIDI CC 107 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000077, u"MIDI CC 108 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000078, u"MIDI CC 109 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000079, u"MIDI CC 110 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000007A, u"MIDI CC 111 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000007B, u"MIDI CC 112 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000007C, u"MIDI CC 113 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000007D, u"MIDI CC 114 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000007E, u"MIDI CC 115 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000007F, u"MIDI CC 116 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000080, u"MIDI CC 117 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000081, u"MIDI CC 118 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000082, u"MIDI CC 119 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000083, u"MIDI CC 120 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000084, u"MIDI CC 121 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000085, u"MIDI CC 122 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000086, u"MIDI CC 123 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000087, u"MIDI CC 124 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000088, u"MIDI CC 125 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x80000089, u"MIDI CC 126 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000008A, u"MIDI CC 127 assigned param id").Type(kUInt).Default(kNoParamId);
    R(0x8000008B, u"MIDI CC 128 assigned param id").Type(kUInt).Default(kNoParamId);
    // Last assignment slot. The block has no gaps, so CC n sits at id 0x8000000B + n; for example,
    // CC 100 is at 0x8000006F.
    R(0x8000008C, u"MIDI CC 129 assigned param id").Type(kUInt).Default(kNoParamId);
    // NotLearnable clears mMidiLearnable, which every descriptor starts with set. Default 0 is
    // OFF.
    R(0x8000008D, u"Open/Close Top Panel").Values(kOffOn).Default(0.0f).NotLearnable();
    // Default takes a normalised value, and 0 is the bottom of the range, the first of the three
    // kEffects names.
    R(0x8000008E, u"Currently open FX").Values(kEffects).Default(0.0f);
    // Keeps the learnable flag, unlike the NotLearnable switches on either side of it.
    R(0x8000008F, u"Program Trigger").Values(kOffOn).Default(0.0f);
    // Starts OFF and is not learnable, like the panel switch above.
    R(0x80000090, u"MIDI Assign Mode On/Off").Values(kOffOn).Default(0.0f).NotLearnable();
    // Default 0 rather than kNoParamId, so GetDefaultUInt yields 0 here instead of 0xFFFFFFFF.
    R(0x80000091, u"This param ID MIDI assignment changed").Type(kUInt).Default(0.0f).NotLearnable();
    // Default kNoParamId: GetDefaultUInt gives 0xFFFFFFFF, the no-parameter value, for the current
    // selection.
    R(0x80000092, u"Current ParamId Selected For MidiCC Assignment").Type(kUInt).Default(kNoParamId).NotLearnable();
    // Six voice programmer destination slots choosing names from kListF by index: 7 VCF freq, 8
    // VCF reso, 9 VCF mode, 0 VCO1+2 coarse, 14 Env1 decay, 23 VCA pan. Each DefaultIndex must
    // stay below 24, the length of kListF.
    R(0x80000093, u"Assign Param 0").Values(kListF).DefaultIndex(7);
    R(0x80000094, u"Assign Param 1").Values(kListF).DefaultIndex(8);
    R(0x80000095, u"Assign Param 2").Values(kListF).DefaultIndex(9);
    R(0x80000096, u"Assign Param 3").Values(kListF).DefaultIndex(0);
    R(0x80000097, u"Assign Param 4").Values(kListF).DefaultIndex(14);
    // Index 23 is the last name in kListF, VCA pan.
    R(0x80000098, u"Assign Param 5").Values(kListF).DefaultIndex(23);
    // Minimums of the six voice programmer slots. Default is normalised, as the -1 of kNoParamId
    // kept in mDefault shows. So 0 here is the low end of -1..1 (with the linear curve, -1), not
    // the plain value 0.
    R(0x80000099, u"Voice Programmer param min 0").Range(-1.0f, 1.0f, kPercent).Default(0.0f);
    R(0x8000009A, u"Voice Programmer param min 1").Range(-1.0f, 1.0f, kPercent).Default(0.0f);
    R(0x8000009B, u"Voice Programmer param min 2").Range(-1.0f, 1.0f, kPercent).Default(0.0f);
    R(0x8000009C, u"Voice Programmer param min 3").Range(-1.0f, 1.0f, kPercent).Default(0.0f);
    R(0x8000009D, u"Voice Programmer param min 4").Range(-1.0f, 1.0f, kPercent).Default(0.0f);
    R(0x8000009E, u"Voice Programmer param min 5").Range(-1.0f, 1.0f, kPercent).Default(0.0f);
    // Maximums of the same six slots, defaulting to normalised 1, the top of -1..1. Together with
    // the minimums above, each slot starts spanning the whole range.
    R(0x8000009F, u"Voice Programmer param max 0").Range(-1.0f, 1.0f, kPercent).Default(1.0f);
    R(0x800000A0, u"Voice Programmer param max 1").Range(-1.0f, 1.0f, kPercent).Default(1.0f);
    R(0x800000A1, u"Voice Programmer param max 2").Range(-1.0f, 1.0f, kPercent).Default(1.0f);
    R(0x800000A2, u"Voice Programmer param max 3").Range(-1.0f, 1.0f, kPercent).Default(1.0f);
    R(0x800000A3, u"Voice Programmer param max 4").Range(-1.0f, 1.0f, kPercent).Default(1.0f);
    R(0x800000A4, u"Voice Programmer param max 5").Range(-1.0f, 1.0f, kPercent).Default(1.0f);
    // Keyboard follow destinations from the same kListF. The first three match the voice
    // programmer (7, 8, 9); the rest differ: 4 VCO2 coarse, 5 VCO2 fine, 19 LFO1 freq.
    R(0x800000A5, u"Kbd Follow param assign 0").Values(kListF).DefaultIndex(7);
    R(0x800000A6, u"Kbd Follow param assign 1").Values(kListF).DefaultIndex(8);
    R(0x800000A7, u"Kbd Follow param assign 2").Values(kListF).DefaultIndex(9);
    R(0x800000A8, u"Kbd Follow param assign 3").Values(kListF).DefaultIndex(4);
    R(0x800000A9, u"Kbd Follow param assign 4").Values(kListF).DefaultIndex(5);
    R(0x800000AA, u"Kbd Follow param assign 5").Values(kListF).DefaultIndex(19);
    // Keyboard follow minimums: the same -1..1 percent range and normalised bottom default as the
    // voice programmer minimums.
    R(0x800000AB, u"Kbd Follow param min 0").Range(-1.0f, 1.0f, kPercent).Default(0.0f);
    R(0x800000AC, u"Kbd Follow param min 1").Range(-1.0f, 1.0f, kPercent).Default(0.0f);
    R(0x800000AD, u"Kbd Follow param min 2").Range(-1.0f, 1.0f, kPercent).Default(0.0f);
    R(0x800000AE, u"Kbd Follow param min 3").Range(-1.0f, 1.0f, kPercent).Default(0.0f);
    R(0x800000AF, u"Kbd Follow param min 4").Range(-1.0f, 1.0f, kPercent).Default(0.0f);
    R(0x800000B0, u"Kbd Follow param min 5").Range(-1.0f, 1.0f, kPercent).Default(0.0f);
    // Keyboard follow maximums, defaulting to the normalised top as their voice programmer
    // counterparts do.
    R(0x800000B1, u"Kbd Follow param max 0").Range(-1.0f, 1.0f, kPercent).Default(1.0f);
    R(0x800000B2, u"Kbd Follow param max 1").Range(-1.0f, 1.0f, kPercent).Default(1.0f);
    R(0x800000B3, u"Kbd Follow param max 2").Range(-1.0f, 1.0f, kPercent).Default(1.0f);
    R(0x800000B4, u"Kbd Follow param max 3").Range(-1.0f, 1.0f, kPercent).Default(1.0f);
    R(0x800000B5, u"Kbd Follow param max 4").Range(-1.0f, 1.0f, kPercent).Default(1.0f);
    R(0x800000B6, u"Kbd Follow param max 5").Range(-1.0f, 1.0f, kPercent).Default(1.0f);
    // Per-note value arrays for the six keyboard follow slots. Each is kFloatArray128 with
    // kDefaultNoteValues as default data, one of the value types the header lists as using
    // mDefaultData.
    R(0x800000B7, u"Kbd Follow values 0").Type(kFloatArray128).DefaultData(kDefaultNoteValues, sizeof(kDefaultNoteValues));
    R(0x800000B8, u"Kbd Follow values 1").Type(kFloatArray128).DefaultData(kDefaultNoteValues, sizeof(kDefaultNoteValues));
    R(0x800000B9, u"Kbd Follow values 2").Type(kFloatArray128).DefaultData(kDefaultNoteValues, sizeof(kDefaultNoteValues));
    R(0x800000BA, u"Kbd Follow values 3").Type(kFloatArray128).DefaultData(kDefaultNoteValues, sizeof(kDefaultNoteValues));
    R(0x800000BB, u"Kbd Follow values 4").Type(kFloatArray128).DefaultData(kDefaultNoteValues, sizeof(kDefaultNoteValues));
    R(0x800000BC, u"Kbd Follow values 5").Type(kFloatArray128).DefaultData(kDefaultNoteValues, sizeof(kDefaultNoteValues));
    // Eight matrix sources, all at index 0, which is Off in kListG.
    R(0x800000BD, u"Modulation 1 Source").Values(kListG).DefaultIndex(0);
    R(0x800000BE, u"Modulation 2 Source").Values(kListG).DefaultIndex(0);
    R(0x800000BF, u"Modulation 3 Source").Values(kListG).DefaultIndex(0);
    R(0x800000C0, u"Modulation 4 Source").Values(kListG).DefaultIndex(0);
    R(0x800000C1, u"Modulation 5 Source").Values(kListG).DefaultIndex(0);
    R(0x800000C2, u"Modulation 6 Source").Values(kListG).DefaultIndex(0);
    R(0x800000C3, u"Modulation 7 Source").Values(kListG).DefaultIndex(0);
    R(0x800000C4, u"Modulation 8 Source").Values(kListG).DefaultIndex(0);
    // Eight matrix destinations, all at index 0, Off in kListH. With the sources above, the matrix
    // starts with no routing selected.
    R(0x800000C5, u"Modulation 1 Destination").Values(kListH).DefaultIndex(0);
    R(0x800000C6, u"Modulation 2 Destination").Values(kListH).DefaultIndex(0);
    R(0x800000C7, u"Modulation 3 Destination").Values(kListH).DefaultIndex(0);
    R(0x800000C8, u"Modulation 4 Destination").Values(kListH).DefaultIndex(0);
    R(0x800000C9, u"Modulation 5 Destination").Values(kListH).DefaultIndex(0);
    R(0x800000CA, u"Modulation 6 Destination").Values(kListH).DefaultIndex(0);
    R(0x800000CB, u"Modulation 7 Destination").Values(kListH).DefaultIndex(0);
    R(0x800000CC, u"Modulation 8 Destination").Values(kListH).DefaultIndex(0);
    // ApplyLast sets mApplyLast, one of the fields that decide how a state load treats the
    // parameter. NotLearnable clears mMidiLearnable. Index 1 is POLY.
    R(0x800000CD, u"Mono/Poly").Values(kMonoPoly).DefaultIndex(1).ApplyLast().NotLearnable();
    // Same flags as Mono/Poly. DefaultIndex(4) selects the name 8 from kPolyphonyLimits.
    R(0x800000CE, u"Polyphony Limit").Values(kPolyphonyLimits).DefaultIndex(4).ApplyLast().NotLearnable();
    // Board 0..7 Trigged: eight rows with a 0..1 percent range, starting at the normalised bottom.
    R(0x800000CF, u"Board 0 Trigged").Range(0.0f, 1.0f, kPercent).Default(0.0f);
    R(0x800000D0, u"Board 1 Trigged").Range(0.0f, 1.0f, kPercent).Default(0.0f);
    R(0x800000D1, u"Board 2 Trigged").Range(0.0f, 1.0f, kPercent).Default(0.0f);
    R(0x800000D2, u"Board 3 Trigged").Range(0.0f, 1.0f, kPercent).Default(0.0f);
    R(0x800000D3, u"Board 4 Trigged").Range(0.0f, 1.0f, kPercent).Default(0.0f);
    R(0x800000D4, u"Board 5 Trigged").Range(0.0f, 1.0f, kPercent).Default(0.0f);
    R(0x800000D5, u"Board 6 Trigged").Range(0.0f, 1.0f, kPercent).Default(0.0f);
    R(0x800000D6, u"Board 7 Trigged").Range(0.0f, 1.0f, kPercent).Default(0.0f);
    // Same range as the board rows, but not learnable.
    R(0x800000D7, u"Audio Callback").Range(0.0f, 1.0f, kPercent).Default(0.0f).NotLearnable();
    // Note status rows for notes 0..127, ids 0x800000D8..0x80000157 (0x157 - 0xD8 + 1 = 128). Only
    // the default changes, from 0.5 to 0, so each keeps the continuous 0..1 range, no unit label
    // and the other initial values.
    R(0x800000D8, u"Note 0 status").Default(0.0f);
    R(0x800000D9, u"Note 1 status").Default(0.0f);
    R(0x800000DA, u"Note 2 status").Default(0.0f);
    R(0x800000DB, u"Note 3 status").Default(0.0f);
    R(0x800000DC, u"Note 4 status").Default(0.0f);
    R(0x800000DD, u"Note 5 status").Default(0.0f);
    R(0x800000DE, u"Note 6 status").Default(0.0f);
    R(0x800000DF, u"Note 7 status").Default(0.0f);
    R(0x800000E0, u"Note 8 status").Default(0.0f);
    R(0x800000E1, u"Note 9 status").Default(0.0f);
    R(0x800000E2, u"Note 10 status").Default(0.0f);
    R(0x800000E3, u"Note 11 status").Default(0.0f);
    R(0x800000E4, u"Note 12 status").Default(0.0f);
    R(0x800000E5, u"Note 13 status").Default(0.0f);
    R(0x800000E6, u"Note 14 status").Default(0.0f);
    R(0x800000E7, u"Note 15 status").Default(0.0f);
    R(0x800000E8, u"Note 16 status").Default(0.0f);
    R(0x800000E9, u"Note 17 status").Default(0.0f);
    R(0x800000EA, u"Note 18 status").Default(0.0f);
    R(0x800000EB, u"Note 19 status").Default(0.0f);
    R(0x800000EC, u"Note 20 status").Default(0.0f);
    R(0x800000ED, u"Note 21 status").Default(0.0f);
    R(0x800000EE, u"Note 22 status").Default(0.0f);
    R(0x800000EF, u"Note 23 status").Default(0.0f);
    R(0x800000F0, u"Note 24 status").Default(0.0f);
    R(0x800000F1, u"Note 25 status").Default(0.0f);
    R(0x800000F2, u"Note 26 status").Default(0.0f);
    R(0x800000F3, u"Note 27 status").Default(0.0f);
    R(0x800000F4, u"Note 28 status").Default(0.0f);
    R(0x800000F5, u"Note 29 status").Default(0.0f);
    R(0x800000F6, u"Note 30 status").Default(0.0f);
    R(0x800000F7, u"Note 31 status").Default(0.0f);
    R(0x800000F8, u"Note 32 status").Default(0.0f);
    R(0x800000F9, u"Note 33 status").Default(0.0f);
    R(0x800000FA, u"Note 34 status").Default(0.0f);
    R(0x800000FB, u"Note 35 status").Default(0.0f);
    R(0x800000FC, u"Note 36 status").Default(0.0f);
    R(0x800000FD, u"Note 37 status").Default(0.0f);
    R(0x800000FE, u"Note 38 status").Default(0.0f);
    R(0x800000FF, u"Note 39 status").Default(0.0f);
    R(0x80000100, u"Note 40 status").Default(0.0f);
    R(0x80000101, u"Note 41 status").Default(0.0f);
    R(0x80000102, u"Note 42 status").Default(0.0f);
    R(0x80000103, u"Note 43 status").Default(0.0f);
    R(0x80000104, u"Note 44 status").Default(0.0f);
    R(0x80000105, u"Note 45 status").Default(0.0f);
    R(0x80000106, u"Note 46 status").Default(0.0f);
    R(0x80000107, u"Note 47 status").Default(0.0f);
    R(0x80000108, u"Note 48 status").Default(0.0f);
    R(0x80000109, u"Note 49 status").Default(0.0f);
    R(0x8000010A, u"Note 50 status").Default(0.0f);
    R(0x8000010B, u"Note 51 status").Default(0.0f);
    R(0x8000010C, u"Note 52 status").Default(0.0f);
    R(0x8000010D, u"Note 53 status").Default(0.0f);
    R(0x8000010E, u"Note 54 status").Default(0.0f);
    R(0x8000010F, u"Note 55 status").Default(0.0f);
    R(0x80000110, u"Note 56 status").Default(0.0f);
    R(0x80000111, u"Note 57 status").Default(0.0f);
    R(0x80000112, u"Note 58 status").Default(0.0f);
    R(0x80000113, u"Note 59 status").Default(0.0f);
    R(0x80000114, u"Note 60 status").Default(0.0f);
    R(0x80000115, u"Note 61 status").Default(0.0f);
    R(0x80000116, u"Note 62 status").Default(0.0f);
    R(0x80000117, u"Note 63 status").Default(0.0f);
    R(0x80000118, u"Note 64 status").Default(0.0f);
    R(0x80000119, u"Note 65 status").Default(0.0f);
    R(0x8000011A, u"Note 66 status").Default(0.0f);
    R(0x8000011B, u"Note 67 status").Default(0.0f);
    R(0x8000011C, u"Note 68 status").Default(0.0f);
    R(0x8000011D, u"Note 69 status").Default(0.0f);
    R(0x8000011E, u"Note 70 status").Default(0.0f);
    R(0x8000011F, u"Note 71 status").Default(0.0f);
    R(0x80000120, u"Note 72 status").Default(0.0f);
    R(0x80000121, u"Note 73 status").Default(0.0f);
    R(0x80000122, u"Note 74 status").Default(0.0f);
    R(0x80000123, u"Note 75 status").Default(0.0f);
    R(0x80000124, u"Note 76 status").Default(0.0f);
    R(0x80000125, u"Note 77 status").Default(0.0f);
    R(0x80000126, u"Note 78 status").Default(0.0f);
    R(0x80000127, u"Note 79 status").Default(0.0f);
    R(0x80000128, u"Note 80 status").Default(0.0f);
    R(0x80000129, u"Note 81 status").Default(0.0f);
    R(0x8000012A, u"Note 82 status").Default(0.0f);
    R(0x8000012B, u"Note 83 status").Default(0.0f);
    R(0x8000012C, u"Note 84 status").Default(0.0f);
    R(0x8000012D, u"Note 85 status").Default(0.0f);
    R(0x8000012E, u"Note 86 status").Default(0.0f);
    R(0x8000012F, u"Note 87 status").Default(0.0f);
    R(0x80000130, u"Note 88 status").Default(0.0f);
    R(0x80000131, u"Note 89 status").Default(0.0f);
    R(0x80000132, u"Note 90 status").Default(0.0f);
    R(0x80000133, u"Note 91 status").Default(0.0f);
    R(0x80000134, u"Note 92 status").Default(0.0f);
    R(0x80000135, u"Note 93 status").Default(0.0f);
    R(0x80000136, u"Note 94 status").Default(0.0f);
    R(0x80000137, u"Note 95 status").Default(0.0f);
    R(0x80000138, u"Note 96 status").Default(0.0f);
    R(0x80000139, u"Note 97 status").Default(0.0f);
    R(0x8000013A, u"Note 98 status").Default(0.0f);
    R(0x8000013B, u"Note 99 status").Default(0.0f);
    R(0x8000013C, u"Note 100 status").Default(0.0f);
    R(0x8000013D, u"Note 101 status").Default(0.0f);
    R(0x8000013E, u"Note 102 status").Default(0.0f);
    R(0x8000013F, u"Note 103 status").Default(0.0f);
    R(0x80000140, u"Note 104 status").Default(0.0f);
    R(0x80000141, u"Note 105 status").Default(0.0f);
    R(0x80000142, u"Note 106 status").Default(0.0f);
    R(0x80000143, u"Note 107 status").Default(0.0f);
    R(0x80000144, u"Note 108 status").Default(0.0f);
    R(0x80000145, u"Note 109 status").Default(0.0f);
    R(0x80000146, u"Note 110 status").Default(0.0f);
    R(0x80000147, u"Note 111 status").Default(0.0f);
    R(0x80000148, u"Note 112 status").Default(0.0f);
    R(0x80000149, u"Note 113 status").Default(0.0f);
    R(0x8000014A, u"Note 114 status").Default(0.0f);
    R(0x8000014B, u"Note 115 status").Default(0.0f);
    R(0x8000014C, u"Note 116 status").Default(0.0f);
    R(0x8000014D, u"Note 117 status").Default(0.0f);
    R(0x8000014E, u"Note 118 status").Default(0.0f);
    R(0x8000014F, u"Note 119 status").Default(0.0f);
    R(0x80000150, u"Note 120 status").Default(0.0f);
    R(0x80000151, u"Note 121 status").Default(0.0f);
    R(0x80000152, u"Note 122 status").Default(0.0f);
    R(0x80000153, u"Note 123 status").Default(0.0f);
    R(0x80000154, u"Note 124 status").Default(0.0f);
    R(0x80000155, u"Note 125 status").Default(0.0f);
    R(0x80000156, u"Note 126 status").Default(0.0f);
    // Note 127 closes the block at 0x80000157, leaving one id.
    R(0x80000157, u"Note 127 status").Default(0.0f);
    // Dummy takes the last id, 0x80000158, index 344, the highest internal index GetDescriptor
    // accepts. It sets only the title, so its default stays the initial 0.5.
    R(0x80000158, u"Dummy");
}
} // namespace Sylo
