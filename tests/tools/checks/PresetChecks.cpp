// Preset files through the bundle: a sound saved as a preset file by one instance and loaded into
// a fresh one gives the same parameter values and sounds the same; the file has the product's
// layout.
#include "../TestHost.h"

#include "WrapperLib/src/Preset/IPresetFileAccess.h"
#include "tests/support/UnprivilegedUser.h"

#include "pluginterfaces/vst/ivstcomponent.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace Sylo::TestHost
{
namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
// A job that has not finished after this has hung (a quiet machine needs well under a second).
constexpr int kPresetTimeoutMs = 120000;

// The controller's preset-file access, reached through the processor.
IPresetFileAccess* Access(juce::AudioPluginInstance& plugin)
{
    auto* component = static_cast<Steinberg::Vst::IComponent*>(plugin.getPlatformSpecificData());
    if (component == nullptr)
        return nullptr;
    void* obj = nullptr;
    if (component->queryInterface(IPresetFileAccess::kIid, &obj) != Steinberg::kResultOk || obj == nullptr)
        return nullptr;
    return static_cast<IPresetFileAccess*>(obj);
}

bool RunPresetJob(juce::AudioPluginInstance& plugin, const juce::File& file, bool save, juce::String& error)
{
    IPresetFileAccess* access = Access(plugin);
    if (access == nullptr)
    {
        error = "the plug-in offers no preset-file access";
        return false;
    }
    // The library's first listing comes before: what it says of files it leaves out is no failure
    // of the job (the plug-in has printed it).
    access->WaitForLibraryList(kPresetTimeoutMs);
    char before[2] = {};
    const Steinberg::int32 errorsBefore = access->GetLastPresetError(before, 1);
    const std::string path = file.getFullPathName().toStdString();
    const Steinberg::tresult started = save ? access->SavePresetToFile(path.c_str()) : access->LoadPresetFromFile(path.c_str());
    bool ok = started == Steinberg::kResultOk;
    if (!ok)
        error = "the preset job was refused";
    // A load is applied through the host's edit calls, which reach the processor with the next
    // blocks: keep processing while waiting.
    const auto end = juce::Time::getMillisecondCounter() + kPresetTimeoutMs;
    juce::AudioBuffer<float> scratch(2, kBlock);
    juce::MidiBuffer midi;
    while (ok && access->WaitForPresetJobs(10) != Steinberg::kResultTrue)
    {
        plugin.processBlock(scratch, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        if (juce::Time::getMillisecondCounter() > end)
        {
            error = "the preset job did not finish";
            ok = false;
        }
    }
    char text[1024] = {};
    if (ok && access->GetLastPresetError(text, sizeof(text)) != errorsBefore)
    {
        error = "the preset manager reported: " + juce::String(text);
        ok = false;
    }
    access->release();
    return ok;
}

int32_t Int32At(const juce::MemoryBlock& b, size_t at)
{
    int32_t v = 0;
    if (at + 4 <= b.getSize())
        std::memcpy(&v, static_cast<const char*>(b.getData()) + at, 4);
    return v;
}

void CheckPresetFileRestoresTheSound(CheckContext& ctx)
{
    juce::String error;
    Loaded edited;
    if (!Load(ctx.mBundle, kRate, kBlock, edited, error))
    {
        ctx.Fail(error);
        return;
    }
    // Master volume, pulse width, filter cut-off and resonance, and an oscillator's coarse tune.
    const std::map<int, float> edits = {{0, 0.6f}, {4, 0.8f}, {17, 0.3f}, {18, 0.4f}};
    auto editedParams = ParametersById(*edited.mInstance);
    for (const auto& [id, value] : edits)
        if (editedParams.count(id) != 0)
            editedParams[id]->setValueNotifyingHost(value);
    juce::AudioBuffer<float> warmUp;
    RenderSettings s;
    s.mSampleRate = kRate;
    s.mBlockSize = kBlock;
    s.mSeconds = 0.05;
    Render(*edited.mInstance, s, warmUp, error);

    // Inside the data folder that the run was given (ctest points XDG_DATA_HOME into the build).
    const juce::String dataHome = juce::SystemStats::getEnvironmentVariable("XDG_DATA_HOME", {});
    const juce::File folder = dataHome.startsWith("/") ? juce::File(dataHome)
                                                       : juce::File::getSpecialLocation(juce::File::tempDirectory);
    folder.createDirectory();
    const juce::File file = folder.getNonexistentChildFile("sylo-check-preset", ".qrmp", false);
    if (!SavePresetFile(*edited.mInstance, file, error))
    {
        ctx.Fail(error);
        return;
    }
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    const char* data = static_cast<const char*>(bytes.getData());
    ctx.Expect(bytes.getSize() > 2404 && std::memcmp(data, "RIFF", 4) == 0 && Int32At(bytes, 4) == 6868
                   && std::memcmp(data + 8, "VTQM", 4) == 0 && std::memcmp(data + 12, "PRUI", 4) == 0
                   && Int32At(bytes, 16) == 2372 && std::memcmp(data + 2392, "LIST", 4) == 0
                   && Int32At(bytes, 2396) == 4476 && std::memcmp(data + 2400, "ZIYP", 4) == 0,
               "the preset file does not have the product's layout");

    Loaded restored;
    if (!Load(ctx.mBundle, kRate, kBlock, restored, error))
    {
        ctx.Fail(error);
        return;
    }
    if (!LoadPresetFile(*restored.mInstance, file, error))
    {
        ctx.Fail(error);
        file.deleteFile();
        return;
    }
    file.deleteFile();
    auto restoredParams = ParametersById(*restored.mInstance);
    for (const auto& [id, value] : edits)
        ctx.Expect(restoredParams.count(id) != 0 && std::fabs(restoredParams[id]->getValue() - value) < 1e-6f,
                   "edited parameter " + juce::String(id) + " not restored from the preset");
    // Every sound parameter comes back; the performance controls (pitch bend, wheel, aftertouch,
    // sustain, the controller forwarders, the all-off switches: ids 155..288) take their reset
    // values on a preset load instead.
    int differing = 0;
    for (const auto& [id, param] : editedParams)
        if ((id < 155 || id > 288) && restoredParams.count(id) != 0
            && std::fabs(param->getValue() - restoredParams[id]->getValue()) > 1e-6f)
            ++differing;
    ctx.Expect(differing == 0, juce::String(differing) + " sound parameters differ after the preset load");

    ExpectSameSound(ctx, *edited.mInstance, *restored.mInstance, "the preset load");
    edited.mInstance->releaseResources();
    restored.mInstance->releaseResources();
}

const bool sRegistered = RegisterCheck("preset-file-restores-sound", 40, CheckPresetFileRestoresTheSound);

// The preset file with every value of its host block (offset 12 of the zlib stream at 2404)
// replaced by what `patch` gives for its id; false when the file does not have the layout.
template <class Patch>
bool PatchHostValues(const juce::MemoryBlock& file, juce::MemoryBlock& out, Patch patch)
{
    constexpr size_t kZlibAt = 2404;
    if (file.getSize() <= kZlibAt)
        return false;
    juce::MemoryInputStream compressed(static_cast<const char*>(file.getData()) + kZlibAt, file.getSize() - kZlibAt,
                                       false);
    juce::GZIPDecompressorInputStream unzip(compressed);
    juce::MemoryBlock inner;
    unzip.readIntoMemoryBlock(inner);
    if (inner.getSize() < 12 + 290 * 4)
        return false;
    for (int id = 0; id < 290; ++id)
    {
        float value = 0.0f;
        std::memcpy(&value, static_cast<char*>(inner.getData()) + 12 + 4 * id, 4);
        value = patch(id, value);
        std::memcpy(static_cast<char*>(inner.getData()) + 12 + 4 * id, &value, 4);
    }
    juce::MemoryOutputStream rebuilt;
    rebuilt.write(file.getData(), kZlibAt);
    {
        juce::GZIPCompressorOutputStream zip(rebuilt, 6);
        zip.write(inner.getData(), inner.getSize());
    }
    out = rebuilt.getMemoryBlock();
    return true;
}

// Every value the host holds for the plug-in's parameters is within 0..1; `when` names the moment.
void ExpectNormalisedHostValues(CheckContext& ctx, juce::AudioPluginInstance& plugin, const juce::String& when)
{
    int outside = 0;
    juce::String first;
    for (const auto& [id, param] : ParametersById(plugin))
    {
        const float value = param->getValue();
        if (!(value >= 0.0f && value <= 1.0f) && outside++ == 0)
            first = juce::String(id) + " reads " + juce::String(value);
    }
    ctx.Expect(outside == 0, juce::String(outside) + " host values outside 0..1 " + when + " (" + first + ")");
}

// A preset whose host values are finite but outside 0..1 (or huge) loads with every value the host
// gets, and reads back after a state round trip, within 0..1; the controller forwarders (159..286)
// read 0, not their "no value yet" mark.
void CheckOutOfRangePresetValuesReachTheHostClamped(CheckContext& ctx)
{
    juce::String error;
    Loaded source;
    if (!Load(ctx.mBundle, kRate, kBlock, source, error))
    {
        ctx.Fail(error);
        return;
    }
    const juce::String dataHome = juce::SystemStats::getEnvironmentVariable("XDG_DATA_HOME", {});
    const juce::File folder = dataHome.startsWith("/") ? juce::File(dataHome)
                                                       : juce::File::getSpecialLocation(juce::File::tempDirectory);
    folder.createDirectory();
    const juce::File saved = folder.getNonexistentChildFile("sylo-check-range", ".qrmp", false);
    juce::MemoryBlock bytes;
    if (!SavePresetFile(*source.mInstance, saved, error) || !saved.loadFileAsData(bytes))
    {
        ctx.Fail(error);
        saved.deleteFile();
        return;
    }
    saved.deleteFile();
    source.mInstance->releaseResources();

    struct Variant
    {
        const char* mName;
        std::function<float(int, float)> mPatch;
        std::map<int, float> mExpected;
    };
    const std::vector<Variant> variants = {
        {"1.5, 7 and -0.5",
         [](int id, float v) { return id == 0 ? 1.5f : id == 3 ? 7.0f : id == 17 ? -0.5f : v; },
         {{0, 1.0f}, {3, 1.0f}, {17, 0.0f}, {233, 0.0f}}},
        {"1e30 everywhere", [](int, float) { return 1e30f; }, {{0, 1.0f}, {17, 1.0f}, {159, 0.0f}, {286, 0.0f}}},
    };
    for (const Variant& variant : variants)
    {
        juce::MemoryBlock crafted;
        if (!PatchHostValues(bytes, crafted, variant.mPatch))
        {
            ctx.Fail("the saved preset does not have the layout");
            return;
        }
        const juce::File file = folder.getNonexistentChildFile("sylo-check-range", ".qrmp", false);
        file.replaceWithData(crafted.getData(), crafted.getSize());
        Loaded loaded;
        if (!Load(ctx.mBundle, kRate, kBlock, loaded, error) || !LoadPresetFile(*loaded.mInstance, file, error))
        {
            ctx.Fail(juce::String(variant.mName) + ": " + error);
            file.deleteFile();
            continue;
        }
        file.deleteFile();
        const juce::String name = variant.mName;
        ExpectNormalisedHostValues(ctx, *loaded.mInstance, "after loading a preset with " + name);
        auto params = ParametersById(*loaded.mInstance);
        for (const auto& [id, expected] : variant.mExpected)
            ctx.Expect(params.count(id) != 0 && params[id]->getValue() == expected,
                       name + ": parameter " + juce::String(id) + " reads "
                           + juce::String(params.count(id) != 0 ? params[id]->getValue() : -99.0f) + ", not "
                           + juce::String(expected));
        // A state restore makes the host read every value back from the controller.
        juce::MemoryBlock state;
        loaded.mInstance->getStateInformation(state);
        loaded.mInstance->setStateInformation(state.getData(), int(state.getSize()));
        ExpectNormalisedHostValues(ctx, *loaded.mInstance, "after a state round trip of a preset with " + name);
        loaded.mInstance->releaseResources();
    }
}

const bool sRangeRegistered =
    RegisterCheck("preset-values-reach-host-normalised", 41, CheckOutOfRangePresetValuesReachTheHostClamped);
} // namespace

namespace
{
// A data folder of its own for one check: XDG_DATA_HOME points into it while the object lives.
class CheckDataHome
{
public:
    CheckDataHome()
    {
        mPrevious = juce::SystemStats::getEnvironmentVariable("XDG_DATA_HOME", {});
        const juce::File base = mPrevious.startsWith("/") ? juce::File(mPrevious)
                                                          : juce::File::getSpecialLocation(juce::File::tempDirectory);
        base.createDirectory();
        std::string pattern = base.getChildFile("library-round-trip-XXXXXX").getFullPathName().toStdString();
        if (::mkdtemp(pattern.data()) != nullptr)
            mRoot = juce::File(juce::String(pattern));
        ::setenv("XDG_DATA_HOME", mRoot.getFullPathName().toRawUTF8(), 1);
    }
    ~CheckDataHome()
    {
        if (mPrevious.isEmpty())
            ::unsetenv("XDG_DATA_HOME");
        else
            ::setenv("XDG_DATA_HOME", mPrevious.toRawUTF8(), 1);
        mRoot.deleteRecursively();
    }
    juce::File User() const { return mRoot.getChildFile("Melvora/Vantorin Qorm V/Preset Library/User"); }
    juce::File Root() const { return mRoot; }

private:
    juce::String mPrevious;
    juce::File mRoot;
};

int CountLines(const juce::String& text, const juce::String& start)
{
    int n = 0;
    for (const juce::String& line : juce::StringArray::fromLines(text))
        n += line.startsWith(start) ? 1 : 0;
    return n;
}

// A bank that holds one preset in two files (the extension in capitals and not), a preset padded
// far beyond what a preset holds (a sparse file) and one whose name holds an escape sequence, as a
// host's user has them: the listing shows the preset once, the export writes it once and names
// what it left out in words, and its archive imports back whole into an emptied library.
void CheckLibraryRoundTrip(CheckContext& ctx)
{
    CheckDataHome home;
    const juce::File bank = home.User().getChildFile("Second");
    // What the plug-in tells its user of the files it leaves out, and the entries it imports.
    ctx.mExpectedOutput.addArray({"These files of the preset library are not listed:", "These files were not exported:",
                                  "/Second/", "Second/Alpha.qrmp"});
    juce::String error;
    {
        Loaded maker;
        if (!Load(ctx.mBundle, kRate, kBlock, maker, error)
            || !SavePresetFile(*maker.mInstance, bank.getChildFile("Alpha.qrmp"), error))
        {
            ctx.Fail(error);
            return;
        }
        maker.mInstance->releaseResources();
    }
    const juce::File alpha = bank.getChildFile("Alpha.qrmp");
    alpha.copyFileTo(bank.getChildFile("Alpha.QRMP"));
    alpha.copyFileTo(bank.getChildFile("Big.qrmp"));
    alpha.copyFileTo(bank.getChildFile(juce::String::fromUTF8("Bell\x1b[31m.qrmp")));
    ctx.Expect(::truncate(bank.getChildFile("Big.qrmp").getFullPathName().toRawUTF8(), 64 << 20) == 0,
               "the sparse preset could not be made");

    Loaded loaded;
    if (!Load(ctx.mBundle, kRate, kBlock, loaded, error))
    {
        ctx.Fail(error);
        return;
    }
    juce::String listing;
    if (!ListPresetLibrary(*loaded.mInstance, listing, error))
        ctx.Fail("list: " + error);
    ctx.Expect(CountLines(listing, "preset\t") == 1 && CountLines(listing, "preset\tSecond\tAlpha\t") == 1,
               "the listing is not the one preset Alpha: " + listing);
    const juce::File archive = home.Root().getChildFile("second.qrmx");
    const bool exported = ExportPresetArchive(*loaded.mInstance, "Second", {}, {}, archive, error);
    ctx.Expect(!exported && archive.existsAsFile(), "the export did not write its archive and say what it left out");
    for (const char* said : {"These files were not exported:",
                             "Second/Alpha.QRMP: it names the same preset as Alpha.qrmp",
                             "Second/Big.qrmp: it is larger than a preset file can be",
                             "Second/Bell\\x1B[31m.qrmp: the name of its preset is not valid"})
        ctx.Expect(error.contains(said), "the export did not say \"" + juce::String(said) + "\": " + error);
    ctx.Expect(!error.containsChar(juce::juce_wchar(0x1b)), "the export printed an escape sequence");
    loaded.mInstance->releaseResources();

    home.User().deleteRecursively();
    Loaded fresh;
    if (!Load(ctx.mBundle, kRate, kBlock, fresh, error))
    {
        ctx.Fail(error);
        return;
    }
    if (!ImportPresetArchive(*fresh.mInstance, archive, 0, error))
        ctx.Fail("the exported archive did not import whole: " + error);
    if (!ListPresetLibrary(*fresh.mInstance, listing, error))
        ctx.Fail("list: " + error);
    ctx.Expect(CountLines(listing, "preset\tSecond\tAlpha\t") == 1, "Alpha did not come back: " + listing);
    fresh.mInstance->releaseResources();
}

const bool sRoundTripRegistered = RegisterCheck("library-round-trip", 42, CheckLibraryRoundTrip);
} // namespace

namespace
{
// Runs one library operation; false with the error text the manager showed, if any.
template <class Operation>
bool RunLibraryOperation(juce::AudioPluginInstance& plugin, juce::String& error, Operation operation)
{
    IPresetFileAccess* access = Access(plugin);
    if (access == nullptr)
    {
        error = "the plug-in offers no preset-file access";
        return false;
    }
    char text[2048] = {};
    // The library's first listing comes before: what it says of files it leaves out is no failure
    // of the operation (the plug-in has printed it).
    access->WaitForPresetJobs(kPresetTimeoutMs);
    access->WaitForLibraryList(kPresetTimeoutMs);
    const Steinberg::int32 errorsBefore = access->GetLastPresetError(text, 1);
    bool ok = operation(*access);
    if (access->GetLastPresetError(text, sizeof(text)) != errorsBefore)
    {
        error = "the preset manager reported: " + juce::String(text);
        ok = false;
    }
    else if (!ok)
        error = "the operation failed";
    access->release();
    return ok;
}
} // namespace

bool ListPresetLibrary(juce::AudioPluginInstance& plugin, juce::String& listing, juce::String& error)
{
    return RunLibraryOperation(plugin, error, [&](IPresetFileAccess& access) {
        std::vector<char> buffer(size_t(access.ListLibrary(nullptr, 0)) + 1);
        access.ListLibrary(buffer.data(), Steinberg::int32(buffer.size()));
        listing = juce::String::fromUTF8(buffer.data());
        return true;
    });
}

bool ExportPresetArchive(juce::AudioPluginInstance& plugin, const juce::String& bank, const juce::String& type,
                         const juce::String& name, const juce::File& archive, juce::String& error)
{
    return RunLibraryOperation(plugin, error, [&](IPresetFileAccess& access) {
        return access.ExportPresetArchive(bank.toRawUTF8(), type.toRawUTF8(), name.toRawUTF8(),
                                          archive.getFullPathName().toRawUTF8())
               == Steinberg::kResultOk;
    });
}

bool ImportPresetArchive(juce::AudioPluginInstance& plugin, const juce::File& archive, int answer, juce::String& error)
{
    return RunLibraryOperation(plugin, error, [&](IPresetFileAccess& access) {
        return access.ImportPresetArchive(archive.getFullPathName().toRawUTF8(), answer) == Steinberg::kResultOk;
    });
}

bool SavePresetFile(juce::AudioPluginInstance& plugin, const juce::File& file, juce::String& error)
{
    return RunPresetJob(plugin, file, true, error);
}

bool LoadPresetFile(juce::AudioPluginInstance& plugin, const juce::File& file, juce::String& error)
{
    return RunPresetJob(plugin, file, false, error);
}
} // namespace Sylo::TestHost

