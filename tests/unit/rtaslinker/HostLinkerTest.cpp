// The VST 2.4 host side of the RTAS adaptor against the mock plug-in: finding and loading the file,
// the linker's life, the host callback and the linker list.
#include "PlatformLayers/rtas/DAEError.h"
#include "src/rtaswrapper/VSTaudioMaster.h"
#include "tests/support/AssertCapture.h"
#include "tests/unit/rtaslinker/LinkerRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace Sylo
{
namespace
{
using TestSupport::InstallRig;
using TestSupport::RecordingProcess;

int32_t ErrorOf(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const CDAEError& e)
    {
        return e.GetErrorCode();
    }
    return 0;
}

Vst2::VstIntPtr HostCall(Vst2::AEffect* e, Vst2::VstInt32 opcode, Vst2::VstInt32 index = 0, float opt = 0.0f,
                         void* ptr = nullptr)
{
    return MockVst2::CallHost(e, opcode, index, 0, ptr, opt);
}

class HostLinker : public testing::Test
{
protected:
    void SetUp() override { mRig.Install(SYLO_MOCK_VST2_BINARY); }

    InstallRig mRig;
    RecordingProcess mProcess;
};

TEST(HostCallback, AnswersVersionAndStringsForAnyEffect)
{
    TestSupport::AssertCapture asserts;
    Vst2::AEffect stranger{};
    for (Vst2::AEffect* e : {static_cast<Vst2::AEffect*>(nullptr), &stranger})
    {
        EXPECT_EQ(VstAudioMasterCallback(e, Vst2::audioMasterVersion, 0, 0, nullptr, 0.0f), 2);
        for (Vst2::VstInt32 opcode : {Vst2::audioMasterGetVendorString, Vst2::audioMasterGetProductString})
        {
            char text[64];
            std::memset(text, 'x', sizeof(text));
            EXPECT_EQ(VstAudioMasterCallback(e, opcode, 0, 0, text, 0.0f), 1);
            EXPECT_EQ(std::memcmp(text, "ProTools", 9), 0);
            EXPECT_EQ(text[9], 'x') << "more than the 9 bytes written";
        }
        // Opcodes 1, 32 and 33 aside, an effect that no linker owns gets 0.
        for (Vst2::VstInt32 opcode : {0, 3, 7, 16, 42, 43, 44, 45, 99})
            EXPECT_EQ(VstAudioMasterCallback(e, opcode, 0, 0, nullptr, 0.0f), 0) << opcode;
    }
    EXPECT_GT(asserts.CountOf("effect != 0"), 0);
}

TEST_F(HostLinker, ReadsTheEffectAndAnswersItsCallbacks)
{
    auto path = mRig.Path();
    CVST2HostLinker linker(path.get(), &mProcess);
    ASSERT_NE(linker.mAEffect, nullptr);
    EXPECT_EQ(linker.mUniqueID, Vst2::FourCC('V', 't', 'Q', 'm'));
    EXPECT_EQ(linker.mNumParams, 8);
    EXPECT_EQ(linker.mNumInputs, 0);
    EXPECT_EQ(linker.mNumOutputs, 2);
    EXPECT_EQ(linker.mTag, 0x56535477);
    EXPECT_STREQ(linker.GetEffectName(), "Mock Engine");
    EXPECT_EQ(LinkerList::Find(linker.mAEffect), &linker);
    Vst2::AEffect* e = linker.mAEffect;

    // Automation, begin and end edit of parameter k reach control k + 2.
    for (int k : {0, 1, 5})
    {
        EXPECT_EQ(HostCall(e, Vst2::audioMasterAutomate, k, 0.25f + 0.1f * static_cast<float>(k)), 0);
        HostCall(e, Vst2::audioMasterBeginEdit, k);
        HostCall(e, Vst2::audioMasterEndEdit, k);
    }
    ASSERT_EQ(mProcess.mValues.size(), 3u);
    EXPECT_EQ(mProcess.mValues[0].mControl, 2);
    EXPECT_FLOAT_EQ(static_cast<float>(mProcess.mValues[0].mValue), 0.25f);
    EXPECT_EQ(mProcess.mValues[1].mControl, 3);
    EXPECT_EQ(mProcess.mValues[2].mControl, 7);
    EXPECT_FLOAT_EQ(static_cast<float>(mProcess.mValues[2].mValue), 0.75f);
    EXPECT_EQ(mProcess.mTouched, (std::vector<int32_t>{2, 3, 7}));
    EXPECT_EQ(mProcess.mReleased, (std::vector<int32_t>{2, 3, 7}));

    EXPECT_EQ(HostCall(e, Vst2::audioMasterIdle), 0);
    EXPECT_EQ(mProcess.mIdles.load(), 1);
    EXPECT_EQ(HostCall(e, Vst2::audioMasterGetSampleRate), 48000);
    // Above audioMasterEndEdit, and unlisted opcodes below it, answer 0.
    EXPECT_EQ(HostCall(e, 45), 0);
    EXPECT_EQ(HostCall(e, Vst2::audioMasterCanDo, 0, 0.0f, const_cast<char*>("sendVstEvents")), 0);

    // The display update copies every parameter into its control.
    mProcess.mValues.clear();
    linker.SetParameter(4, 0.125f);
    EXPECT_EQ(HostCall(e, Vst2::audioMasterUpdateDisplay), 0);
    ASSERT_EQ(mProcess.mValues.size(), 8u);
    EXPECT_EQ(mProcess.mValues[4].mControl, 6);
    EXPECT_FLOAT_EQ(static_cast<float>(mProcess.mValues[4].mValue), 0.125f);
}

// The time information carries the process's integer sample rate, and a tempo only when the
// process knows one (with its fraction).
TEST_F(HostLinker, TimeInformation)
{
    auto path = mRig.Path();
    CVST2HostLinker linker(path.get(), &mProcess);
    mProcess.mSampleRate = 44100;
    auto* time = reinterpret_cast<Vst2::VstTimeInfo*>(HostCall(linker.mAEffect, Vst2::audioMasterGetTime));
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->sampleRate, 44100.0);
    EXPECT_EQ(time->tempo, 0.0);
    EXPECT_EQ(time->flags, 0);
    EXPECT_EQ(time->samplePos, 0.0);
    mProcess.mTempo = 120.5;
    time = reinterpret_cast<Vst2::VstTimeInfo*>(HostCall(linker.mAEffect, Vst2::audioMasterGetTime));
    EXPECT_EQ(time->tempo, 120.5);
    EXPECT_EQ(time->flags, 0x400);
    // What the plug-in reads while rendering.
    float left[64], right[64];
    float* outputs[2] = {left, right};
    linker.mAEffect->processReplacing(linker.mAEffect, nullptr, outputs, 64);
    EXPECT_EQ(left[0], 44100.0f);
    EXPECT_EQ(left[1], 120.5f);
}

