/*
 * Declares, as plain C++ types, the records, callback signatures and numeric codes through which a
 * VST 2.4 host and plug-in talk. The plug-in's main entry receives the host callback and returns
 * an AEffect. From then on the host calls the plug-in through that record's function pointers and
 * sends EffectOpcodes through its dispatcher. The plug-in calls back through the host callback
 * with AudioMasterOpcodes. Nothing here allocates or runs code except FourCC, which is evaluated
 * at compile time.
 */
#pragma once
// Our own declarations of the VST 2.4 binary interface: the records, callbacks, opcodes and flags
// that a VST 2.4 host and plug-in exchange. Only what our adaptor and our host linker use is
// declared. Field order and sizes are fixed by the hosts that load these plug-ins; the asserts at
// the end hold them to that layout on 64-bit Linux.
#include <cstddef>
#include <cstdint>

namespace Sylo::Vst2
{
// Declared ahead so that the callback types below can take an AEffect* before the record itself is
// defined.
struct AEffect;

using VstIntPtr = std::intptr_t;
using VstInt32 = std::int32_t;
using VstInt16 = std::int16_t;

// The host's callback and the plug-in's entry points.
using HostCallback = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt);
using DispatcherProc = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                     float opt);
using ProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames);
using ProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs, VstInt32 sampleFrames);
using SetParameterProc = void (*)(AEffect* effect, VstInt32 index, float value);
using GetParameterProc = float (*)(AEffect* effect, VstInt32 index);
using PluginMainProc = AEffect* (*)(HostCallback host);

// Packs four characters into one 32-bit value with the first character in the top byte, so the
// value's bytes, read in big-endian order, spell the characters in their given order.
constexpr VstInt32 FourCC(char a, char b, char c, char d)
{
    // Each char is cast through unsigned char before widening, so a char above 0x7F is not
    // sign-extended; otherwise its set high bits would be ORed over the other three bytes.
    return static_cast<VstInt32>((static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24)
                                 | (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16)
                                 | (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8)
                                 | static_cast<std::uint32_t>(static_cast<unsigned char>(d)));
}

// The value that AEffect::magic must carry.
constexpr VstInt32 kEffectMagic = FourCC('V', 's', 't', 'P');

// On 64-bit, four bytes of padding after magic and four more after flags put dispatcher at 8,
// numPrograms at 40 and resvd1 at 64, and pointer alignment also places object at 96, as the
// asserts below require.
struct AEffect
{
    VstInt32 magic;
    // Takes an EffectOpcodes value; index, value, ptr and opt carry that opcode's arguments, and
    // the return value carries its result.
    DispatcherProc dispatcher;
    ProcessProc process; // accumulating processing; unused since 2.4
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;
    VstIntPtr resvd1;
    VstIntPtr resvd2;
    VstInt32 initialDelay;
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    void* object; // the plug-in's own object
    void* user;   // the host's own pointer
    VstInt32 uniqueID;
    VstInt32 version;
    ProcessProc processReplacing;
    ProcessDoubleProc processDoubleReplacing;
    // Pads the record to 192 bytes on 64-bit: processDoubleReplacing ends at byte 136, and 56 more
    // bytes follow.
    char future[56];
};