namespace Sylo::TestHost
{
namespace
{
// A data folder, a home folder and a working folder of the check's own: XDG_DATA_HOME, HOME and
// the working folder point into them while the object lives (and XDG_CACHE_HOME, where the
// desktop's settings library keeps its cache, which is none of the plug-in's business).
class ScratchFolders
{
public:
    ScratchFolders()
    {
        mPreviousData = juce::SystemStats::getEnvironmentVariable("XDG_DATA_HOME", {});
        mPreviousHome = juce::SystemStats::getEnvironmentVariable("HOME", {});
        mPreviousCache = juce::SystemStats::getEnvironmentVariable("XDG_CACHE_HOME", {});
        mPreviousWork = juce::File::getCurrentWorkingDirectory();
        const juce::File base = mPreviousData.startsWith("/")
                                    ? juce::File(mPreviousData)
                                    : juce::File::getSpecialLocation(juce::File::tempDirectory);
        base.createDirectory();
        std::string pattern = base.getFullPathName().toStdString() + "/tilde-names-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            mRoot = juce::File(juce::String(pattern));
        if (!IsReady())
            return;
        Data().createDirectory();
        Home().createDirectory();
        Work().createDirectory();
        ::setenv("XDG_DATA_HOME", Data().getFullPathName().toRawUTF8(), 1);
        ::setenv("HOME", Home().getFullPathName().toRawUTF8(), 1);
        ::setenv("XDG_CACHE_HOME", (mRoot.getFullPathName() + "/cache").toRawUTF8(), 1);
        Work().setAsCurrentWorkingDirectory();
    }
    ~ScratchFolders()
    {
        if (!IsReady())
            return;
        mPreviousWork.setAsCurrentWorkingDirectory();
        Restore("XDG_DATA_HOME", mPreviousData);
        Restore("HOME", mPreviousHome);
        Restore("XDG_CACHE_HOME", mPreviousCache);
        mRoot.deleteRecursively();
    }
    bool IsReady() const { return mRoot.getFullPathName().contains("tilde-names-"); }
    juce::File Data() const { return juce::File(mRoot.getFullPathName() + "/data"); }
    juce::File Home() const { return juce::File(mRoot.getFullPathName() + "/home"); }
    juce::File Work() const { return juce::File(mRoot.getFullPathName() + "/work"); }
    juce::File Library() const
    {
        return juce::File(Data().getFullPathName() + "/Melvora/Vantorin Qorm V/Preset Library");
    }

private:
    static void Restore(const char* name, const juce::String& value)
    {
        if (value.isEmpty())
            ::unsetenv(name);
        else
            ::setenv(name, value.toRawUTF8(), 1);
    }