TEST_F(HostLinker, GoldenTraceOfALife)
{
    auto path = mRig.Path();
    {
        CVST2HostLinker linker(path.get(), &mProcess);
        linker.SetParameter(3, 0.25f);
        linker.SendHighlight(4, 7);
        linker.SendHighlight(0, -1);
    }
    const std::vector<std::string> expected = {
        "VSTPluginMain version 2",
        "host getSampleRate 0", // from inside the entry point: no linker knows the instance yet
        "dispatcher 45 0 0 0",  // effGetEffectName
        "setParameter 3 0.25",
        "setParameter 100004 7",
        "setParameter 100000 -1",
        "dispatcher 1 0 0 0", // effClose
    };
    EXPECT_EQ(MockVst2::GetLog(), expected);
    EXPECT_EQ(MockVst2::InstanceCount(), 0);
    EXPECT_FALSE(InstallRig::IsLoaded(SYLO_MOCK_VST2_BINARY));
}

TEST_F(HostLinker, UnnamedEffectGetsTheEngineName)
{
    MockVst2::GetScript().mNoName = true;
    auto path = mRig.Path();
    CVST2HostLinker linker(path.get(), &mProcess);
    EXPECT_STREQ(linker.GetEffectName(), "Melvora Engine");
}

// Each failure raises its code, and the plug-in file is not left loaded.
TEST_F(HostLinker, FailuresRaiseTheirCodesAndUnload)
{
    TestSupport::AssertCapture asserts;
    struct Case
    {
        const char* mName;
        std::function<void(InstallRig&)> mPrepare;
        int32_t mCode;
    };
    const Case cases[] = {
        {"no file in the folder", [](InstallRig& r) { std::filesystem::remove(r.mInstall + "/vst2.dll"); }, -7055},
        {"a file without VSTPluginMain", [](InstallRig& r) { r.Install(SYLO_MOCK_VST2_SCRIPT_BINARY); }, -7055},
        {"not a library", [](InstallRig& r) {
             std::filesystem::remove(r.mInstall + "/vst2.dll");
             FILE* f = std::fopen((r.mInstall + "/vst2.dll").c_str(), "w");
             std::fputs("text", f);
             std::fclose(f);
         }, -7055},
        {"VSTPluginMain answers null", [](InstallRig&) { MockVst2::GetScript().mNullEffect = true; }, -7054},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        mRig.UseSubfolder("case" + std::to_string(n++));
        mRig.Install(SYLO_MOCK_VST2_BINARY);
        MockVst2::Reset();
        c.mPrepare(mRig);
        const int32_t code = ErrorOf([&] {
            auto path = mRig.Path();
            CVST2HostLinker linker(path.get(), &mProcess);
        });
        EXPECT_EQ(code, c.mCode);
        EXPECT_FALSE(InstallRig::IsLoaded(SYLO_MOCK_VST2_BINARY));
        EXPECT_EQ(LinkerList::Count(), 0);
    }
    EXPECT_EQ(asserts.CountOf("false && \"linker not found in list -- cannot remove it\""), 0);
}

