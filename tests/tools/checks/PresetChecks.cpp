// Preset files through the bundle: a sound saved as a preset file by one instance and loaded into
// a fresh one gives the same parameter values and sounds the same; the file has the product's
// layout.
#include "../TestHost.h"

#include "WrapperLib/src/Preset/IPresetFileAccess.h"

#include "pluginterfaces/vst/ivstcomponent.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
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

std::map<int, juce::AudioProcessorParameter*> ParametersById(juce::AudioPluginInstance& plugin)
{
    std::map<int, juce::AudioProcessorParameter*> out;
    for (auto* p : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(p))
            out[hosted->getParameterID().getIntValue()] = p;
    return out;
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
    const Steinberg::int32 errorsBefore = access->GetLastPresetError(text, 1);
    access->WaitForPresetJobs(kPresetTimeoutMs);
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
