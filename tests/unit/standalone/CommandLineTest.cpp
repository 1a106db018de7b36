// The standalone program's command line.
#include "standalonevst3/src/Vst3Host.h"

#include <gtest/gtest.h>

#include <string>

// Each row runs one command line through ParseCommandLine with "default.vst3" as the fallback
// module. It then checks the text printed during the parse, the chosen module, the dead line in
// milliseconds, the system-report flag and the error.
TEST(CommandLine, OptionsAndTheirLog)
{
    // One row of the table. mDeadLineMs of -1 is what a parse leaves when no dead line was
    // accepted. mError is matched as a substring, so a row may give only the telling part of the
    // message, such as "is too long".
    struct Case
    {
        const char* mLine;
        std::string mModulePath;
        int mDeadLineMs;
        std::string mPrinted;
        std::string mError = {}; // "" when the line is accepted
        bool mSystemReport = false;
    };
    const Case cases[] = {
        {"", "default.vst3", -1, ""},
        {"--plugin-path a.vst3 --plugin-path b.vst3", "b.vst3", -1,
         "--plugin-path option with: a.vst3\n--plugin-path option with: b.vst3\n"},
        {"--plugin-path \"/my plug-ins/Vantorin Qorm V.vst3\"", "/my plug-ins/Vantorin Qorm V.vst3", -1,
         "--plugin-path option with: /my plug-ins/Vantorin Qorm V.vst3\n"},
        {"--plugin-path", "", -1, "--plugin-path option with: \n"},
        {"--plugin-path  x.vst3", "", -1, "--plugin-path option with: \n"}, // two blanks: an empty token
        {"--dead-line 5", "default.vst3", 5000, ""},
        {"--dead-line 3 --dead-line 7", "default.vst3", 7000, ""},
        {"--dead-line 0", "default.vst3", 0, ""},
        {"--dead-line +5", "default.vst3", 5000, ""},
        {"--dead-line 2147483", "default.vst3", 2147483000, ""},
        {"--dead-line abc", "default.vst3", -1, "", "--dead-line needs a number of seconds (0 or more), not \"abc\""},
        // Only the whole token counts: a leading number followed by anything is refused.
        {"--dead-line 1e3", "default.vst3", -1, "", "--dead-line needs a number of seconds (0 or more), not \"1e3\""},
        {"--dead-line 3abc", "default.vst3", -1, "", "--dead-line needs a number of seconds (0 or more), not \"3abc\""},
        {"--dead-line 7s", "default.vst3", -1, "", "not \"7s\""},
        {"--dead-line 2.5", "default.vst3", -1, "", "not \"2.5\""},
        {"--dead-line \"2 minutes\"", "default.vst3", -1, "", "not \"2 minutes\""},
        {"--dead-line \"\"", "default.vst3", -1, "", "not \"\""},
        {"--dead-line +", "default.vst3", -1, "", "not \"+\""},
        {"--dead-line", "default.vst3", -1, "", "--dead-line needs a number of seconds (0 or more) after it"},
        {"--dead-line -1", "default.vst3", -1, "", "--dead-line needs a number of seconds (0 or more), not \"-1\""},
        {"--dead-line 2147484", "default.vst3", -1, "",
         "--dead-line 2147484 is too long: at most 2147483 seconds (about 24 days)"},
        {"--dead-line 99999999999999999999999", "default.vst3", -1, "", "is too long"},
        {"--Dead-Line 5 other --plugin-path-x y", "default.vst3", -1, ""},
        {"--dead-line 2 --plugin-path p.vst3", "p.vst3", 2000, "--plugin-path option with: p.vst3\n"},
        {"--system-report --dead-line 1", "default.vst3", 1000, "", "", true},
    };
    for (const Case& c : cases)
    {
        // Names the command line in any failure, since all rows share one test.
        SCOPED_TRACE(c.mLine);
        // Capture starts just before the parse, so only the parser's own printing is compared.
        testing::internal::CaptureStdout();
        const auto options = Sylo::Vst3Host::ParseCommandLine(c.mLine, "default.vst3");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.mPrinted);
        EXPECT_EQ(options.mModulePath, c.mModulePath);
        EXPECT_EQ(options.mDeadLineMs, c.mDeadLineMs);
        EXPECT_EQ(options.mSystemReport, c.mSystemReport);
        // An empty expected error requires an empty one; otherwise the expected text need only
        // appear somewhere in the message, which is streamed for diagnosis.
        if (c.mError.empty())
            EXPECT_EQ(options.mError, "");
        else
            EXPECT_NE(options.mError.find(c.mError), std::string::npos) << options.mError;
    }
}