// The installation folder is checked before it is joined with the file name.
TEST_F(HostLinker, InstallFolderFromTheStore)
{
    // The key users' settings already name.
    EXPECT_STREQ(XMelvoraPath::kKey, "Software\\Melvora\\Vantorin Qorm V");
    auto codeOf = [&] { return ErrorOf([&] { FindVst2Library(); }); };
    mRig.mStore.mValues.clear();
    EXPECT_EQ(codeOf(), -7055) << "no value";

    SettingsValue number;
    number.mType = SettingsValue::Type::kNumber;
    number.mBytes = {1, 0, 0, 0};
    mRig.mStore.Set(number);
    EXPECT_EQ(codeOf(), -7055) << "not text";

    mRig.mStore.SetText("");
    EXPECT_EQ(codeOf(), -7055) << "empty";
    mRig.mStore.SetText(std::string("/tmp\0/x", 7));
    EXPECT_EQ(codeOf(), -7055) << "NUL inside";
    mRig.mStore.SetText(std::string(1001, 'a'));
    EXPECT_EQ(codeOf(), -7055) << "longer than the value buffer";
    mRig.mStore.SetText("/tmp/\xC3");
    EXPECT_EQ(codeOf(), -7055) << "not UTF-8";

    // The joined path fits exactly in 259 units (and the NUL), or not at all.
    const std::string suffix = "/vst2.dll";
    const std::string fits = "/" + std::string(259 - suffix.size() - 1, 'd');
    mRig.mStore.SetText(fits);
    auto path = FindVst2Library();
    EXPECT_EQ(path->ToUtf8(), fits + suffix);
    mRig.mStore.SetText(fits + "d");
    EXPECT_EQ(codeOf(), -7055) << "one unit too long";

    // A value stored with its terminator names the same folder.
    mRig.mStore.SetText(std::string("/opt/melvora\0", 13));
    EXPECT_EQ(FindVst2Library()->ToUtf8(), "/opt/melvora/vst2.dll");
    mRig.mStore.SetText("/opt/M\xC3\xA9lvora");
    EXPECT_EQ(FindVst2Library()->ToUtf8(), "/opt/M\xC3\xA9lvora/vst2.dll");
}