    juce::String mPreviousData, mPreviousHome, mPreviousCache;
    juce::File mPreviousWork, mRoot;
};

// What changed between two contents of a folder: the paths added, removed or rewritten.
juce::String ContentChanges(const std::map<juce::String, juce::MemoryBlock>& before,
                            const std::map<juce::String, juce::MemoryBlock>& after)
{
    juce::StringArray changes;
    for (const auto& [path, bytes] : before)
        if (after.count(path) == 0)
            changes.add("removed " + path);
        else if (!(after.at(path) == bytes))
            changes.add("rewritten " + path);
    for (const auto& [path, bytes] : after)
        if (before.count(path) == 0)
            changes.add("added " + path);
    return changes.joinIntoString(", ");
}

// Runs work with standard output caught: the lines it printed.
juce::StringArray CatchingOutput(const std::function<void()>& work)
{
    std::fflush(stdout);
    std::FILE* caught = std::tmpfile();
    const int saved = ::dup(fileno(stdout));
    if (caught != nullptr && saved >= 0)
        ::dup2(fileno(caught), fileno(stdout));
    work();
    std::fflush(stdout);
    juce::StringArray lines;
    if (saved >= 0)
    {
        ::dup2(saved, fileno(stdout));
        ::close(saved);
    }
    if (caught != nullptr)
    {
        // Whole lines, however long (a path may pass 1,024 characters).
        std::rewind(caught);
        std::string text;
        char chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), caught)) > 0;)
            text.append(chunk, n);
        std::fclose(caught);
        for (const juce::String& line : juce::StringArray::fromLines(juce::String::fromUTF8(text.c_str())))
            lines.add(line.trimEnd());
    }
    lines.removeEmptyStrings();
    return lines;
}

