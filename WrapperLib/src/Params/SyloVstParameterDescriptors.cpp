// The product's host-visible parameters, one row per parameter in id order. Each row sets only what
// differs from a descriptor's initial values: automatable, MIDI learnable, unit "Root", linear
// curve, default text mapping, display and engine range 0..1, default 0.5.
#include "WrapperLib/src/Params/ParameterDescriptorRows.h"
#include "WrapperLib/src/PotardMappings/PotardMapping.h"

namespace Sylo
{
namespace
{
using DescriptorRows::Row;
using DescriptorRows::ValueName;

// Knob curves (generic kinds, then the product's).
constexpr uint32_t kCurveExp3 = PotardMappingKinds::kExponential3;
// These generic kinds come straight from PotardMappingKinds and are only ever passed to Curve.
// kCurveExp3 shapes both LFO rates and the free arpeggiator rate. kCurveExp5 shapes chorus rate,
// chorus spread, both free delay times and LFO2 fade-in.
constexpr uint32_t kCurveExp5 = PotardMappingKinds::kExponential5;
// Used for the two envelope attack times and the filter cutoff. These are the rows whose display
// spans the widest ratio: 0..7000 ms, and 20..15000 Hz.
constexpr uint32_t kCurveExp6_5 = PotardMappingKinds::kExponential6_5;
// Used only by the two sustain rows, whose display runs -60..0 dB.
constexpr uint32_t kCurveExpMinus5 = PotardMappingKinds::kExponentialMinus5;
// The product's own curve ids run consecutively from 4096, so each constant stays distinct from
// the others in this group. This one is shared by the ENV1 and ENV2 decay rows only.
constexpr uint32_t kCurveEnvelopeDecay = 4096;
// Shared by the three mixer rows (VCO1, VCO2 and SubOsc/Noise), each of which also sets its own
// text mapping through Gui.
constexpr uint32_t kCurveMixerLevel = 4097;
// Used by the single Portamento Time row, display 0..2000 ms.
constexpr uint32_t kCurvePortamentoTime = 4098;
// Used by the Master Volume row alone, together with kMasterVolumeCentre for both its default and
// its double-click target.
constexpr uint32_t kCurveMasterVolume = 4099;

// The product's text mappings of the editor.
constexpr int32_t kGuiMultiModeFilterMode = 4096;
// Editor text mapping ids also start at 4096, the same numbers as the curve ids above. They do not
// collide, because these are only handed to Gui and the curve ids only to Curve. This one and the
// next are passed as a pair to every voice programmer slider.
constexpr int32_t kGuiMultiTimbralPercent = 4097;
constexpr int32_t kGuiMultiTimbralCoarse = 4098;
// Each oscillator mix knob and each modulation amount knob gets its own mapping id. Their rows set
// Range without a unit label, leaving the shown text to this mapping.
constexpr int32_t kGuiVco1MixKnob = 4099;
constexpr int32_t kGuiVco2MixKnob = 4100;
constexpr int32_t kGuiSubOscNoiseMixKnob = 4101;
// VCO1 and VCO2 modulation amount rows use these two ids. The VCF modulation amount row instead
// carries kPercent and no Gui mapping.
constexpr int32_t kGuiVco1ModKnob = 4102;
constexpr int32_t kGuiVco2ModKnob = 4103;

// 0 dB on the master volume's -80..24 dB range: the centre of its curve.
constexpr float kMasterVolumeCentre = 10.0f / 13.0f;
// A MIDI controller forwarding parameter holds no value until its controller moves.
constexpr float kNoForwardedValue = -1.0f;

// Rows pass this to Flags to strip host automation. Because Flags is given kNone rather than
// having a bit removed, the value given replaces the row's whole flag set.
constexpr int32_t kNotAutomatable = ParamHostFlags::kNone;

// Two-state list shared by every toggle row. Entry 0 is OFF, so Default(0.0f) starts a toggle off
// and Default(1.0f) starts it on.
const ValueName kOffOn[] = {u"OFF", u"ON"};
// The first choice names the envelope that VCO1 may use. VCO2 and the filter use the list below,
// whose first entry is ENV2. All three source rows default to 0.0, the envelope.
const ValueName kEnv1Lfo1Lfo2[] = {u"ENV1", u"LFO1", u"LFO2"};
const ValueName kEnv2Lfo1Lfo2[] = {u"ENV2", u"LFO1", u"LFO2"};
// Shared by the SubOsc waveshape and the LFO2 waveshape. SubOsc starts at 1.0 (the end of its
// list), LFO2 at 0.0 (SIN).
const ValueName kSinSawSqr[] = {u"SIN", u"SAW", u"SQR"};
// Only two octave choices, so the row's Default(0.0f) lands on the first name, -2.
const ValueName kSubOctaves[] = {u"-2", u"-1"};
// Three states. The Arpeggiator row starts at 0.0, the OFF entry.
const ValueName kArpeggiatorModes[] = {u"OFF", u"ON", u"HOLD"};
// Four directions. The arpeggiator mode row starts at 0.0, UP.
const ValueName kArpeggiatorDirections[] = {u"UP", u"DOWN", u"UP/DOWN", u"RANDOM"};
// Four octave spans. The arpeggiator octave row starts at 0.0, one octave.
const ValueName kArpeggiatorOctaves[] = {u"1", u"2", u"3", u"4"};
// Used only by the chorus shape row, which starts at SIN.
const ValueName kSinNoise[] = {u"SIN", u"NOISE"};
// Six playing modes for the Playing Modes row, which starts at the first name, FWD.
const ValueName kPlayingModes[] = {u"FWD", u"BWD", u"FWD BWD", u"RANDOM", u"REASSIGN", u"FWD RETRIG"};

// Semitones -24..+24.
const ValueName kListA[] = {
    u"-24", u"-23", u"-22", u"-21", u"-20", u"-19", u"-18", u"-17", u"-16", u"-15", u"-14", u"-13", u"-12",
    u"-11", u"-10", u"-9",  u"-8",  u"-7",  u"-6",  u"-5",  u"-4",  u"-3",  u"-2",  u"-1",  u"0",
    u"+1",  u"+2",  u"+3",  u"+4",  u"+5",  u"+6",  u"+7",  u"+8",  u"+9",  u"+10", u"+11", u"+12",
    u"+13", u"+14", u"+15", u"+16", u"+17", u"+18", u"+19", u"+20", u"+21", u"+22", u"+23", u"+24"};
// LFO sync ratios.
const ValueName kListB[] = {u"1/32", u"1/16", u"1/12", u"1/8", u"1/6", u"1/4", u"1/3", u"3/8", u"1/2", u"2/3",
                            u"3/4",  u"1",    u"4/3",  u"3/2", u"2",   u"3",   u"4",   u"8",   u"16"};
// Arpeggiator rates.
const ValueName kListC[] = {u"2",    u"7/4",   u"3/2",  u"5/4",   u"1",     u"3/4",  u"1/2",
                            u"1/4",  u"1/4T",  u"1/8",  u"1/8T",  u"1/16",  u"1/16T", u"1/32",
                            u"1/32T", u"1/64", u"1/64T", u"1/128", u"1/128T", u"1/256"};
// Chorus rates.
const ValueName kListD[] = {u"Tempo / 16", u"Tempo / 15", u"Tempo / 14", u"Tempo / 13", u"Tempo / 12", u"Tempo / 11",
                            u"Tempo / 10", u"Tempo / 9",  u"Tempo / 8",  u"Tempo / 7",  u"Tempo / 6",  u"Tempo / 5",
                            u"Tempo / 4",  u"Tempo / 3",  u"Tempo / 2",  u"Tempo * 1",  u"Tempo * 2"};
// Delay times.
const ValueName kListE[] = {u"Tempo * 32",  u"Tempo * 16",  u"Tempo * 12", u"Tempo * 8",   u"Tempo * 6",   u"Tempo * 4",
                            u"Tempo * 3",   u"Tempo * 8/3", u"Tempo * 2",  u"Tempo * 3/2", u"Tempo * 4/3", u"Tempo * 1",
                            u"Tempo * 3/4", u"Tempo * 2/3", u"Tempo * 1/2", u"Tempo * 1/3", u"Tempo * 1/4"};
} // namespace

// Fills the descriptor array in place, one Row call per id from 0 through 289. The caller must
// pass at least 290 descriptors, because the id is used directly as the array index. Each row must
// already hold the initial values, since a row only overrides fields. Rows are independent of one
// another, so their order matters only for readability. Reordering or renumbering a row changes
// which host parameter id carries it.
void FillSyloVstDescriptors(ParamDescriptor* d)
{
    using namespace UnitLabels;
    using namespace ParamUnits;
    using namespace ParamHostFlags;
    // The lambda captures the descriptor pointer and wraps d[id] in a Row, so each statement below
    // can chain setters on that one descriptor. There is no bound check on id.
    const auto R = [d](uint32_t id, const char16_t* title) { return Row(d[id], title); };

    // The default and the double-click target are both 10/13. On the -80..24 dB span, 0 dB lies 80
    // dB above the bottom out of 104, and 80/104 reduces to 10/13, about 0.769. This is the only
    // row not centred at 0.5 that still double-click resets to its default.
    R(0, u"Master Volume").Range(-80.0f, 24.0f, kDb).Default(kMasterVolumeCentre).Curve(kCurveMasterVolume).DoubleClickReset(kMasterVolumeCentre);
    // With the linear curve, the default 0.5 gives 420 + 0.5 × 40 = 440 Hz. A double-click returns
    // the knob to that pitch.
    R(1, u"Master Tune").Range(420.0f, 460.0f, kHz).Default(0.5f).DoubleClickReset(0.5f);
    // The display shows cents while the engine receives -1..1, so 100 cents on screen is 1.0 in
    // the engine. The default 0.5 is the centre: 0 cents and engine value 0.
    R(2, u"VCO1 Freq (fine)").Range(-100.0f, 100.0f, kCents).Engine(-1.0f, 1.0f).Default(0.5f).DoubleClickReset(0.5f);
    // kListA has 49 names, one per semitone from -24 to +24, matching the numeric range. The
    // middle entry of the list is 0, which is where the default 0.5 sits. The same pairing is
    // repeated for VCO2 at id 7.
    R(3, u"VCO1 Freq (coarse)").Values(kListA).Range(-24.0f, 24.0f, kSemitones).Default(0.5f).DoubleClickReset(0.5f);
    // Display percent and engine value differ only by a factor of 100. For example, 10% is 0.1 and
    // 90% is 0.9, so the default 0.5 is a 50% pulse.
    R(4, u"VCO1 PW").Range(10.0f, 90.0f, kPercent).Engine(0.1f, 0.9f).Default(0.5f).DoubleClickReset(0.5f);
    // Range is given without a unit label. The knob's text instead comes from kGuiVco1ModKnob,
    // while the engine gets -1..1 centred at the default 0.5.
    R(5, u"VCO1 Modulation Amount").Range(-100.0f, 100.0f).Engine(-1.0f, 1.0f).Default(0.5f).Gui(kGuiVco1ModKnob).DoubleClickReset(0.5f);
    R(6, u"VCO2 Freq (fine)").Range(-100.0f, 100.0f, kCents).Engine(-1.0f, 1.0f).Default(0.5f).DoubleClickReset(0.5f);
    R(7, u"VCO2 Freq (coarse)").Values(kListA).Range(-24.0f, 24.0f, kSemitones).Default(0.5f).DoubleClickReset(0.5f);
    R(8, u"VCO2 PW").Range(10.0f, 90.0f, kPercent).Engine(0.1f, 0.9f).Default(0.5f).DoubleClickReset(0.5f);
    R(9, u"VCO2 Modulation Amount").Range(-100.0f, 100.0f).Engine(-1.0f, 1.0f).Default(0.5f).Gui(kGuiVco2ModKnob).DoubleClickReset(0.5f);
    // A plain toggle with no double-click target, starting OFF.
    R(10, u"VCO Hard Sync").Values(kOffOn).Default(0.0f);
    // Attack starts at 0.0, the bottom of 0..7000 ms, and is shaped by the 6.5 exponential curve.
    // ENV2 attack at id 14 repeats this exactly.
    R(11, u"ENV1 Attack").Range(0.0f, 7000.0f, kMs).Default(0.0f).Curve(kCurveExp6_5);
    // ENV1 decay starts at 0.1 on its 0..14000 ms curve, whereas ENV2 decay at id 15 starts at
    // 0.0.
    R(12, u"ENV1 Decay").Range(0.0f, 14000.0f, kMs).Default(0.1f).Curve(kCurveEnvelopeDecay);
    // Sustain starts at 1.0, the top of -60..0 dB, so it begins at 0 dB. The negative exponential
    // curve is shared only with ENV2 sustain.
    R(13, u"ENV1 Sustain").Range(-60.0f, 0.0f, kDb).Default(1.0f).Curve(kCurveExpMinus5);
    R(14, u"ENV2 Attack").Range(0.0f, 7000.0f, kMs).Default(0.0f).Curve(kCurveExp6_5);
    R(15, u"ENV2 Decay").Range(0.0f, 14000.0f, kMs).Default(0.0f).Curve(kCurveEnvelopeDecay);
    R(16, u"ENV2 Sustain").Range(-60.0f, 0.0f, kDb).Default(1.0f).Curve(kCurveExpMinus5);
    // Cutoff starts at 1.0, the top of the 20..15000 Hz curve.
    R(17, u"VCF Freq").Range(20.0f, 15000.0f, kHz).Default(1.0f).Curve(kCurveExp6_5);
    // No Range is set, so this row keeps the initial 0..1 display and engine span. Its text comes
    // from kGuiMultiModeFilterMode. Both default and double-click target are 0.175.
    R(18, u"VCF Mode").Default(0.175f).Gui(kGuiMultiModeFilterMode).DoubleClickReset(0.175f);
    // Resonance starts at 0 and has no double-click target, unlike the bipolar rows around it.
    R(19, u"VCF Res").Range(0.0f, 100.0f, kPercent).Engine(0.0f, 1.0f).Default(0.0f);
    // Unlike the VCO modulation amounts, this one shows a percent label and has no Gui mapping. It
    // still maps -100..100 onto engine -1..1 and starts centred.
    R(20, u"VCF Modulation Amount").Range(-100.0f, 100.0f, kPercent).Engine(-1.0f, 1.0f).Default(0.5f).DoubleClickReset(0.5f);
    // The three mixer rows share the mixer-level curve and the -100..100 display over engine
    // -1..1. VCO1 alone starts at 0.0 while double-click still targets 0.5, so its load default
    // and reset point differ.
    R(21, u"VCO1 Mix").Range(-100.0f, 100.0f).Engine(-1.0f, 1.0f).Default(0.0f).Curve(kCurveMixerLevel).Gui(kGuiVco1MixKnob).DoubleClickReset(0.5f);
    // Starts and double-click resets at 0.5, matching the SubOsc/Noise row below.
    R(22, u"VCO2 Mix").Range(-100.0f, 100.0f).Engine(-1.0f, 1.0f).Default(0.5f).Curve(kCurveMixerLevel).Gui(kGuiVco2MixKnob).DoubleClickReset(0.5f);
    R(23, u"SubOsc/Noise Mix").Range(-100.0f, 100.0f).Engine(-1.0f, 1.0f).Default(0.5f).Curve(kCurveMixerLevel).Gui(kGuiSubOscNoiseMixKnob).DoubleClickReset(0.5f);
    // LFO1 free rate spans 0.01..13 Hz on the cube-shaped curve, starting at 0.5. LFO2 at id 33
    // uses the same span but starts at 0.3.
    R(24, u"LFO1 Freq").Range(0.01f, 13.0f, kHz).Default(0.5f).Curve(kCurveExp3);
    R(25, u"LFO1 Sync").Values(kOffOn).Default(0.0f);
    // DefaultIndex picks a list entry directly rather than a 0..1 position. Index 5 in kListB is
    // 1/4. LFO2's ratio at id 34 uses the same index.
    R(26, u"LFO1 Freq ratio").Values(kListB).DefaultIndex(5);
    R(27, u"VCO1 Modulation Source").Values(kEnv1Lfo1Lfo2).Default(0.0f);
    R(28, u"VCO2 Modulation Source").Values(kEnv2Lfo1Lfo2).Default(0.0f);
    R(29, u"VCF Modulation Source").Values(kEnv2Lfo1Lfo2).Default(0.0f);
    R(30, u"SubOsc Pulse Width").Range(10.0f, 90.0f, kPercent).Engine(0.1f, 0.9f).Default(0.5f).DoubleClickReset(0.5f);
    // SubOsc starts at 1.0 in the three-name shape list, the last entry, SQR.
    R(31, u"SubOsc Waveshape").Values(kSinSawSqr).Default(1.0f);
    R(32, u"SubOsc Octave").Values(kSubOctaves).Default(0.0f);
    R(33, u"LFO2 Freq").Range(0.01f, 13.0f, kHz).Default(0.3f).Curve(kCurveExp3);
    R(34, u"LFO2 Freq ratio").Values(kListB).DefaultIndex(5);
    R(35, u"LFO2 Waveshape").Values(kSinSawSqr).Default(0.0f);
    R(36, u"LFO2 Sync").Values(kOffOn).Default(0.0f);
    // Unlike the coarse tuning rows, which reuse kListA, Transpose sets only a semitone label and
    // no numeric Range. The default 0.5 still lands on the middle name, 0.
    R(37, u"Transpose").Values(kListA).Label(kSemitones).Default(0.5f);
    R(38, u"Portamento On/Off").Values(kOffOn).Default(0.0f);
    // Portamento time spans 0..2000 ms on its own curve. Whether the glide is heard is governed by
    // the separate toggle at id 38, which starts OFF.
    R(39, u"Portamento Time").Range(0.0f, 2000.0f, kMs).Default(0.5f).Curve(kCurvePortamentoTime);
    R(40, u"Arpeggiator").Values(kArpeggiatorModes).Default(0.0f);
    R(41, u"Arpeggiator sync").Values(kOffOn).Default(0.0f);
    // Free-running arpeggiator rate, 0.01..50 Hz on the cube-shaped curve. The synced choice is a
    // separate row, selected by the toggle at id 41.
    R(42, u"Arpeggiator rate").Range(0.01f, 50.0f, kHz).Default(0.5f).Curve(kCurveExp3);
    // kListC has 20 entries, and index 11 is 1/16. The list runs from 2 down to 1/256, with
    // triplet variants tagged T.
    R(43, u"Arpeggiator rate (sync)").Values(kListC).DefaultIndex(11);
    R(44, u"Arpeggiator mode").Values(kArpeggiatorDirections).Default(0.0f);
    R(45, u"Arpeggiator octave").Values(kArpeggiatorOctaves).Default(0.0f);
    R(46, u"Overdrive drive").Range(0.0f, 100.0f, kPercent).Engine(0.0f, 1.0f).Default(0.5f);
    R(47, u"Overdrive dry/wet").Range(0.0f, 100.0f, kPercent).Engine(0.0f, 1.0f).Default(1.0f);
    R(48, u"Overdrive On/Off").Values(kOffOn).Default(0.0f);
    // Chorus rate starts at 0.0, the bottom of 0.01..5 Hz.
    R(49, u"Chorus rate").Range(0.01f, 5.0f, kHz).Default(0.0f).Curve(kCurveExp5);
    // kListD has 17 entries. Default 0.0 selects the first, Tempo / 16. The rate row above and
    // this one are alternatives chosen by the chorus tempo sync toggle at id 56.
    R(50, u"Chorus rate (sync)").Values(kListD).Default(0.0f);
    R(51, u"Chorus shape").Values(kSinNoise).Default(0.0f);
    R(52, u"Chorus feedback").Range(0.0f, 100.0f, kPercent).Engine(0.0f, 1.0f).Default(0.5f);
    // The engine delays by the stored value in samples at 44.1 kHz (at every rate, converted);
    // the display shows those milliseconds.
    R(53, u"Chorus delay").Range(230.0f / 44.1f, 2500.0f / 44.1f, kMs).Engine(230.0f, 2500.0f).Default(0.4f);
    // Depth and spread both start at 0.7. Spread alone adds the 5th-power curve on top of its
    // percent display.
    R(54, u"Chorus depth").Range(0.0f, 100.0f, kPercent).Engine(0.0f, 1.0f).Default(0.7f);
    R(55, u"Chorus spread").Range(0.0f, 100.0f, kPercent).Engine(0.0f, 1.0f).Default(0.7f).Curve(kCurveExp5);
    R(56, u"Chorus tempo sync").Values(kOffOn).Default(0.0f);
    // Chorus and delay dry/wet both start at 0.33, while overdrive dry/wet at id 47 starts fully
    // wet at 1.0.
    R(57, u"Chorus dry/wet").Range(0.0f, 100.0f, kPercent).Engine(0.0f, 1.0f).Default(0.33f);
    R(58, u"Chorus On/Off").Values(kOffOn).Default(0.0f);
    // Left and right free delay times share 0..5000 ms and the 5th-power curve. They start at 0.15
    // and 0.3 respectively.
    R(59, u"Delay Time left").Range(0.0f, 5000.0f, kMs).Default(0.15f).Curve(kCurveExp5);
    // kListE has 17 entries, and index 5 is Tempo * 4. The right channel's synced time at id 62
    // uses the same list and index.
    R(60, u"Delay Time left (sync)").Values(kListE).DefaultIndex(5);
    R(61, u"Delay Time right").Range(0.0f, 5000.0f, kMs).Default(0.3f).Curve(kCurveExp5);
    R(62, u"Delay Time right (sync)").Values(kListE).DefaultIndex(5);
    R(63, u"Delay feedback left").Range(0.0f, 100.0f, kPercent).Engine(0.0f, 1.0f).Default(0.7f);
    R(64, u"Delay feedback right").Range(0.0f, 100.0f, kPercent).Engine(0.0f, 1.0f).Default(0.5f);
    // The only delay toggle that starts ON.
    R(65, u"Delay Ping Pong").Values(kOffOn).Default(1.0f);
    R(66, u"Delay link").Values(kOffOn).Default(0.0f);
    R(67, u"Delay damping").Range(0.0f, 100.0f, kPercent).Engine(0.0f, 1.0f).Default(0.5f);
    R(68, u"Delay tempo sync").Values(kOffOn).Default(0.0f);
    // Display 0..100% is carried to engine 0.05..0.999. The default 0.5 is 50% on screen and,
    // through the linear curve, 0.05 + 0.5 × 0.949 = 0.5245 in the engine.
    R(69, u"Delay dry/wet").Range(0.0f, 100.0f, kPercent).Engine(0.0f, 1.0f).Default(0.33f);
    R(70, u"Delay On/Off").Values(kOffOn).Default(0.0f);
    // Voice programmer sliders fill ids 71..118: eight boards of six parameters. The id is 71 + 6
    // × (board − 1) + (param − 1); for example, board 3 param 4 is 71 + 12 + 3 = 86. The unit
    // depends only on the parameter number, so the same slot on every board shares one unit, from
    // kFirstVoiceProgrammerParam + 0 to + 5.
    R(71, u"Voice Progr board 1 param 1").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 0).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(72, u"Voice Progr board 1 param 2").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 1).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(73, u"Voice Progr board 1 param 3").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 2).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(74, u"Voice Progr board 1 param 4").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 3).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(75, u"Voice Progr board 1 param 5").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 4).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(76, u"Voice Progr board 1 param 6").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 5).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    // Board 2 restarts the unit offsets at + 0. Every board's first slider therefore lands in the
    // same unit as board 1's.
    R(77, u"Voice Progr board 2 param 1").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 0).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(78, u"Voice Progr board 2 param 2").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 1).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(79, u"Voice Progr board 2 param 3").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 2).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(80, u"Voice Progr board 2 param 4").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 3).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(81, u"Voice Progr board 2 param 5").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 4).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(82, u"Voice Progr board 2 param 6").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 5).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(83, u"Voice Progr board 3 param 1").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 0).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(84, u"Voice Progr board 3 param 2").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 1).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(85, u"Voice Progr board 3 param 3").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 2).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(86, u"Voice Progr board 3 param 4").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 3).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(87, u"Voice Progr board 3 param 5").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 4).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(88, u"Voice Progr board 3 param 6").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 5).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(89, u"Voice Progr board 4 param 1").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 0).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(90, u"Voice Progr board 4 param 2").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 1).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(91, u"Voice Progr board 4 param 3").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 2).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(92, u"Voice Progr board 4 param 4").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 3).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(93, u"Voice Progr board 4 param 5").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 4).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(94, u"Voice Progr board 4 param 6").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 5).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(95, u"Voice Progr board 5 param 1").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 0).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(96, u"Voice Progr board 5 param 2").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 1).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(97, u"Voice Progr board 5 param 3").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 2).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(98, u"Voice Progr board 5 param 4").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 3).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(99, u"Voice Progr board 5 param 5").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 4).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(100, u"Voice Progr board 5 param 6").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 5).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(101, u"Voice Progr board 6 param 1").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 0).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(102, u"Voice Progr board 6 param 2").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 1).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(103, u"Voice Progr board 6 param 3").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 2).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(104, u"Voice Progr board 6 param 4").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 3).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(105, u"Voice Progr board 6 param 5").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 4).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(106, u"Voice Progr board 6 param 6").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 5).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(107, u"Voice Progr board 7 param 1").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 0).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(108, u"Voice Progr board 7 param 2").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 1).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(109, u"Voice Progr board 7 param 3").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 2).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(110, u"Voice Progr board 7 param 4").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 3).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(111, u"Voice Progr board 7 param 5").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 4).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(112, u"Voice Progr board 7 param 6").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 5).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(113, u"Voice Progr board 8 param 1").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 0).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(114, u"Voice Progr board 8 param 2").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 1).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(115, u"Voice Progr board 8 param 3").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 2).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(116, u"Voice Progr board 8 param 4").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 3).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(117, u"Voice Progr board 8 param 5").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 4).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    R(118, u"Voice Progr board 8 param 6").Range(-1.0f, 1.0f).Default(0.5f).Unit(kFirstVoiceProgrammerParam + 5).Gui(kGuiMultiTimbralPercent, kGuiMultiTimbralCoarse).DoubleClickReset(0.5f);
    // Eight board toggles, ids 119..126, all in the kVoiceProgrammer unit and all starting ON.
    R(119, u"Board 1 On/Off").Values(kOffOn).Default(1.0f).Unit(kVoiceProgrammer);
    R(120, u"Board 2 On/Off").Values(kOffOn).Default(1.0f).Unit(kVoiceProgrammer);
    R(121, u"Board 3 On/Off").Values(kOffOn).Default(1.0f).Unit(kVoiceProgrammer);
    R(122, u"Board 4 On/Off").Values(kOffOn).Default(1.0f).Unit(kVoiceProgrammer);
    R(123, u"Board 5 On/Off").Values(kOffOn).Default(1.0f).Unit(kVoiceProgrammer);
    R(124, u"Board 6 On/Off").Values(kOffOn).Default(1.0f).Unit(kVoiceProgrammer);
    R(125, u"Board 7 On/Off").Values(kOffOn).Default(1.0f).Unit(kVoiceProgrammer);
    R(126, u"Board 8 On/Off").Values(kOffOn).Default(1.0f).Unit(kVoiceProgrammer);
    // The six per-parameter toggles, ids 127..132, each join the same unit as the matching slider
    // on every board. For example, param 3 On/Off uses offset + 2, as ids 73, 79 and 85 do.
    R(127, u"Voice Programmer param 1 On/Off").Values(kOffOn).Default(1.0f).Unit(kFirstVoiceProgrammerParam + 0);
    R(128, u"Voice Programmer param 2 On/Off").Values(kOffOn).Default(1.0f).Unit(kFirstVoiceProgrammerParam + 1);
    R(129, u"Voice Programmer param 3 On/Off").Values(kOffOn).Default(1.0f).Unit(kFirstVoiceProgrammerParam + 2);
    R(130, u"Voice Programmer param 4 On/Off").Values(kOffOn).Default(1.0f).Unit(kFirstVoiceProgrammerParam + 3);
    R(131, u"Voice Programmer param 5 On/Off").Values(kOffOn).Default(1.0f).Unit(kFirstVoiceProgrammerParam + 4);
    R(132, u"Voice Programmer param 6 On/Off").Values(kOffOn).Default(1.0f).Unit(kFirstVoiceProgrammerParam + 5);
    // Six keyboard-follow toggles, ids 133..138, all in kKeyboardFollow and all starting ON.
    // Unlike the voice programmer toggles, they do not get a unit each.
    R(133, u"Keyboard Follow param 1 On/Off").Values(kOffOn).Default(1.0f).Unit(kKeyboardFollow);
    R(134, u"Keyboard Follow param 2 On/Off").Values(kOffOn).Default(1.0f).Unit(kKeyboardFollow);
    R(135, u"Keyboard Follow param 3 On/Off").Values(kOffOn).Default(1.0f).Unit(kKeyboardFollow);
    R(136, u"Keyboard Follow param 4 On/Off").Values(kOffOn).Default(1.0f).Unit(kKeyboardFollow);
    R(137, u"Keyboard Follow param 5 On/Off").Values(kOffOn).Default(1.0f).Unit(kKeyboardFollow);
    R(138, u"Keyboard Follow param 6 On/Off").Values(kOffOn).Default(1.0f).Unit(kKeyboardFollow);
    // Six modes, starting at the first, FWD.
    R(139, u"Playing Modes").Values(kPlayingModes).Default(0.0f);
    // The voice programmer master toggle sits in kVoiceProgrammer with the board toggles. The
    // keyboard-follow master on the next row sits in kKeyboardFollow.
    R(140, u"Voice Programmer On/Off").Values(kOffOn).Default(1.0f).Unit(kVoiceProgrammer);
    R(141, u"Keyboard Follow On/Off").Values(kOffOn).Default(1.0f).Unit(kKeyboardFollow);
    // Clip starts OFF and keeps the initial Root unit.
    R(142, u"Clip On/Off").Values(kOffOn).Default(0.0f);
    // The modulation matrix master toggle and its eight amounts, ids 143..151, share
    // kModulationMatrix.
    R(143, u"Modulation Matrix On/Off").Values(kOffOn).Default(1.0f).Unit(kModulationMatrix);
    // Each amount shows -1..1 without a unit label and starts and double-click resets at the
    // centre, 0.5.
    R(144, u"Modulation 1 Amount").Range(-1.0f, 1.0f).Default(0.5f).Unit(kModulationMatrix).DoubleClickReset(0.5f);
    R(145, u"Modulation 2 Amount").Range(-1.0f, 1.0f).Default(0.5f).Unit(kModulationMatrix).DoubleClickReset(0.5f);
    R(146, u"Modulation 3 Amount").Range(-1.0f, 1.0f).Default(0.5f).Unit(kModulationMatrix).DoubleClickReset(0.5f);
    R(147, u"Modulation 4 Amount").Range(-1.0f, 1.0f).Default(0.5f).Unit(kModulationMatrix).DoubleClickReset(0.5f);
    R(148, u"Modulation 5 Amount").Range(-1.0f, 1.0f).Default(0.5f).Unit(kModulationMatrix).DoubleClickReset(0.5f);
    R(149, u"Modulation 6 Amount").Range(-1.0f, 1.0f).Default(0.5f).Unit(kModulationMatrix).DoubleClickReset(0.5f);
    R(150, u"Modulation 7 Amount").Range(-1.0f, 1.0f).Default(0.5f).Unit(kModulationMatrix).DoubleClickReset(0.5f);
    R(151, u"Modulation 8 Amount").Range(-1.0f, 1.0f).Default(0.5f).Unit(kModulationMatrix).DoubleClickReset(0.5f);
    // LFO2 fade-in spans 0..12000 ms on the 5th-power curve, starting at 0.
    R(152, u"LFO2 Fade In").Range(0.0f, 12000.0f, kMs).Default(0.0f).Curve(kCurveExp5);
    R(153, u"LFO2 Retrig").Values(kOffOn).Default(0.0f);
    // Overdrive damping is the only percent row whose engine span does not run from 0 to 1. See
    // the worked value above.
    R(154, u"Overdrive damping").Range(0.0f, 100.0f, kPercent).Engine(0.05f, 0.999f).Default(0.5f);
    // Pitch-bend, Mod-Wheel, Aftertouch and Sustain are not offered to host automation. Each
    // passes the same value to ResetOnLoad as to Default, and each is marked NoModify. Pitch-bend
    // rests at the centre, 0.5; the other three rest at 0.
    R(155, u"Pitch-bend").Default(0.5f).Flags(kNotAutomatable).ResetOnLoad(0.5f).NoModify();
    R(156, u"Mod-Wheel").Default(0.0f).Flags(kNotAutomatable).ResetOnLoad(0.0f).NoModify();
    R(157, u"Aftertouch").Default(0.0f).Flags(kNotAutomatable).ResetOnLoad(0.0f).NoModify();
    // Sustain is the only one of the four performance rows with named states.
    R(158, u"Sustain").Values(kOffOn).Default(0.0f).Flags(kNotAutomatable).ResetOnLoad(0.0f).NoModify();
    // 128 controller rows follow, ids 159..286. Controller n is at id 159 + n. Each starts at
    // kNoForwardedValue, which lies outside the 0..1 span every other default uses. ResetOnLoad
    // puts it back to that same -1. These rows are in the kMidiCc unit and, unlike the performance
    // rows above, are not marked NoModify.
    R(159, u"MIDICC 0 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(160, u"MIDICC 1 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(161, u"MIDICC 2 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(162, u"MIDICC 3 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(163, u"MIDICC 4 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(164, u"MIDICC 5 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(165, u"MIDICC 6 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(166, u"MIDICC 7 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(167, u"MIDICC 8 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(168, u"MIDICC 9 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(169, u"MIDICC 10 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(170, u"MIDICC 11 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(171, u"MIDICC 12 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(172, u"MIDICC 13 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(173, u"MIDICC 14 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(174, u"MIDICC 15 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(175, u"MIDICC 16 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(176, u"MIDICC 17 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(177, u"MIDICC 18 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(178, u"MIDICC 19 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(179, u"MIDICC 20 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(180, u"MIDICC 21 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(181, u"MIDICC 22 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(182, u"MIDICC 23 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(183, u"MIDICC 24 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(184, u"MIDICC 25 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(185, u"MIDICC 26 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(186, u"MIDICC 27 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(187, u"MIDICC 28 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(188, u"MIDICC 29 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(189, u"MIDICC 30 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(190, u"MIDICC 31 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(191, u"MIDICC 32 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(192, u"MIDICC 33 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(193, u"MIDICC 34 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(194, u"MIDICC 35 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(195, u"MIDICC 36 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(196, u"MIDICC 37 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(197, u"MIDICC 38 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(198, u"MIDICC 39 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(199, u"MIDICC 40 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(200, u"MIDICC 41 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(201, u"MIDICC 42 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(202, u"MIDICC 43 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(203, u"MIDICC 44 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(204, u"MIDICC 45 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(205, u"MIDICC 46 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(206, u"MIDICC 47 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(207, u"MIDICC 48 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(208, u"MIDICC 49 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(209, u"MIDICC 50 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(210, u"MIDICC 51 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(211, u"MIDICC 52 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(212, u"MIDICC 53 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(213, u"MIDICC 54 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(214, u"MIDICC 55 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(215, u"MIDICC 56 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(216, u"MIDICC 57 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(217, u"MIDICC 58 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(218, u"MIDICC 59 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(219, u"MIDICC 60 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(220, u"MIDICC 61 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(221, u"MIDICC 62 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(222, u"MIDICC 63 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    // Controller 64 sits at 159 + 64 = 223.
    R(223, u"MIDICC 64 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(224, u"MIDICC 65 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(225, u"MIDICC 66 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(226, u"MIDICC 67 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(227, u"MIDICC 68 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(228, u"MIDICC 69 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(229, u"MIDICC 70 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(230, u"MIDICC 71 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(231, u"MIDICC 72 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(232, u"MIDICC 73 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(233, u"MIDICC 74 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(234, u"MIDICC 75 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(235, u"MIDICC 76 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(236, u"MIDICC 77 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(237, u"MIDICC 78 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(238, u"MIDICC 79 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(239, u"MIDICC 80 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(240, u"MIDICC 81 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(241, u"MIDICC 82 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(242, u"MIDICC 83 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(243, u"MIDICC 84 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(244, u"MIDICC 85 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(245, u"MIDICC 86 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(246, u"MIDICC 87 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(247, u"MIDICC 88 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(248, u"MIDICC 89 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(249, u"MIDICC 90 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(250, u"MIDICC 91 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(251, u"MIDICC 92 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(252, u"MIDICC 93 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(253, u"MIDICC 94 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(254, u"MIDICC 95 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(255, u"MIDICC 96 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(256, u"MIDICC 97 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(257, u"MIDICC 98 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(258, u"MIDICC 99 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(259, u"MIDICC 100 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(260, u"MIDICC 101 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(261, u"MIDICC 102 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(262, u"MIDICC 103 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(263, u"MIDICC 104 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(264, u"MIDICC 105 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(265, u"MIDICC 106 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(266, u"MIDICC 107 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(267, u"MIDICC 108 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(268, u"MIDICC 109 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(269, u"MIDICC 110 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(270, u"MIDICC 111 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(271, u"MIDICC 112 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(272, u"MIDICC 113 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(273, u"MIDICC 114 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(274, u"MIDICC 115 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(275, u"MIDICC 116 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(276, u"MIDICC 117 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(277, u"MIDICC 118 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(278, u"MIDICC 119 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(279, u"MIDICC 120 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(280, u"MIDICC 121 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(281, u"MIDICC 122 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(282, u"MIDICC 123 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(283, u"MIDICC 124 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(284, u"MIDICC 125 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    R(285, u"MIDICC 126 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    // Controller 127 is the last, at 159 + 127 = 286.
    R(286, u"MIDICC 127 Assignment Helper").Default(kNoForwardedValue).Unit(kMidiCc).Flags(kNotAutomatable).ResetOnLoad(kNoForwardedValue);
    // AllSoundsOff and AllNotesOff are toggles that are not host-automatable. They reset to OFF on
    // load and are marked NoModify, like the performance rows.
    R(287, u"AllSoundsOff").Values(kOffOn).Default(0.0f).Flags(kNotAutomatable).ResetOnLoad(0.0f).NoModify();
    R(288, u"AllNotesOff").Values(kOffOn).Default(0.0f).Flags(kNotAutomatable).ResetOnLoad(0.0f).NoModify();
    // Bypass is the one row given a flag set beyond automation. Since Flags replaces the set, as
    // the kNone rows show, it lists kCanAutomate together with kIsBypass so the host can both
    // automate it and treat it as the bypass switch.
    R(289, u"Bypass").Values(kOffOn).Default(0.0f).Flags(kCanAutomate | kIsBypass);
}
} // namespace Sylo
