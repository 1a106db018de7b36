// The last-state files as one pair: a run killed while it writes them leaves a pair that belongs
// together, and nothing temporary stays behind.
#include "StandaloneTestSupport.h"

#include "standalonevst3/src/StandalonePaths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using Sylo::StandalonePaths::LastStatePaths;

std::vector<char> Bytes(const std::string& text)
{
    return std::vector<char>(text.begin(), text.end());
}

// The names in the folder that are not the pair itself.
std::vector<std::string> Leftovers(const LastStatePaths& paths)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(paths.mProcessor).parent_path()))
    {
        const std::string path = entry.path().string();
        if (path != paths.mProcessor && path != paths.mController)
            names.push_back(entry.path().filename().string());
    }
    return names;
}

struct LastStatePair : ::testing::Test
{
    StandaloneTest::ScopedDataHome mHome;
    LastStatePaths mPaths{mHome.Folder() + "/product/X_Last.statec", mHome.Folder() + "/product/X_Last.statep"};

    void Write(const std::string& suffix, const std::string& processor, const std::string& controller)
    {
        if (!processor.empty())
            StandaloneTest::WriteFile(mPaths.mProcessor + suffix, processor);
        if (!controller.empty())
            StandaloneTest::WriteFile(mPaths.mController + suffix, controller);
    }
};
} // namespace

TEST_F(LastStatePair, WritesBothFilesAndLeavesNothingElse)
{
    std::string error;
    ASSERT_TRUE(Sylo::StandalonePaths::WriteLastStatePair(mPaths, Bytes("p one"), Bytes("c one"), error)) << error;
    ASSERT_TRUE(Sylo::StandalonePaths::WriteLastStatePair(mPaths, Bytes("p two"), Bytes(""), error)) << error;
    EXPECT_EQ(StandaloneTest::ReadFile(mPaths.mProcessor), "p two");
    EXPECT_EQ(StandaloneTest::ReadFile(mPaths.mController), "");
    EXPECT_TRUE(fs::is_regular_file(mPaths.mController));
    EXPECT_TRUE(Leftovers(mPaths).empty());
}

TEST_F(LastStatePair, AnInterruptedSaveIsCompletedOrForgottenAsAWhole)
{
    struct Case
    {
        const char* mName;
        std::string mP;                         // the processor's file as the kill left it
        std::string mTmpP, mTmpC, mNewP, mNewC; // leftovers of the killed run ("" = absent)
        std::string mExpectedP, mExpectedC;
    };
    // The previous pair is "p old" / "c old"; the killed run was writing "p new" / "c new".
    const Case cases[] = {
        {"killed while writing the temporary files", "p old", "p new", "c n", "", "", "p old", "c old"},
        {"killed after the processor's file was marked", "p old", "", "c new", "p new", "", "p old", "c old"},
        {"killed once the pair was complete", "p old", "", "", "p new", "c new", "p new", "c new"},
        {"killed between the two final renames", "p new", "", "", "", "c new", "p new", "c new"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        fs::remove_all(fs::path(mPaths.mProcessor).parent_path());
        Write("", c.mP, "c old");
        Write(".tmp", c.mTmpP, c.mTmpC);
        Write(".new", c.mNewP, c.mNewC);
        Sylo::StandalonePaths::FinishInterruptedSave(mPaths);
        EXPECT_EQ(StandaloneTest::ReadFile(mPaths.mProcessor), c.mExpectedP);
        EXPECT_EQ(StandaloneTest::ReadFile(mPaths.mController), c.mExpectedC);
        EXPECT_TRUE(Leftovers(mPaths).empty());
    }
}

// As a person would see it: the program asked to quit and killed while it saves, again and
// again. Whatever the moment of the kill, the next start reads a pair of one generation.
TEST_F(LastStatePair, KilledAtAnyMomentTheNextStartReadsOnePair)
{
    std::string error;
    ASSERT_TRUE(Sylo::StandalonePaths::WriteLastStatePair(mPaths, Bytes("p 0"), Bytes("c 0"), error)) << error;
    std::mt19937 random(43);
    int interrupted = 0;
    for (int cycle = 1; cycle <= 150; ++cycle)
    {
        // The child says when it runs: on a busy machine a kill timed from the fork alone can land
        // before the child has started to save at all.
        int started[2];
        ASSERT_EQ(pipe(started), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            close(started[0]);
            const char running = 1;
            if (write(started[1], &running, 1) != 1)
                _exit(1);
            // Generations of different lengths, so that a mixed or torn pair shows.
            for (int generation = cycle * 1000;; ++generation)
            {
                std::string ignored;
                const std::string tag = std::to_string(generation);
                Sylo::StandalonePaths::WriteLastStatePair(mPaths, Bytes("p " + tag + std::string(generation % 7000, 'p')),
                                                          Bytes("c " + tag + std::string(generation % 3000, 'c')), ignored);
            }
        }
        close(started[1]);
        char running = 0;
        ASSERT_EQ(read(started[0], &running, 1), 1);
        close(started[0]);
        usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(200, 4000)(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);

        const bool leftovers = !Leftovers(mPaths).empty();
        interrupted += leftovers ? 1 : 0;
        Sylo::StandalonePaths::FinishInterruptedSave(mPaths);
        const std::string p = StandaloneTest::ReadFile(mPaths.mProcessor);
        const std::string c = StandaloneTest::ReadFile(mPaths.mController);
        const std::string pTag = p.substr(2, p.find_first_not_of("0123456789", 2) - 2);
        const std::string cTag = c.substr(2, c.find_first_not_of("0123456789", 2) - 2);
        ASSERT_EQ(pTag, cTag) << "cycle " << cycle;
        const int generation = std::stoi(pTag);
        ASSERT_EQ(p, "p " + pTag + std::string(generation % 7000, 'p')) << "cycle " << cycle;
        ASSERT_EQ(c, "c " + cTag + std::string(generation % 3000, 'c')) << "cycle " << cycle;
        ASSERT_TRUE(Leftovers(mPaths).empty()) << "cycle " << cycle;
    }
    // The kills did land inside saves.
    EXPECT_GT(interrupted, 0);
}

TEST_F(LastStatePair, KeepAsideNeverReplacesAnything)
{
    StandaloneTest::WriteFile(mPaths.mProcessor, "first");
    std::string error;
    const std::string first = Sylo::StandalonePaths::KeepAside(mPaths.mProcessor, error);
    ASSERT_FALSE(first.empty()) << error;
    EXPECT_EQ(first.rfind(mPaths.mProcessor + ".unrestored-", 0), 0u) << first;
    StandaloneTest::WriteFile(mPaths.mProcessor, "second");
    const std::string second = Sylo::StandalonePaths::KeepAside(mPaths.mProcessor, error);
    ASSERT_FALSE(second.empty()) << error;
    EXPECT_NE(first, second);
    EXPECT_EQ(StandaloneTest::ReadFile(first), "first");
    EXPECT_EQ(StandaloneTest::ReadFile(second), "second");
    EXPECT_FALSE(fs::exists(mPaths.mProcessor));
    EXPECT_TRUE(Sylo::StandalonePaths::KeepAside(mPaths.mProcessor, error).empty());
    EXPECT_FALSE(error.empty());
}