// Runs an import with standard output caught: the lines it printed.
juce::StringArray ImportCatchingOutput(juce::AudioPluginInstance& plugin, const juce::File& archive, int answer,
                                       juce::String& error, bool& ok)
{
    return CatchingOutput([&] { ok = ImportPresetArchive(plugin, archive, answer, error); });
}

// Every file and folder below a folder, with its bytes (links are not followed).
std::map<juce::String, juce::MemoryBlock> FolderContent(const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> out;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFilesAndDirectories,
                                                           juce::File::FollowSymlinks::no))
    {
        juce::MemoryBlock bytes;
        if (!entry.isDirectory())
            entry.getFile().loadFileAsData(bytes);
        out[entry.getFile().getRelativePathFrom(folder)] = bytes;
    }
    return out;
}

// Banks and presets whose names begin with '~' (a legal first character) as a host's user meets
// them: listed, exported and imported through the plug-in, with nothing written, read or deleted
// in the home folder (which the toolkit reads a leading "~" as) or in the working folder (where a
// "~name" of no user would land).
void CheckTildeNamesStayInTheLibrary(CheckContext& ctx)
{
    ScratchFolders scratch;
    if (!scratch.IsReady())
    {
        ctx.Fail("no scratch folder could be made");
        return;
    }
    const juce::StringArray presets{"~/Mine", "Bank/~x", "~x/~root"};
    scratch.Home().getChildFile("Mine.qrmp").replaceWithText("the user's own Mine.qrmp");
    for (const char* name : {"~x.qrmp", "~root.qrmp"})
        juce::File(scratch.Work().getFullPathName() + "/" + name).replaceWithText("the user's own file");
    const auto homeBefore = FolderContent(scratch.Home());
    const auto workBefore = FolderContent(scratch.Work());
    const auto libraryFile = [&](const juce::String& preset) {
        return juce::File(scratch.Library().getFullPathName() + "/User/" + preset + ".qrmp");
    };
    juce::String error;
    {
        Loaded saver;
        if (!Load(ctx.mBundle, kRate, kBlock, saver, error))
        {
            ctx.Fail(error);
            return;
        }
        for (const juce::String& preset : presets)
            if (!SavePresetFile(*saver.mInstance, libraryFile(preset), error))
                ctx.Fail(preset + ": " + error);
        saver.mInstance->releaseResources();
    }
    std::map<juce::String, juce::MemoryBlock> saved;
    for (const juce::String& preset : presets)
        libraryFile(preset).loadFileAsData(saved[preset + ".qrmp"]);

    Loaded loaded;
    if (!Load(ctx.mBundle, kRate, kBlock, loaded, error))
    {
        ctx.Fail(error);
        return;
    }
    auto& plugin = *loaded.mInstance;
    // The presets of the listing's own lines ("preset<TAB>bank<TAB>name<TAB>type"), as "bank/name".
    const auto listedPresets = [](const juce::String& listing) {
        juce::StringArray listed;
        for (const juce::String& line : juce::StringArray::fromLines(listing))
        {
            juce::StringArray fields;
            fields.addTokens(line, "\t", {});
            if (fields.size() == 4 && fields[0] == "preset")
                listed.add(fields[1] + "/" + fields[2]);
        }
        return listed;
    };
    const auto expectListed = [&](const juce::String& when) {
        juce::String listing;
        if (!ListPresetLibrary(plugin, listing, error))
            ctx.Fail(when + ": " + error);
        juce::StringArray listed = listedPresets(listing), expected = presets;
        listed.sort(false);
        expected.sort(false);
        ctx.Expect(listed == expected, when + ": the listing is not " + expected.joinIntoString(", ") + ":\n" + listing);
    };
    expectListed("after the scan");

    // A bank's archive holds the bank's files of the library, the whole library's all of them.
    const juce::File all = scratch.Data().getChildFile("all.qrmx");
    for (const juce::String bank : {"", "~", "~x", "Bank"})
    {
        const juce::File archive = bank.isEmpty() ? all : scratch.Data().getChildFile("bank.qrmx");
        if (!ExportPresetArchive(plugin, bank, "", "", archive, error))
        {
            ctx.Fail("export of bank \"" + bank + "\": " + error);
            continue;
        }
        juce::StringArray expected;
        for (const juce::String& preset : presets)
            if (bank.isEmpty() || preset.upToFirstOccurrenceOf("/", false, false) == bank)
                expected.add(preset + ".qrmp");
        juce::StringArray found;
        juce::ZipFile zip(archive);
        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            const juce::String name = zip.getEntry(i)->filename;
            juce::MemoryBlock bytes;
            if (std::unique_ptr<juce::InputStream> in{zip.createStreamForEntry(i)})
                in->readIntoMemoryBlock(bytes);
            if (saved.count(name) != 0 && saved[name] == bytes)
                found.add(name);
            else
                ctx.Fail("export of bank \"" + bank + "\": its " + name + " is not the library's file");
        }
        expected.sort(false);
        found.sort(false);
        ctx.Expect(found == expected, "export of bank \"" + bank + "\" holds " + found.joinIntoString(", ")
                                          + ", not " + expected.joinIntoString(", "));
    }

    // Imported into an emptied library, and again over the presets it brought (overwrite all).
    juce::File(scratch.Library().getFullPathName() + "/User").deleteRecursively();
    juce::StringArray entryNames;
    for (const auto& entry : saved)
        entryNames.add(entry.first);
    entryNames.sort(false);
    for (int answer : {0, 1})
    {
        bool ok = false;
        // The import names each entry it reads on a line of its own, and prints nothing else.
        juce::StringArray printed = ImportCatchingOutput(plugin, all, answer, error, ok);
        printed.sort(false);
        ctx.Expect(printed == entryNames, "the import printed: " + printed.joinIntoString(" | "));
        if (!ok)
            ctx.Fail("import: " + error);
        for (const juce::String& preset : presets)
        {
            juce::MemoryBlock bytes;
            libraryFile(preset).loadFileAsData(bytes);
            ctx.Expect(bytes == saved[preset + ".qrmp"], "import " + juce::String(answer) + ": " + preset
                                                             + " did not come back as it was");
        }
        expectListed("after import " + juce::String(answer));
    }
    // An import that keeps every local preset writes nothing: the host learns it from the call.
    {
        bool ok = true;
        ImportCatchingOutput(plugin, all, 3, error, ok);
        ctx.Expect(!ok && error == "the operation failed", "an import that wrote nothing did not say so: " + error);
    }
    plugin.releaseResources();
    const juce::String homeChanges = ContentChanges(homeBefore, FolderContent(scratch.Home()));
    const juce::String workChanges = ContentChanges(workBefore, FolderContent(scratch.Work()));
    ctx.Expect(homeChanges.isEmpty(), "the home folder changed: " + homeChanges);
    ctx.Expect(workChanges.isEmpty(), "the working folder changed: " + workChanges);
}

