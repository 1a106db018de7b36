// Saves that survive a power cut: every file the program replaces by a rename ("Standalone.pref",
// the last-state pair) is flushed before the rename, and its folder after it, or the rename (or
// the new file's contents) may be lost. The file system calls are watched in this test program,
// which defines fsync and rename itself and passes them on.
#include "StandaloneTestSupport.h"

#include "standalonevst3/src/HostIOManager.h"
#include "standalonevst3/src/StandalonePaths.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <limits.h>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
std::mutex sCallsLock;
std::vector<std::string> sCalls; // "fsync <path>" and "rename <from> <to>", in order
bool sWatching = false;

std::string PathOf(int fd)
{
    char link[PATH_MAX] = {};
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof(link) - 1);
    return n > 0 ? std::string(link, static_cast<size_t>(n)) : std::string();
}

void Record(const std::string& call)
{
    std::lock_guard<std::mutex> lock(sCallsLock);
    if (sWatching)
        sCalls.push_back(call);
}

std::vector<std::string> Watch(const std::function<void()>& work)
{
    {
        std::lock_guard<std::mutex> lock(sCallsLock);
        sCalls.clear();
        sWatching = true;
    }
    work();
    std::lock_guard<std::mutex> lock(sCallsLock);
    sWatching = false;
    return sCalls;
}

// The index of the first call that starts with the text after `from`, or -1.
int Find(const std::vector<std::string>& calls, const std::string& text, int from = 0)
{
    for (int i = std::max(from, 0); i < static_cast<int>(calls.size()); ++i)
        if (calls[static_cast<size_t>(i)].rfind(text, 0) == 0)
            return i;
    return -1;
}

std::string Dump(const std::vector<std::string>& calls)
{
    std::string text;
    for (const std::string& call : calls)
        text += call + "\n";
    return text;
}
} // namespace

extern "C" int fsync(int fd)
{
    using Fsync = int (*)(int);
    static const Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    Record("fsync " + PathOf(fd));
    return real(fd);
}

extern "C" int rename(const char* from, const char* to)
{
    using Rename = int (*)(const char*, const char*);
    static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    Record(std::string("rename ") + from + " " + to);
    return real(from, to);
}

TEST(DurableSaves, SettingsAndTheLastStateAreFlushedBeforeTheirRenameAndTheFolderAfter)
{
    StandaloneTest::ScopedDataHome home;
    const std::string folder = home.Folder() + "/product";
    const juce::File settingsPath(folder + "/Standalone.pref");
    std::unique_ptr<juce::PropertiesFile> settings = Sylo::HostIOManager::OpenSettingsFile(settingsPath);

    struct Case
    {
        const char* mName;
        std::string mTarget;
        std::function<void()> mSave;
    };
    Sylo::StandalonePaths::LastStatePaths pair{folder + "/X_Last.statec", folder + "/X_Last.statep"};
    const Case cases[] = {
        {"the settings saved at once", settingsPath.getFullPathName().toStdString(),
         [&] {
             settings->setValue("AudioDeviceOutputType", "JACK");
             Sylo::HostIOManager::SaveSettingsNow(*settings);
         }},
        {"the settings saved when the file is closed", settingsPath.getFullPathName().toStdString(),
         [&] {
             settings->setValue("AudioDeviceOutputName", "system");
             settings.reset();
         }},
        {"the last-state pair (processor)", pair.mProcessor,
         [&] {
             std::string error;
             ASSERT_TRUE(Sylo::StandalonePaths::WriteLastStatePair(pair, {'p'}, {'c'}, error)) << error;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        const std::vector<std::string> calls = Watch(c.mSave);
        // The rename that puts the file in place, the flush of what it renames before it, and the
        // folder's flush after it.
        int renamed = -1;
        std::string source;
        for (size_t i = 0; i < calls.size(); ++i)
        {
            const std::string& call = calls[i];
            if (call.rfind("rename ", 0) == 0 && call.size() > c.mTarget.size()
                && call.compare(call.size() - c.mTarget.size() - 1, std::string::npos, " " + c.mTarget) == 0)
            {
                renamed = static_cast<int>(i);
                source = call.substr(7, call.size() - 7 - c.mTarget.size() - 1);
            }
        }
        ASSERT_GE(renamed, 0) << Dump(calls);
        // The file may have come through more than one name (the pair: ".tmp-<pid>", ".new").
        for (bool followed = true; followed;)
        {
            followed = false;
            for (int i = renamed - 1; i >= 0 && !followed; --i)
            {
                const std::string& call = calls[static_cast<size_t>(i)];
                const std::string tail = " " + source;
                if (call.rfind("rename ", 0) == 0 && call.size() > tail.size()
                    && call.compare(call.size() - tail.size(), std::string::npos, tail) == 0)
                {
                    source = call.substr(7, call.size() - 7 - tail.size());
                    followed = true;
                }
            }
        }
        const int flushed = Find(calls, "fsync " + source);
        EXPECT_GE(flushed, 0) << Dump(calls);
        EXPECT_LT(flushed, renamed) << Dump(calls);
        EXPECT_GT(Find(calls, "fsync " + folder, renamed + 1), renamed) << Dump(calls);
    }
}
