#include "JuceMelvoraLib/src/JucedFileManager.h"
#include "WrapperLib/src/Preset/FileExceptions.h"
#include "tests/support/AssertCapture.h"
#include "tests/unit/presets/PresetRig.h"

#include <cstring>

namespace Sylo::TestSupport
{
namespace
{
using Bytes = std::vector<uint8_t>;

// The sound: every host value that a preset keeps (reset-on-load values take their reset values).
std::vector<float> VstValues(PresetController& c)
{
    std::vector<float> values;
    for (ParamId id = 0; id < VstParamIds::kNumParams; ++id)
        if (!ParameterDescriptors::GetDescriptor(id).mResetOnLoad)
            values.push_back(c.FloatOf(id));
    return values;
}

class PresetManagerTest : public PresetTest
{
protected:
    std::string Save(const std::string& relative)
    {
        const std::string path = mHome.Path(relative);
        EXPECT_EQ(mController->SavePresetToFile(path.c_str()), Steinberg::kResultOk);
        EXPECT_TRUE(mController->WaitIdle());
        return path;
    }
};
} // namespace

TEST_F(PresetManagerTest, MissingFileShowsItsPathAndTheSystemTextAndLeavesTheManagerIdle)
{
    const std::string path = mHome.Path("Preset Library/User/Bank/none.qrmp");
    ASSERT_EQ(mController->LoadPresetFromFile(path.c_str()), Steinberg::kResultOk);
    ASSERT_TRUE(mController->WaitIdle());
    ASSERT_EQ(mController->Errors().size(), 1u);
    EXPECT_EQ(mController->Errors()[0], "Can't open file " + path + "\nNo such file or directory\n");
    EXPECT_EQ(mController->GetPresetManager()->GetBusyFlags(), 0u);
    EXPECT_FALSE(mController->GetPresetManager()->GetLoaderSaver()->HasPendingTree());

    // A bank folder that cannot be made: the exception's text, the folder, the system's text.
    WriteFileBytes(mHome.Path("blocker"), {1});
    ASSERT_EQ(mController->SavePresetToFile(mHome.Path("blocker/Bank/x.qrmp").c_str()), Steinberg::kResultOk);
    ASSERT_TRUE(mController->WaitIdle());
    ASSERT_EQ(mController->Errors().size(), 2u);
    EXPECT_EQ(mController->Errors()[1],
              "Error: could not create directory\n" + mHome.Path("blocker/Bank") + "\nNot a directory\n");

    // Damaged content ends in the failure completion, which says what is wrong in words.
    WriteFileBytes(mHome.Path("bad.qrmp"), {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'});
    ASSERT_EQ(mController->LoadPresetFromFile(mHome.Path("bad.qrmp").c_str()), Steinberg::kResultOk);
    ASSERT_TRUE(mController->WaitIdle());
    ASSERT_EQ(mController->Errors().size(), 3u);
    EXPECT_EQ(mController->Errors()[2], "Error: invalid data\nit is not a file of this instrument\n");
    EXPECT_EQ(mController->GetPresetManager()->GetBusyFlags(), 0u);
    // Nothing is shown for a missing or damaged preferences file.
    mController->GetPresetManager()->LoadPreferences();
    ASSERT_TRUE(mController->WaitIdle());
    EXPECT_EQ(mController->Errors().size(), 3u);
}

TEST_F(PresetManagerTest, HandshakeDirectAndFromAnotherThread)
{
    Randomise(*mController, 1);
    const std::string path = Save("a.qrmp");
    for (auto answer : {PresetController::Answer::kDirect, PresetController::Answer::kOtherThread})
    {
        auto fresh = MakeController();
        fresh->mAnswer = answer;
        ASSERT_EQ(fresh->LoadPresetFromFile(path.c_str()), Steinberg::kResultOk);
        ASSERT_TRUE(fresh->WaitIdle());
        const auto notes = fresh->Notifications();
        // Preset applied (0), then the follow-up (2) after the processor's answer.
        ASSERT_GE(notes.size(), 2u);
        EXPECT_EQ(notes[notes.size() - 2], 0);
        EXPECT_EQ(notes.back(), 2);
        EXPECT_EQ(VstValues(*fresh), VstValues(*mController));
        Close(fresh);
    }
}

TEST_F(PresetManagerTest, ProcessorThatNeverAnswersDoesNotBlockLaterJobs)
{
    Randomise(*mController, 2);
    const std::string a = Save("a.qrmp");
    Randomise(*mController, 4);
    const std::string b = Save("b.qrmp");
    const std::vector<float> soundB = VstValues(*mController);

    auto fresh = MakeController();
    fresh->mAnswer = PresetController::Answer::kNone;
    fresh->GetPresetManager()->SetProcessorAnswerTimeout(100);
    AssertCapture capture;
    ASSERT_EQ(fresh->LoadPresetFromFile(a.c_str()), Steinberg::kResultOk);
    ASSERT_EQ(fresh->LoadPresetFromFile(b.c_str()), Steinberg::kResultOk); // queued behind a
    ASSERT_TRUE(fresh->WaitIdle(5000));
    EXPECT_EQ(VstValues(*fresh), soundB);
    EXPECT_EQ(capture.CountOf("The processor did not acknowledge the preset load"), 2);
    Close(fresh);
}

TEST_F(PresetManagerTest, RandomLoadsAndSavesEndOnTheLastPresetAskedFor)
{
    std::vector<std::string> paths;
    std::vector<std::vector<float>> sounds;
    for (uint32_t k = 0; k < 4; ++k)
    {
        Randomise(*mController, 20 + k);
        paths.push_back(Save("s" + std::to_string(k) + ".qrmp"));
        sounds.push_back(VstValues(*mController));
    }
    auto fresh = MakeController();
    fresh->mAnswer = PresetController::Answer::kOtherThread;
    std::mt19937 random(99);
    int last = -1;
    for (int i = 0; i < 200; ++i)
    {
        fresh->mAnswerDelayMs = int(random() % 4);
        if (random() % 3 == 0)
        {
            fresh->SavePresetToFile(mHome.Path("scratch" + std::to_string(random() % 3) + ".qrmp").c_str());
        }
        else
        {
            last = int(random() % paths.size());
            fresh->LoadPresetFromFile(paths[size_t(last)].c_str());
        }
        if (random() % 8 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 3));
    }
    ASSERT_GE(last, 0);
    ASSERT_TRUE(fresh->WaitIdle(60000));
    EXPECT_EQ(VstValues(*fresh), sounds[size_t(last)]);
    EXPECT_TRUE(fresh->Errors().empty());
    Close(fresh);
}

TEST_F(PresetManagerTest, PreferencesLoadAtInitializeAndSaveAtTerminate)
{
    // This controller assigns controller 74 to the filter frequency and terminates.
    ASSERT_TRUE(mController->AssignMidiCc(17, 74));
    Close(mController);
    const std::string prefs = mHome.Path("Melvora/Vantorin Qorm V/plugin.pref");
    const Bytes saved = ReadFileBytes(prefs);
    ASSERT_EQ(saved.size(), 548u);

    // The next one loads them at initialize.
    auto next = Steinberg::owned(new PresetController());
    next->mLoadPreferences = true;
    ASSERT_EQ(next->initialize(nullptr), Steinberg::kResultOk);
    ASSERT_TRUE(next->WaitIdle());
    EXPECT_EQ(next->GetParamIdAssignedToCc(74), 17u);

    // Terminate while a load runs: no crash, no thread left, and the preferences file is whole.
    const std::string path = mHome.Path("p.qrmp");
    ASSERT_EQ(next->SavePresetToFile(path.c_str()), Steinberg::kResultOk);
    ASSERT_TRUE(next->WaitIdle());
    for (int i = 0; i < 5; ++i)
        next->LoadPresetFromFile(path.c_str());
    next->terminate();
    next->WaitForAnswers();
    next = nullptr;
    EXPECT_EQ(ReadFileBytes(prefs), saved);
    // No file of an interrupted save stays in the product folder.
    EXPECT_EQ(JucedFileManager::ListFolderSorted(juce::File(mHome.Path("Melvora/Vantorin Qorm V")), true, false).size(), 1);
}
} // namespace Sylo::TestSupport

namespace Sylo::TestSupport
{
// Preferences the user's system will not take, or that a damaged file filled with nonsense, are a
// user's matter: one message through the preset error path, and no assertion report.
TEST_F(PresetManagerTest, PreferencesThatCannotBeWrittenAreReportedOnce)
{
    const std::string prefs = mHome.Path("Melvora/Vantorin Qorm V/plugin.pref");
    ASSERT_TRUE(juce::File(prefs).createDirectory().wasOk());
    ASSERT_TRUE(mController->WaitIdle());
    AssertCapture capture;
    mController->terminate();
    EXPECT_EQ(mController->Errors(), std::vector<std::string>{"Error: could not delete file\n" + prefs + "\nIs a directory\n"});
    EXPECT_EQ(capture.Count(), 0);
    mController->WaitForAnswers();
    mController = nullptr;
}

TEST_F(PresetManagerTest, InvalidControllerAssignmentsInThePreferencesAreClearedWithOneMessage)
{
    ASSERT_TRUE(mController->AssignMidiCc(17, 74));
    Close(mController);
    const std::string prefs = mHome.Path("Melvora/Vantorin Qorm V/plugin.pref");
    Bytes bytes = ReadFileBytes(prefs);
    ASSERT_EQ(bytes.size(), 548u);
    // The 130 slots follow the sound-design mode word at offset 24: all but controller 74 name
    // parameters that do not exist (290 is one past the last, 0x80000000 an internal id).
    for (uint32_t n = 0; n < InternalParamIds::kNumMidiCcAssignments; ++n)
    {
        const uint32_t bad = n % 2 == 0 ? VstParamIds::kNumParams : 0x80000000u;
        if (n != 74)
            std::memcpy(bytes.data() + 28 + 4 * n, &bad, 4);
    }
    WriteFileBytes(prefs, bytes);

    AssertCapture capture;
    auto next = Steinberg::owned(new PresetController());
    next->mLoadPreferences = true;
    ASSERT_EQ(next->initialize(nullptr), Steinberg::kResultOk);
    ASSERT_TRUE(next->WaitIdle());
    EXPECT_EQ(next->Errors(), std::vector<std::string>{std::string(PresetManager::kInvalidAssignmentsText) + "\n"
                                                       + prefs + "\n129 of them were cleared\n"});
    EXPECT_EQ(capture.Count(), 0);
    EXPECT_EQ(next->GetParamIdAssignedToCc(74), 17u);
    EXPECT_EQ(next->GetParamIdAssignedToCc(0), BaseController::kNoParam);
    EXPECT_EQ(next->GetParamIdAssignedToCc(129), BaseController::kNoParam);
    Close(next);
}
} // namespace Sylo::TestSupport