const bool sTildeRegistered = RegisterCheck("preset-library-tilde-names", 42, CheckTildeNamesStayInTheLibrary);

// Saves the sound of a fresh instance as a preset file; false, with the failure said, when it could
// not be saved.
bool SaveFreshPreset(CheckContext& ctx, const juce::File& file)
{
    juce::String error;
    Loaded saver;
    if (!Load(ctx.mBundle, kRate, kBlock, saver, error) || !SavePresetFile(*saver.mInstance, file, error))
    {
        ctx.Fail(error);
        return false;
    }
    saver.mInstance->releaseResources();
    return true;
}

// A folder below base whose path is length characters long.
juce::File FolderOfLength(const juce::File& base, int length)
{
    juce::String path = base.getFullPathName();
    while (path.length() + 1 < length)
    {
        int step = std::min(200, length - path.length() - 1);
        // A last step of one character would leave none for the step after it.
        if (length - path.length() - 1 - step == 1)
            --step;
        path += "/" + juce::String::repeatedString("d", step);
    }
    juce::File folder(path);
    folder.createDirectory();
    return folder;
}

// Data folders so long that the paths of presets and of "plugin.pref" pass 1,024 characters, as a
// host's user may have them: what does not fit is refused in words, and nothing lands in the
// working folder (where an emptied path would have put it).
void CheckLongPathsAreRefusedInWords(CheckContext& ctx)
{
    ScratchFolders scratch;
    if (!scratch.IsReady())
    {
        ctx.Fail("no scratch folder could be made");
        return;
    }
    const auto workBefore = FolderContent(scratch.Work());
    juce::String error;
    juce::MemoryBlock preset;
    if (!SaveFreshPreset(ctx, scratch.Data().getChildFile("one.qrmp")))
        return;
    scratch.Data().getChildFile("one.qrmp").loadFileAsData(preset);

    // With a data folder of 940 characters a preset of a bank of 31 characters passes 1,024 once
    // its name has 3.
    const juce::String bank = juce::String::repeatedString("b", 31);
    ::setenv("XDG_DATA_HOME", FolderOfLength(scratch.Data().getChildFile("long"), 940).getFullPathName().toRawUTF8(), 1);
    const juce::File archive = scratch.Data().getChildFile("long.qrmx");
    {
        juce::ZipFile::Builder builder;
        for (const char* name : {"nn", "nnn"})
            builder.addEntry(new juce::MemoryInputStream(preset, false), 0, bank + "/" + name + ".qrmp",
                             juce::Time::getCurrentTime());
        juce::FileOutputStream out(archive);
        builder.writeToStream(out, nullptr);
    }
    {
        Loaded loaded;
        if (!Load(ctx.mBundle, kRate, kBlock, loaded, error))
        {
            ctx.Fail(error);
            return;
        }
        bool ok = false;
        ImportCatchingOutput(*loaded.mInstance, archive, 0, error, ok);
        ctx.Expect(error.contains(bank + "/nnn.qrmp: its path is too long"), "the import did not say: " + error);
        juce::String listing;
        if (!ListPresetLibrary(*loaded.mInstance, listing, error))
            ctx.Fail("list: " + error);
        ctx.Expect(CountLines(listing, "preset\t" + bank + "\tnn\t") == 1 && CountLines(listing, "preset\t") == 1,
                   "the listing is not the one preset that fits: " + listing);
        loaded.mInstance->releaseResources();
    }

    // Here the product folder is 1,024 characters long: "plugin.pref" passes it.
    const juce::File data = FolderOfLength(scratch.Data().getChildFile("longer"), 1000);
    ::setenv("XDG_DATA_HOME", data.getFullPathName().toRawUTF8(), 1);
    const juce::File preferences(data.getFullPathName() + "/Melvora/Vantorin Qorm V/plugin.pref");
    const juce::StringArray said = CatchingOutput([&] {
        Loaded loaded;
        if (!Load(ctx.mBundle, kRate, kBlock, loaded, error))
            ctx.Fail(error);
        else
            loaded.mInstance->releaseResources();
    });
    ctx.Expect(said.contains("Can't open file " + preferences.getFullPathName()) && said.contains("its path is too long"),
               "the shutdown did not say that \"plugin.pref\" cannot be saved: " + said.joinIntoString(" | "));
    ctx.Expect(!preferences.exists(), "\"plugin.pref\" was written");
    const juce::String workChanges = ContentChanges(workBefore, FolderContent(scratch.Work()));
    ctx.Expect(workChanges.isEmpty(), "the working folder changed: " + workChanges);
}

