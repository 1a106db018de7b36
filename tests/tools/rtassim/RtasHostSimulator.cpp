// Command line of the RTAS host simulator:
//   RtasHostSimulator <VST 2.4 build> <out.wav> [--rate R] [--block N] [--seconds S]
//                     [--note NOTE:START:LEN]... [--control C:VALUE:TIME]...
// Plays the notes (default: A4 for a second) through the RTAS adaptor over the VST 2.4 build and
// writes the stereo output; reports the controls, the chunk round trip and the editor.
#include "tests/tools/rtassim/RtasSimulator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    using namespace Sylo::RtasSim;
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: %s <plugin.so> <out.wav> [--rate R] [--block N] [--seconds S] "
                             "[--note NOTE:START:LEN]... [--control C:VALUE:TIME]...\n", argv[0]);
        return 2;
    }
    Options options;
    options.mPluginFile = argv[1];
    options.mWavPath = argv[2];
    bool notesGiven = false;
    for (int i = 3; i + 1 < argc; i += 2)
    {
        const std::string flag = argv[i];
        const char* value = argv[i + 1];
        if (flag == "--rate")
            options.mSampleRate = std::atoi(value);
        else if (flag == "--block")
            options.mBlockFrames = std::atoi(value);
        else if (flag == "--seconds")
            options.mSeconds = std::atof(value);
        else if (flag == "--note")
        {
            Note n{69, 0.0, 1.0, 100};
            if (std::sscanf(value, "%d:%lf:%lf", &n.mNote, &n.mStart, &n.mLength) != 3)
                return 2;
            if (!notesGiven)
                options.mNotes.clear();
            notesGiven = true;
            options.mNotes.push_back(n);
        }
        else if (flag == "--control")
        {
            ControlChange c{};
            if (std::sscanf(value, "%d:%lf:%lf", &c.mControl, &c.mValue, &c.mTime) != 3)
                return 2;
            options.mControls.push_back(c);
        }
        else
        {
            std::fprintf(stderr, "unknown option %s\n", flag.c_str());
            return 2;
        }
    }
    const Result result = Run(options);
    if (result.mError != 0)
    {
        std::fprintf(stderr, "failed (%d): %s\n", result.mError, result.mMessage.c_str());
        return 1;
    }
    const bool restored = result.mRestoredParams == result.mParamValues;
    std::printf("controls: %d\neditor: %s%s\nchunk: %zu bytes, restored %s\nX errors: %d\nwrote %s\n",
                result.mControlCount, result.mEditorOpened ? "opened" : "not opened",
                result.mX11 ? " (X11)" : " (windows in memory)", result.mChunkRecord.size(),
                restored ? "exactly" : "with differences", result.mXErrors, options.mWavPath.c_str());
    return restored && result.mXErrors == 0 ? 0 : 1;
}