TEST_F(HostLinker, TwoInstancesAreIndependent)
{
    auto path = mRig.Path();
    RecordingProcess other;
    auto first = std::make_unique<CVST2HostLinker>(path.get(), &mProcess);
    CVST2HostLinker second(path.get(), &other);
    ASSERT_NE(first->mAEffect, second.mAEffect);
    EXPECT_EQ(LinkerList::Count(), 2);
    EXPECT_EQ(MockVst2::InstanceCount(), 2);
    HostCall(first->mAEffect, Vst2::audioMasterAutomate, 1, 0.5f);
    HostCall(second.mAEffect, Vst2::audioMasterAutomate, 2, 0.75f);
    ASSERT_EQ(mProcess.mValues.size(), 1u);
    ASSERT_EQ(other.mValues.size(), 1u);
    EXPECT_EQ(mProcess.mValues[0].mControl, 3);
    EXPECT_EQ(other.mValues[0].mControl, 4);

    // Each has its own time record: one instance's request does not clear the other's answer.
    mProcess.mSampleRate = 44100;
    other.mSampleRate = 96000;
    other.mTempo = 90.0;
    auto* t2 = reinterpret_cast<Vst2::VstTimeInfo*>(HostCall(second.mAEffect, Vst2::audioMasterGetTime));
    auto* t1 = reinterpret_cast<Vst2::VstTimeInfo*>(HostCall(first->mAEffect, Vst2::audioMasterGetTime));
    EXPECT_NE(t1, t2);
    EXPECT_EQ(t2->tempo, 90.0);
    EXPECT_EQ(t2->sampleRate, 96000.0);
    EXPECT_EQ(t1->tempo, 0.0);

    // Closing the first leaves the second working, and the file loaded for it.
    first.reset();
    EXPECT_EQ(LinkerList::Count(), 1);
    EXPECT_TRUE(InstallRig::IsLoaded(SYLO_MOCK_VST2_BINARY));
    HostCall(second.mAEffect, Vst2::audioMasterAutomate, 0, 0.125f);
    ASSERT_EQ(other.mValues.size(), 2u);
    EXPECT_EQ(other.mValues[1].mControl, 2);
    EXPECT_EQ(HostCall(second.mAEffect, Vst2::audioMasterGetSampleRate), 96000);
}

// Two instances render (and ask for the time on their render threads) while a third is made and
// destroyed again and again on this thread. Meant to run under ThreadSanitizer as well.
TEST_F(HostLinker, RenderingWhileAnotherInstanceComesAndGoes)
{
    MockVst2::GetScript().mLogProcess = false;
    auto path = mRig.Path();
    RecordingProcess otherProcess;
    mProcess.mTempo = 120.0;
    otherProcess.mTempo = 140.0;
    CVST2HostLinker a(path.get(), &mProcess);
    CVST2HostLinker b(path.get(), &otherProcess);
    std::atomic<bool> stop{false};
    std::atomic<int> wrongTempo{0};
    auto render = [&](CVST2HostLinker& linker, float tempo) {
        float left[32], right[32];
        float* outputs[2] = {left, right};
        while (!stop.load())
        {
            linker.mAEffect->processReplacing(linker.mAEffect, nullptr, outputs, 32);
            if (left[1] != tempo)
                ++wrongTempo;
        }
    };
    std::thread ta(render, std::ref(a), 120.0f);
    std::thread tb(render, std::ref(b), 140.0f);
    RecordingProcess thirdProcess;
    for (int i = 0; i < 40; ++i)
    {
        CVST2HostLinker c(path.get(), &thirdProcess);
        HostCall(c.mAEffect, Vst2::audioMasterGetTime);
    }
    stop = true;
    ta.join();
    tb.join();
    EXPECT_EQ(wrongTempo.load(), 0);
    EXPECT_EQ(LinkerList::Count(), 2);
}

#ifdef SYLO_VST2_BINARY
// The linker over the project's own VST 2.4 build.
TEST_F(HostLinker, HostsTheProjectsVst2Build)
{
    mRig.UseSubfolder("build");
    mRig.Install(SYLO_VST2_BINARY);
    auto path = mRig.Path();
    CVST2HostLinker linker(path.get(), &mProcess);
    EXPECT_EQ(linker.mUniqueID, Vst2::FourCC('V', 't', 'Q', 'm'));
    EXPECT_EQ(linker.mNumParams, 290);
    EXPECT_EQ(linker.mNumInputs, 0);
    EXPECT_EQ(linker.mNumOutputs, 2);
    EXPECT_STREQ(linker.GetEffectName(), "Vantorin Qorm V");
}
#endif
} // namespace
} // namespace Sylo
