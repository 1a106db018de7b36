#pragma once
// The process-wide table that describes every parameter: title, ranges, default, steps and value
// names, knob curve, the editor's text mappings, value type, host flags and unit, and how state
// loads and the preset-modified mark treat it. Made and filled on first use, never destroyed,
// read-only once filled (and then read from every thread).
#include "WrapperLib/src/Params/ParamIds.h"
#include "WrapperLib/src/Params/ParamValue.h"

#include <cstdint>
#include <memory>

namespace Sylo
{
// Unit labels shown after a plain value.
namespace UnitLabels
{
enum : int32_t
{
    kHz = 0,
    kPercent = 1,
    kMs = 2,
    kDb = 3,
    kSemitones = 4,
    kCents = 5,
    kOctaves = 6,
    kNone = 7,
    kNumLabels = 8,
};
constexpr int32_t kCapacity = 128; // UTF-16 units per label text

// The label's text (empty for kNone); an index outside the table reports and yields the empty text.
const char16_t* GetText(int32_t label);
} // namespace UnitLabels

// The VST3 units the parameters belong to (the controller creates them).
namespace ParamUnits
{
enum : int32_t
{
    kRoot = 0,
    kMidiCc = 1,
    kModulationMatrix = 2,
    kVoiceProgrammer = 3,
    kFirstVoiceProgrammerParam = 4, // "Param 1".."Param 6": 4..9
    kKeyboardFollow = 10,
    kNumUnits = 11,
};
} // namespace ParamUnits

// The VST3 ParameterInfo flags that the table uses.
namespace ParamHostFlags
{
enum : int32_t
{
    kNone = 0,
    kCanAutomate = 1,
    kIsBypass = 0x10000,
};
} // namespace ParamHostFlags

struct ParamDescriptor
{
    static constexpr int32_t kTitleCapacity = 256;     // UTF-16 units, terminator included
    static constexpr int32_t kValueNameCapacity = 128; // UTF-16 units per value name slot
    static constexpr int32_t kNumGuiMappings = 4;
    static constexpr int32_t kNoGuiMapping = -1;
    static constexpr int32_t kDefaultGuiMapping = 0;

    using ValueName = char16_t[kValueNameCapacity];

    ParamDescriptor() = default;
    ParamDescriptor(const ParamDescriptor&) = delete;
    ParamDescriptor& operator=(const ParamDescriptor&) = delete;

    // A title is set.
    bool IsInitialized() const { return mTitle[0] != 0; }

    // The name of a discrete value; none for an index outside 0..mValsNumber - 1 (reported) or when
    // the parameter has no names.
    const char16_t* GetValueName(int32_t index) const;

    // The default as a host may see it: mDefault limited to 0..1. The MIDI controller forwarding
    // parameters keep -1 ("no value yet") in mDefault, which the processor and the preset code
    // rely on; a host is only ever given a normalised value.
    float GetHostDefaultNormalized() const;

    // The default of a kUInt parameter: mDefault truncated to an integer, so that -1 gives
    // 0xFFFFFFFF ("no parameter") without converting a negative float to an unsigned type.
    uint32_t GetDefaultUInt() const;

    bool mMidiLearnable = true;
    bool mIsDiscrete = false;
    int32_t mValsNumber = 1;
    const ValueName* mValueNames = nullptr; // mValsNumber names, constant data
    float mDisplayMin = 0.0f;
    float mDisplayMax = 1.0f;
    float mEngineMin = 0.0f;
    float mEngineMax = 1.0f;
    float mDefault = 0.5f;                  // normalised
    std::unique_ptr<uint8_t[]> mDefaultData; // kFloatArray128 and kData (and the preset type text)
    uint32_t mDefaultDataSize = 0;
    bool mDoubleClickReset = false;
    float mResetValue = 0.5f; // normalised; double-click reset and reset on load
    bool mResetOnLoad = false;
    int32_t mHostFlags = ParamHostFlags::kCanAutomate;
    char16_t mTitle[kTitleCapacity] = {};
    int32_t mUnitLabel = UnitLabels::kNone;
    int32_t mGuiMappingKinds[kNumGuiMappings] = {kDefaultGuiMapping, kNoGuiMapping, kNoGuiMapping, kNoGuiMapping};
    uint32_t mCurveKind = 0; // PotardMapping kind, linear
    int32_t mDataType = kFloat;
    bool mApplyLast = false;
    int32_t mUnit = ParamUnits::kRoot;
    bool mNoModify = false; // changes never set the preset-modified mark
};

class ParameterDescriptors
{
public:
    static constexpr uint32_t kNumVstDescriptors = VstParamIds::kNumParams;
    static constexpr uint32_t kNumInternalDescriptors = InternalParamIds::kNumInternalParams;

    // The descriptor of a VST id 0..289 or of an internal id with index 0..344; makes and fills
    // the table first if needed. Any other id reports and throws std::out_of_range; a table that
    // cannot be allocated throws std::runtime_error.
    static const ParamDescriptor& GetDescriptor(ParamId id);

    // Makes the table if needed and fills it once; later calls change nothing.
    static void FillDescriptors();

    static bool IsValidId(ParamId id);

    // Frees the table when the plug-in module is unloaded (nothing may use it afterwards).
    static void DestroyAtUnload();

private:
    ParameterDescriptors() = default;
    static ParameterDescriptors& Get();
    void Fill();

    ParamDescriptor mVst[kNumVstDescriptors];
    ParamDescriptor mInternal[kNumInternalDescriptors];
    int32_t mFillState = 0; // 1 once the fill has begun
};

// The product's rows, applied by the fill over descriptors that hold the initial values.
void FillSyloVstDescriptors(ParamDescriptor* descriptors);      // kNumVstDescriptors entries
void FillSyloInternalDescriptors(ParamDescriptor* descriptors); // kNumInternalDescriptors entries
} // namespace Sylo