const bool sLongPathsRegistered = RegisterCheck("preset-library-long-paths", 42, CheckLongPathsAreRefusedInWords);

// Links as a host's user may have made them in a library kept on another disk (its own folder a
// link): a user bank and a preset that are links to a folder and a file elsewhere. The listing
// lists what lies in the library itself and says what it leaves out, the export archives only
// that and says what it left out, and the import writes nothing behind a link, nor into a bank
// named like a factory bank, and says so; an archive without entries is said to hold no presets.
// Nothing outside the library changes.
void CheckLinksInTheLibraryAreNotFollowed(CheckContext& ctx)
{
    ScratchFolders scratch;
    if (!scratch.IsReady())
    {
        ctx.Fail("no scratch folder could be made");
        return;
    }
    const juce::File disk(scratch.Home().getParentDirectory().getFullPathName() + "/disk/Library");
    const juce::File outside(scratch.Home().getParentDirectory().getFullPathName() + "/outside");
    const juce::String lib = scratch.Library().getFullPathName();
    disk.createDirectory();
    scratch.Library().getParentDirectory().createDirectory();
    ctx.Expect(::symlink(disk.getFullPathName().toRawUTF8(), lib.toRawUTF8()) == 0, "the library's link was not made");
    ctx.mExpectedOutput.addArray({"These files of the preset library are not listed:", ": it is a link",
                                  "These files were not exported:", "These entries of the archive were not imported:",
                                  "L/y.qrmp", "B/n.qrmp", "F/z.qrmp", "the archive holds no presets"});
    juce::String error;
    {
        Loaded maker;
        if (!Load(ctx.mBundle, kRate, kBlock, maker, error)
            || !SavePresetFile(*maker.mInstance, juce::File(lib + "/User/B/p.qrmp"), error))
        {
            ctx.Fail(error);
            return;
        }
        maker.mInstance->releaseResources();
    }
    juce::MemoryBlock preset;
    juce::File(lib + "/User/B/p.qrmp").loadFileAsData(preset);
    outside.getChildFile("L").createDirectory();
    for (const juce::String& path : {outside.getFullPathName() + "/L/x.qrmp", outside.getFullPathName() + "/q.qrmp",
                                     lib + "/Factory/F/f.qrmp"})
    {
        juce::File(path).getParentDirectory().createDirectory();
        juce::File(path).replaceWithData(preset.getData(), preset.getSize());
    }
    ctx.Expect(::symlink((outside.getFullPathName() + "/L").toRawUTF8(), (lib + "/User/L").toRawUTF8()) == 0
                   && ::symlink((outside.getFullPathName() + "/q.qrmp").toRawUTF8(), (lib + "/User/B/q.qrmp").toRawUTF8())
                          == 0,
               "the links in the library were not made");
    const auto outsideBefore = FolderContent(outside);
    const auto homeBefore = FolderContent(scratch.Home());
    const auto workBefore = FolderContent(scratch.Work());

    Loaded loaded;
    if (!Load(ctx.mBundle, kRate, kBlock, loaded, error))
    {
        ctx.Fail(error);
        return;
    }
    auto& plugin = *loaded.mInstance;
    // What the first listing said of the files it left out.
    if (IPresetFileAccess* access = Access(plugin))
    {
        ctx.Expect(access->WaitForLibraryList(kPresetTimeoutMs) == Steinberg::kResultTrue,
                   "the library was not listed");
        char text[4096] = {};
        access->GetLastPresetError(text, sizeof(text));
        const juce::String said = juce::String::fromUTF8(text);
        for (const juce::String& left : {lib + "/User/B/q.qrmp: it is a link", lib + "/User/L: it is a link"})
            ctx.Expect(said.contains(left), "the listing did not say \"" + left + "\": " + said);
        access->release();
    }
    juce::String listing;
    if (!ListPresetLibrary(plugin, listing, error))
        ctx.Fail("list: " + error);
    ctx.Expect(CountLines(listing, "preset\t") == 2 && CountLines(listing, "preset\tB\tp\t") == 1
                   && CountLines(listing, "preset\tF\tf\t") == 1,
               "the listing is not p and the factory preset f: " + listing);

    const juce::File archive = scratch.Data().getChildFile("all.qrmx");
    ExportPresetArchive(plugin, "", "", "", archive, error);
    for (const juce::String& said : {juce::String("These files were not exported:"), lib + "/User/B/q.qrmp: it is a link",
                                     lib + "/User/L: it is a link"})
        ctx.Expect(error.contains(said), "the export did not say \"" + said + "\": " + error);
    juce::StringArray entries;
    {
        juce::ZipFile zip(archive);
        for (int i = 0; i < zip.getNumEntries(); ++i)
            entries.add(zip.getEntry(i)->filename);
    }
    ctx.Expect(entries == juce::StringArray{"B/p.qrmp"}, "the export holds " + entries.joinIntoString(", "));

    const juce::File incoming = scratch.Data().getChildFile("in.qrmx");
    {
        juce::ZipFile::Builder builder;
        for (const char* name : {"L/y.qrmp", "B/n.qrmp", "F/z.qrmp"})
            builder.addEntry(new juce::MemoryInputStream(preset, false), 0, name, juce::Time::getCurrentTime());
        juce::FileOutputStream out(incoming);
        builder.writeToStream(out, nullptr);
    }
    bool ok = false;
    ImportCatchingOutput(plugin, incoming, 0, error, ok);
    ctx.Expect(error.contains("L/y.qrmp: its place is reached through the link " + lib + "/User/L")
                   && error.contains("F/z.qrmp: a factory bank has that name"),
               "the import did not say what it refused: " + error);
    if (!ListPresetLibrary(plugin, listing, error))
        ctx.Fail("list: " + error);
    ctx.Expect(CountLines(listing, "preset\tB\tn\t") == 1 && CountLines(listing, "preset\t") == 3,
               "the import did not bring n alone: " + listing);

    const juce::File empty = scratch.Data().getChildFile("empty.qrmx");
    {
        juce::ZipFile::Builder builder;
        juce::FileOutputStream out(empty);
        builder.writeToStream(out, nullptr);
    }
    ImportCatchingOutput(plugin, empty, 0, error, ok);
    ctx.Expect(!ok && error.contains("the archive holds no presets"), "an empty archive was not refused: " + error);
    plugin.releaseResources();

    for (const auto& [what, before, after] :
         {std::make_tuple("the folder the links lead to", outsideBefore, FolderContent(outside)),
          std::make_tuple("the home folder", homeBefore, FolderContent(scratch.Home())),
          std::make_tuple("the working folder", workBefore, FolderContent(scratch.Work()))})
    {
        const juce::String changes = ContentChanges(before, after);
        ctx.Expect(changes.isEmpty(), juce::String(what) + " changed: " + changes);
    }
}