// Each enumerator is a single bit, and they are combined with | into AEffect::flags.
enum EffectFlags : VstInt32
{
    effFlagsHasEditor = 1 << 0,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Host to plug-in, through the dispatcher.
enum EffectOpcodes : VstInt32
{
    // Hosts send each value as a raw integer, and the numbers skip values, so no enumerator may be
    // renumbered or reordered. The same holds for AudioMasterOpcodes.
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetProgramNameIndexed = 29,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effSetSpeakerArrangement = 42,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effIdle = 53,
    effGetParameterProperties = 56,
    effGetVstVersion = 58,
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetProcessPrecision = 77,
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

// Plug-in to host, through the host callback.
enum AudioMasterOpcodes : VstInt32
{
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterCanDo = 37,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

enum PlugCategory : VstInt32
{
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
};

enum VstEventTypes : VstInt32
{
    kVstMidiType = 1,
    kVstSysExType = 6,
};

// Any event: the common head and room for the type's own fields.
struct VstEvent
{
    // Selects the real layout. A kVstMidiType event is read as a VstMidiEvent, which shares these
    // first four fields and is the same 32 bytes long.
    VstInt32 type;
    VstInt32 byteSize; // size of the record after these first two fields
    VstInt32 deltaFrames;
    VstInt32 flags;
    // Room for the type's own fields, so that a VstEvent is as large as a VstMidiEvent (32 bytes).
    char data[16];
};

struct VstMidiEvent
{
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 noteLength;
    VstInt32 noteOffset;
    // Starts at offset 24, right after the six int32 fields.
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// A block of events; hosts allocate it with as many pointers as they pass.
struct VstEvents
{
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[2];
};

// The eight doubles fill 64 bytes, so timeSigNumerator lands at 64, and the six int32 fields bring
// the total to 88 with no padding.
struct VstTimeInfo
{
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;
    VstInt32 smpteFrameRate;
    VstInt32 samplesToNextClock;
    VstInt32 flags;
};

enum VstTimeInfoFlags : VstInt32
{
    kVstTransportChanged = 1,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
};

// Four 16-bit edges and no padding, giving the 8 bytes asserted below.
struct ERect
{
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};

// Three floats take 12 bytes and label 64 more, so flags sits at 76. The five int32 fields end at
// 96, where shortLabel begins; after the four int16 fields, categoryLabel and future, the record
// closes at 152.
struct VstParameterProperties
{
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[64];
    VstInt32 flags;
    VstInt32 minInteger;
    VstInt32 maxInteger;
    VstInt32 stepInteger;
    VstInt32 largeStepInteger;
    char shortLabel[8];
    VstInt16 displayIndex;
    VstInt16 category;
    VstInt16 numParametersInCategory;
    VstInt16 reserved;
    char categoryLabel[24];
    char future[16];
};

enum VstParameterFlags : VstInt32
{
    kVstParameterIsSwitch = 1 << 0,
    kVstParameterUsesIntegerMinMax = 1 << 1,
    kVstParameterUsesFloatStep = 1 << 2,
    kVstParameterUsesIntStep = 1 << 3,
    kVstParameterCanRamp = 1 << 6,
};

// Text buffer sizes (with the terminating NUL) that hosts pass.
constexpr int kVstMaxProgNameLen = 24;
// Each size counts the terminating NUL, so 8 leaves 7 visible characters for a parameter string.
constexpr int kVstMaxParamStrLen = 8;
constexpr int kVstMaxEffectNameLen = 32;
constexpr int kVstMaxVendorStrLen = 64;
constexpr int kVstMaxProductStrLen = 64;
constexpr int kVstMaxLabelLen = 64;
constexpr int kVstMaxShortLabelLen = 8;

constexpr VstInt32 kVstVersion = 2400;

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
// These checks involve pointer-sized fields, so they can hold only where pointers are 64 bits; the
// checks after the #endif hold for any pointer size.
static_assert(sizeof(AEffect) == 192, "AEffect layout");
static_assert(offsetof(AEffect, dispatcher) == 8, "AEffect layout");
static_assert(offsetof(AEffect, numPrograms) == 40, "AEffect layout");
static_assert(offsetof(AEffect, resvd1) == 64, "AEffect layout");
static_assert(offsetof(AEffect, object) == 96, "AEffect layout");
static_assert(offsetof(AEffect, uniqueID) == 112, "AEffect layout");
static_assert(offsetof(AEffect, processReplacing) == 120, "AEffect layout");
// A four-byte count padded to 8, an 8-byte reserved field and two 8-byte pointers give 32.
static_assert(sizeof(VstEvents) == 32, "VstEvents layout");
#endif
// These records contain no pointers, so their sizes are checked on every target.
static_assert(sizeof(VstEvent) == 32, "VstEvent layout");
static_assert(sizeof(VstMidiEvent) == 32, "VstMidiEvent layout");
static_assert(offsetof(VstMidiEvent, midiData) == 24, "VstMidiEvent layout");
static_assert(sizeof(VstTimeInfo) == 88, "VstTimeInfo layout");
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64, "VstTimeInfo layout");
static_assert(sizeof(ERect) == 8, "ERect layout");
static_assert(sizeof(VstParameterProperties) == 152, "VstParameterProperties layout");
static_assert(offsetof(VstParameterProperties, flags) == 76, "VstParameterProperties layout");
static_assert(offsetof(VstParameterProperties, shortLabel) == 96, "VstParameterProperties layout");
} // namespace Sylo::Vst2
