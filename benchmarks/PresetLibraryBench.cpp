// Cost of the preset library's operations as the library grows: import, export, delete by type,
// retype, type codes and a rescan, through a controller's preset manager on the toolkit's thread,
// as the editor calls them. Arguments: the number of presets and the number of user banks they
// are spread over. Each operation is timed from its call until the library's list is whole again
// (an import and the rescan after it ended, or the rescan an operation ends with); an export from
// its call until its archive is written.
// Counters: "per_preset_us" is that time divided by the number of presets (a library that costs
// the same per preset at every size keeps it flat), "gui_ms" the CPU time the toolkit's message
// thread spent in it (the time the host's GUI could not answer), "gui_per_preset_us" the same per
// preset.
#include "JuceMelvoraLib/src/IPresetDialogs.h"
#include "JuceMelvoraLib/src/PresetArchive.h"
#include "tests/unit/presetfiles/TempDataHome.h"
#include "tests/unit/presets/PresetController.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace Sylo;
using namespace Sylo::TestSupport;

class FixedDialogs : public IPresetDialogs
{
public:
    bool ChooseExportFile(std::string& path) override
    {
        path = mExportPath;
        return !path.empty();
    }
    bool ChooseImportFile(std::string& path) override
    {
        path = mImportPath;
        return !path.empty();
    }
    int AskOverwrite(const std::string&) override { return kOverwriteAll; }
    void ShowMessage(const std::string&, const std::string&) override {}

    std::string mExportPath;
    std::string mImportPath;
};

enum class Operation
{
    kImport,
    kExport,
    kDeleteByType,
    kRetype,
    kTypeCodes,
    kRescan,
};

// A data folder, a controller on it and a library of presets made from one real preset file.
class Library
{
public:
    Library()
    {
        mController = Steinberg::owned(new PresetController());
        mController->initialize(nullptr);
        const std::string templatePath = mHome.Path("template.qrmp");
        mController->SavePresetToFile(templatePath.c_str());
        mController->WaitIdle();
        mTemplate = ReadFileBytes(templatePath);
        juce::File(templatePath).deleteFile();
        Manager()->SetDialogs(&mDialogs);
        OnGui([this] {
            pthread_getcpuclockid(pthread_self(), &mGuiClock);
        });
    }
    ~Library()
    {
        mController->WaitIdle();
        OnGui([this] { Manager()->SetDialogs(nullptr); });
        mController->terminate();
        mController->WaitForAnswers();
        mController = nullptr;
    }

    JucedPresetManager* Manager() { return mController->GetPresetManager(); }
    std::string Lib(const std::string& relative) const
    {
        return mHome.Path("Melvora/Vantorin Qorm V/Preset Library/" + relative);
    }