const bool sLinksRegistered = RegisterCheck("preset-library-links", 42, CheckLinksInTheLibraryAreNotFollowed);

// A library of as many presets as an archive of presets may hold (10,000), and of one more, as a
// host's user gets there with one more "Save As": with one more the export of all banks refuses in
// words, naming the limit and what to do, and writes nothing; at the limit its archive imports back
// into an emptied library, every preset byte for byte.
void CheckExportsAtTheEntryLimitImportBack(CheckContext& ctx)
{
    constexpr int kLimit = 10000;
    ScratchFolders scratch;
    if (!scratch.IsReady())
    {
        ctx.Fail("no scratch folder could be made");
        return;
    }
    // The import names every entry it reads.
    ctx.mExpectedOutput.addArray({"Many/p", "nothing was exported"});
    const juce::File user(scratch.Library().getFullPathName() + "/User");
    const juce::File one = scratch.Data().getChildFile("one.qrmp");
    juce::MemoryBlock preset;
    if (!SaveFreshPreset(ctx, one))
        return;
    one.loadFileAsData(preset);
    one.deleteFile();
    juce::String error;
    // Each preset of a type of its own (the type text lies at offset 24), so that their bytes differ.
    const auto presetFile = [&](int n) {
        return juce::File(user.getFullPathName() + "/Many/p" + juce::String(n) + ".qrmp");
    };
    for (int n = 0; n <= kLimit; ++n)
    {
        juce::MemoryBlock bytes = preset;
        const juce::String type = "Pad " + juce::String(n);
        for (int i = 0; i < type.length(); ++i)
            static_cast<uint8_t*>(bytes.getData())[24 + 2 * i] = uint8_t(type[i]);
        presetFile(n).getParentDirectory().createDirectory();
        presetFile(n).replaceWithData(bytes.getData(), bytes.getSize());
    }
    const juce::File archive = scratch.Data().getChildFile("all.qrmx");
    // Each step on an instance of its own, which lists the library as it stands.
    const auto onNewInstance = [&](const std::function<void(juce::AudioPluginInstance&)>& step) {
        Loaded loaded;
        if (!Load(ctx.mBundle, kRate, kBlock, loaded, error))
        {
            ctx.Fail(error);
            return false;
        }
        step(*loaded.mInstance);
        loaded.mInstance->releaseResources();
        return true;
    };
    const juce::String refusal = "Error: nothing was exported: the archive would hold 10001 entries, more than the "
                                 "10000 an archive of presets may hold; export fewer banks, or fewer types, at a time";
    if (!onNewInstance([&](juce::AudioPluginInstance& plugin) {
            const bool exported = ExportPresetArchive(plugin, "", "", "", archive, error);
            ctx.Expect(!exported && error.contains(refusal), "10,001 presets were not refused in words: " + error);
            ctx.Expect(!archive.exists(), "the refused export wrote its archive");
        }))
        return;
    presetFile(kLimit).deleteFile();
    const auto library = FolderContent(user);
    if (!onNewInstance([&](juce::AudioPluginInstance& plugin) {
            ctx.Expect(ExportPresetArchive(plugin, "", "", "", archive, error),
                       "10,000 presets were not exported: " + error);
        }))
        return;
    user.deleteRecursively();
    onNewInstance([&](juce::AudioPluginInstance& plugin) {
        bool ok = false;
        ImportCatchingOutput(plugin, archive, 0, error, ok);
        ctx.Expect(ok, "the archive of 10,000 presets did not import: " + error);
    });
    const juce::String changes = ContentChanges(library, FolderContent(user));
    ctx.Expect(changes.isEmpty(), "the import did not bring the library back as it was: " + changes.substring(0, 300));
}

