// Command line of the RTAS host simulator:
//   RtasHostSimulator <VST 2.4 build> <out.wav> [--rate R] [--block N] [--seconds S]
//                     [--note NOTE:START:LEN]... [--control C:VALUE:TIME]...
// Plays the notes (default: A4 for a second) through the RTAS adaptor over the VST 2.4 build and
// writes the stereo output; reports the controls, the chunk round trip and the editor.
// Exit status: 0 done, 1 the run failed, 2 the command line cannot be run (nothing is written).
#include "tests/tools/rtassim/RtasSimulator.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using namespace Sylo::RtasSim;

// Status 2 marks a command line that cannot be run. It is kept apart from 1, which main returns
// when a run fails.
constexpr int kUsageStatus = 2;

void PrintUsage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s <plugin.so> <out.wav> [--rate R] [--block N] [--seconds S] "
                 "[--note NOTE:START:LEN]... [--control C:VALUE:TIME]...\n"
                 "  R: %d to %d Hz (default 48000); N: 1 to %d frames (default 256); S: above 0, at most %g "
                 "(default 1.5)\n"
                 "  NOTE: 0 to 127; START, LEN: seconds; C: a control from 1; VALUE: 0 to 1; TIME: seconds\n",
                 program, kMinSampleRate, kMaxSampleRate, kMaxBlockFrames, kMaxSeconds);
}

// The whole text is a whole number that fits an int32.
bool ParseInt(const std::string& text, int32_t& out)
{
    // Empty text is refused up front, because strtoll would return 0 with end already at the end
    // of the text and so pass the checks below.
    if (text.empty())
        return false;
    // errno is cleared first because strtoll only sets it on failure, such as ERANGE.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // The parse must consume the whole text, so "12x" is refused. The value must also fit 32 bits:
    // "3000000000" parses as a long long but is refused.
    if (errno != 0 || end != text.c_str() + text.size() || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

// The whole text is a finite number.
bool ParseNumber(const std::string& text, double& out)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod accepts "inf" and "nan", which isfinite refuses. "1e999" overflows and sets ERANGE.
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// "A:B:C" into its three parts.
bool SplitThree(const std::string& text, std::string parts[3])
{
    // The text must have exactly two colons: "1:2" and "1:2:3:4" fail, while "60:0.5:1" gives
    // "60", "0.5" and "1". Empty parts pass here and are refused later by the number parsers.
    const size_t first = text.find(':');
    const size_t second = first == std::string::npos ? std::string::npos : text.find(':', first + 1);
    if (second == std::string::npos || text.find(':', second + 1) != std::string::npos)
        return false;
    parts[0] = text.substr(0, first);
    parts[1] = text.substr(first + 1, second - first - 1);
    parts[2] = text.substr(second + 1);
    return true;
}

// Prints "program: what: why", or "program: why" when what is empty. It returns the usage status
// so callers can return it directly.
int Refuse(const char* program, const std::string& what, const std::string& why)
{
    std::fprintf(stderr, "%s: %s%s%s\n", program, what.c_str(), what.empty() ? "" : ": ", why.c_str());
    return kUsageStatus;
}
} // namespace

int main(int argc, char** argv)
{
    const char* program = argv[0];
    if (argc < 3)
    {
        PrintUsage(program);
        return kUsageStatus;
    }
    Options options;
    options.mPluginFile = argv[1];
    options.mWavPath = argv[2];
    bool notesGiven = false;
    // Options come as flag and value pairs, so i steps by two. A flag with no value is caught
    // below.
    for (int i = 3; i < argc; i += 2)
    {
        const std::string flag = argv[i];
        if (flag != "--rate" && flag != "--block" && flag != "--seconds" && flag != "--note" && flag != "--control")
        {
            // Only an unknown flag also prints the usage text.
            PrintUsage(program);
            return Refuse(program, flag, "unknown option");
        }
        if (i + 1 >= argc)
            return Refuse(program, flag, "a value must follow");
        const std::string value = argv[i + 1];
        const std::string what = flag + " " + value;
        if (flag == "--rate")
        {
            if (!ParseInt(value, options.mSampleRate))
                return Refuse(program, what, "the sample rate must be a whole number of Hz");
        }
        else if (flag == "--block")
        {
            if (!ParseInt(value, options.mBlockFrames))
                return Refuse(program, what, "the block must be a whole number of frames");
        }
        else if (flag == "--seconds")
        {
            if (!ParseNumber(value, options.mSeconds))
                return Refuse(program, what, "the length must be a number of seconds");
        }
        else if (flag == "--note")
        {
            // The command line sets three fields. The fourth keeps 100.
            Note n{69, 0.0, 1.0, 100};
            std::string parts[3];
            if (!SplitThree(value, parts) || !ParseInt(parts[0], n.mNote) || !ParseNumber(parts[1], n.mStart)
                || !ParseNumber(parts[2], n.mLength))
                return Refuse(program, what, "a note is NOTE:START:LEN (a MIDI note, then seconds)");
            // The first --note replaces the notes that options starts with; each later one adds to
            // them.
            if (!notesGiven)
                options.mNotes.clear();
            notesGiven = true;
            options.mNotes.push_back(n);
        }
        else
        {
            ControlChange c{};
            std::string parts[3];
            if (!SplitThree(value, parts) || !ParseInt(parts[0], c.mControl) || !ParseNumber(parts[1], c.mValue)
                || !ParseNumber(parts[2], c.mTime))
                return Refuse(program, what, "a control change is C:VALUE:TIME (a control, 0 to 1, seconds)");
            options.mControls.push_back(c);
        }
    }
    // Ranges are checked here, after parsing, so "--rate 5" parses but is refused at this point
    // with status 2.
    if (const std::string why = CheckOptions(options); !why.empty())
        return Refuse(program, "", why);

    const Result result = Run(options);
    if (result.mError != 0)
    {
        std::fprintf(stderr, "%s: failed (%d): %s\n", program, result.mError, result.mMessage.c_str());
        return 1;
    }
    // The restore counts as exact only when every parameter value read back after the chunk round
    // trip equals the value before it.
    const bool restored = result.mRestoredParams == result.mParamValues;
    std::printf("controls: %d\neditor: %s%s\nchunk: %zu bytes, restored %s\nX errors: %d\nwrote %s (%d Hz)\n",
                result.mControlCount, result.mEditorOpened ? "opened" : "not opened",
                result.mX11 ? " (X11)" : " (windows in memory)", result.mChunkRecord.size(),
                restored ? "exactly" : "with differences", result.mXErrors, options.mWavPath.c_str(),
                options.mSampleRate);
    // A written file still ends with status 1 when the restore differs or any X error occurred.
    return restored && result.mXErrors == 0 ? 0 : 1;
}