    void OnGui(const std::function<void()>& work) { OnMessageThread(work); }
    // Waits off the toolkit's thread until an import has ended and the list is whole.
    void WaitForList()
    {
        IPresetListCache** holder = Manager()->GetPresetListCacheHolder();
        while (Manager()->IsImportRunning() || !(*holder)->IsReady())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    double GuiCpuSeconds() const
    {
        timespec t{};
        clock_gettime(mGuiClock, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }

    std::vector<uint8_t> PresetBytes(const std::u16string& type) const
    {
        std::vector<uint8_t> bytes = mTemplate;
        std::memset(bytes.data() + 24, 0, 64);
        std::memcpy(bytes.data() + 24, type.data(), type.size() * 2);
        return bytes;
    }
    static std::string BankName(int bank, int banks) { return banks == 1 ? "Bank" : "Bank " + std::to_string(bank); }
    static std::string PresetName(int preset) { return "Preset " + std::to_string(preset); }

    // The user banks hold exactly the presets, all of type "Pad"; the list is rebuilt.
    void Fill(int presets, int banks)
    {
        juce::File(Lib("User")).deleteRecursively();
        const std::vector<uint8_t> bytes = PresetBytes(u"Pad");
        for (int i = 0; i < presets; ++i)
            WriteFileBytes(Lib("User/" + BankName(i % banks, banks) + "/" + PresetName(i) + ".qrmp"), bytes);
        Rescan();
    }
    void Rescan()
    {
        OnGui([this] { Manager()->Rescan(); });
        WaitForList();
    }
    // An archive holding the presets of such a library.
    std::string MakeArchive(int presets, int banks)
    {
        const std::string path = mHome.Path("import.qrmx");
        std::vector<PresetArchive::EntryToWrite> entries(static_cast<size_t>(presets));
        const std::vector<uint8_t> bytes = PresetBytes(u"Pad");
        for (int i = 0; i < presets; ++i)
        {
            entries[size_t(i)].mName = BankName(i % banks, banks) + "/" + PresetName(i) + ".qrmp";
            entries[size_t(i)].mData.append(bytes.data(), bytes.size());
            entries[size_t(i)].mTime = juce::Time::getCurrentTime();
        }
        juce::File(path).deleteFile();
        juce::FileOutputStream out{juce::File(path)};
        PresetArchive::Write(out, entries);
        return path;
    }

    TempDataHome mHome;
    Steinberg::IPtr<PresetController> mController;
    FixedDialogs mDialogs;
    std::vector<uint8_t> mTemplate;
    clockid_t mGuiClock{};
};

void BM_Library(benchmark::State& state, Operation operation)
{
    const int presets = int(state.range(0));
    const int banks = int(state.range(1));
    Library library;
    if (operation == Operation::kImport)
        library.mDialogs.mImportPath = library.MakeArchive(presets, banks);
    if (operation == Operation::kExport)
        library.mDialogs.mExportPath = library.mHome.Path("export.qrmx");
    if (operation == Operation::kExport || operation == Operation::kRetype || operation == Operation::kRescan)
        library.Fill(presets, banks);
    JucedPresetManager* manager = library.Manager();
    double seconds = 0.0;
    double guiSeconds = 0.0;
    bool padToLead = true;
    for (auto _ : state)
    {
        // What an operation uses up is made again, untimed.
        if (operation == Operation::kImport)
        {
            juce::File(library.Lib("User")).deleteRecursively();
            library.Rescan();
        }
        if (operation == Operation::kDeleteByType || operation == Operation::kTypeCodes)
            library.Fill(presets, banks);
        double guiBefore = library.GuiCpuSeconds();
        auto start = std::chrono::steady_clock::now();
        switch (operation)
        {
        case Operation::kImport:
            library.OnGui([&] { manager->ImportPresets(); });
            break;
        case Operation::kExport:
            library.OnGui([&] { manager->ExportPresets(NameString(u"All Banks"), NameString(u"All Types"), {}); });
            break;
        case Operation::kDeleteByType:
            library.OnGui([&] { manager->DeletePresets(NameString(u"All Banks"), NameString(u"Pad"), {}); });
            break;
        case Operation::kRetype:
            library.OnGui([&] {
                manager->RenameType(NameString(u"All Banks"), NameString(padToLead ? u"Pad" : u"Lead"),
                                    NameString(padToLead ? u"Lead" : u"Pad"));
            });
            padToLead = !padToLead;
            break;
        case Operation::kTypeCodes:
            // A bank at a time, as the editor offers it: each call ends with a rescan, and the next
            // one acts on the list only once that is in place (it refuses while it is pending).
            // The rescans between two banks, each of the whole library, are left out of the time
            // (the rescan's own rows measure them); the last one is in it, as for every operation.
            for (int bank = 0; bank < banks; ++bank)
            {
                const juce::String name(Library::BankName(bank, banks));
                library.OnGui([&] {
                    manager->AppendTypeCodesToFileNames(
                        NameString(reinterpret_cast<const char16_t*>(name.toUTF16().getAddress())));
                });
                if (bank + 1 == banks)
                    break;
                const auto paused = std::chrono::steady_clock::now();
                const double guiPaused = library.GuiCpuSeconds();
                library.WaitForList();
                start += std::chrono::steady_clock::now() - paused;
                guiBefore += library.GuiCpuSeconds() - guiPaused;
            }
            break;
        case Operation::kRescan:
            library.OnGui([&] { manager->Rescan(); });
            break;
        }
        library.WaitForList();
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double gui = library.GuiCpuSeconds() - guiBefore;
        state.SetIterationTime(took);
        seconds += took;
        guiSeconds += gui;
    }
    const double iterations = double(state.iterations());
    state.counters["per_preset_us"] = seconds / iterations / presets * 1e6;
    state.counters["gui_ms"] = guiSeconds / iterations * 1e3;
    state.counters["gui_per_preset_us"] = guiSeconds / iterations / presets * 1e6;
    state.counters["errors"] = double(library.mController->Errors().size());
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"presets", "banks"});
    for (const auto& [presets, banks] : std::vector<std::pair<int, int>>{{100, 1}, {1000, 1}, {10000, 1}, {10000, 100}})
        b->Args({presets, banks});
    b->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
}

BENCHMARK_CAPTURE(BM_Library, import, Operation::kImport)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Library, export, Operation::kExport)->Apply(Sizes)->Args({5000, 1});
BENCHMARK_CAPTURE(BM_Library, delete_by_type, Operation::kDeleteByType)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Library, retype, Operation::kRetype)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Library, type_codes, Operation::kTypeCodes)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Library, rescan, Operation::kRescan)->Apply(Sizes);
} // namespace