const bool sEntryLimitRegistered =
    RegisterCheck("preset-library-entry-limit", 43, CheckExportsAtTheEntryLimitImportBack);

// A user bank that the user may not read (its folder without permissions, as after a copy from
// another account), as the host's user meets it: the listing names it with the system's reason, and
// the export of all banks says that it left it out instead of reporting a whole archive. Root reads
// every folder: the plug-in runs as the user nobody meanwhile.
void CheckUnreadableBanksAreNamed(CheckContext& ctx)
{
    ScratchFolders scratch;
    if (!scratch.IsReady())
    {
        ctx.Fail("no scratch folder could be made");
        return;
    }
    ctx.mExpectedOutput.addArray({"These files of the preset library are not listed:", "These files were not exported:",
                                  "User/Shut: it could not be read"});
    const juce::String lib = scratch.Library().getFullPathName();
    if (!SaveFreshPreset(ctx, juce::File(lib + "/User/Open/o.qrmp")))
        return;
    juce::String error;
    juce::File(lib + "/User/Shut").createDirectory();
    juce::File(lib + "/User/Open/o.qrmp").copyFileTo(juce::File(lib + "/User/Shut/s.qrmp"));
    const juce::File root = scratch.Data().getParentDirectory();
    TestSupport::UnprivilegedUser::GiveFolder(root.getFullPathName().toStdString());
    const std::string shut = (lib + "/User/Shut").toStdString();
    ::chmod(shut.c_str(), 0);
    const juce::File archive = scratch.Data().getChildFile("all.qrmx");
    {
        TestSupport::UnprivilegedUser unprivileged;
        if (!unprivileged.IsReady() || ::access(lib.toRawUTF8(), R_OK | W_OK | X_OK) != 0)
        {
            ::chmod(shut.c_str(), 0755);
            const std::string why = unprivileged.IsReady()
                                        ? "the user nobody (65534) cannot reach " + lib.toStdString()
                                        : "the user nobody (65534) could not be taken on: " + unprivileged.Why();
            std::cout << "  note: left out: this runs as root, which reads every folder, and " << why << std::endl;
            return;
        }
        const std::string denied = std::strerror(EACCES);
        Loaded loaded;
        if (!Load(ctx.mBundle, kRate, kBlock, loaded, error))
        {
            ctx.Fail(error);
            ::chmod(shut.c_str(), 0755);
            return;
        }
        if (IPresetFileAccess* access = Access(*loaded.mInstance))
        {
            ctx.Expect(access->WaitForLibraryList(kPresetTimeoutMs) == Steinberg::kResultTrue,
                       "the library was not listed");
            char text[4096] = {};
            access->GetLastPresetError(text, sizeof(text));
            const juce::String said = juce::String::fromUTF8(text);
            const juce::String left = lib + "/User/Shut: it could not be read (" + denied + ")";
            ctx.Expect(said.contains("These files of the preset library are not listed:") && said.contains(left),
                       "the listing did not say \"" + left + "\": " + said);
            access->release();
        }
        juce::String listing;
        if (!ListPresetLibrary(*loaded.mInstance, listing, error))
            ctx.Fail("list: " + error);
        ctx.Expect(CountLines(listing, "preset\t") == 1 && CountLines(listing, "preset\tOpen\to\t") == 1,
                   "the listing is not the one preset o: " + listing);
        const bool exported = ExportPresetArchive(*loaded.mInstance, "", "", "", archive, error);
        const juce::String notExported = "These files were not exported:\n" + lib + "/User/Shut: it could not be read ("
                                         + denied + ")";
        ctx.Expect(!exported && error.contains(notExported), "the export did not say what it left out: " + error);
        loaded.mInstance->releaseResources();
        ::chmod(shut.c_str(), 0755);
    }
    juce::StringArray entries;
    {
        juce::ZipFile zip(archive);
        for (int i = 0; i < zip.getNumEntries(); ++i)
            entries.add(zip.getEntry(i)->filename);
    }
    ctx.Expect(entries == juce::StringArray{"Open/o.qrmp"}, "the export holds " + entries.joinIntoString(", "));
}

const bool sUnreadableRegistered = RegisterCheck("preset-library-unreadable-banks", 43, CheckUnreadableBanksAreNamed);
} // namespace
} // namespace Sylo::TestHost
