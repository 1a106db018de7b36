#pragma once
// The script and the call log of the mock VST 2.4 plug-in. Tests set the script before they load
// the plug-in and read the log afterwards; every call the plug-in receives and every answer of its
// host is logged as one line of text.
#include "PlatformLayers/vst2/VstInterface.h"

#include <cstdint>
#include <string>
#include <vector>

#define SYLO_MOCK_EXPORT __attribute__((visibility("default")))

namespace Sylo::MockVst2
{
struct Script
{
    bool mNullEffect = false;   // VSTPluginMain answers null
    bool mNoName = false;       // effGetEffectName answers 0
    std::string mName = "Mock Engine";
    Vst2::VstInt32 mUniqueId = Vst2::FourCC('V', 't', 'Q', 'm');
    Vst2::VstInt32 mNumParams = 8;
    Vst2::VstInt32 mNumInputs = 0;
    Vst2::VstInt32 mNumOutputs = 2;
    std::vector<int> mNotAutomatable;  // parameter indexes effCanBeAutomated answers 0 for
    std::vector<int> mSwitches;        // parameter indexes with the switch flag
    bool mNoProperties = false;        // effGetParameterProperties answers 0
    std::vector<uint8_t> mChunk{1, 2, 3, 4, 5};
    bool mHasRect = true;
    Vst2::ERect mRect{0, 0, 300, 500};
    bool mLogProcess = true;           // log processReplacing and the time it got
    Vst2::VstIntPtr mKeyAnswer = 1;    // effEditKeyDown / effEditKeyUp answer
    float mDefaultValue = 0.5f;
};

// One live instance of the plug-in.
struct Instance
{
    Vst2::AEffect* mEffect = nullptr;
    Vst2::HostCallback mHost = nullptr;
    std::vector<float> mParams;
    std::vector<uint8_t> mChunk;
    std::vector<uint8_t> mLastSetChunk;
    int64_t mRendered = 0;
    Vst2::ERect mRect{};
};

SYLO_MOCK_EXPORT Script& GetScript();
SYLO_MOCK_EXPORT void Reset();
SYLO_MOCK_EXPORT void Log(const std::string& line);
SYLO_MOCK_EXPORT std::vector<std::string> GetLog();
SYLO_MOCK_EXPORT void ClearLog();

SYLO_MOCK_EXPORT void AddInstance(Instance* instance);
SYLO_MOCK_EXPORT void RemoveInstance(Instance* instance);
SYLO_MOCK_EXPORT int InstanceCount();
SYLO_MOCK_EXPORT Instance* FindInstance(const Vst2::AEffect* effect);
// Calls the host callback of an instance, as the plug-in would.
SYLO_MOCK_EXPORT Vst2::VstIntPtr CallHost(Vst2::AEffect* effect, Vst2::VstInt32 opcode, Vst2::VstInt32 index,
                                          Vst2::VstIntPtr value, void* ptr, float opt);
} // namespace Sylo::MockVst2
