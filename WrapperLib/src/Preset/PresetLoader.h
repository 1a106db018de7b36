#pragma once
// The initial program loader. While the processor is being built, before any audio thread
// touches the kernel, it lets the program generator write the default program into the kernel's
// inactive program copy, then stops the kernel's program slot and starts the new program with
// two commands, running kernel blocks without audio (pumps) until the kernel has acknowledged
// each step. It runs on the constructing thread, the kernel's only user at that time.
//
// The pumps switch the calling thread to flush-to-zero / denormals-are-zero (the kernel does that
// at the start of every block); the loader gives the thread back its own floating-point control
// state when it is done. A load that fails is reported on standard output (as an assertion
// report) with the reason, and LastReport() tells what happened.
#include "AudioFramework/LumoV2/src/Common/Kernel/SoftwareAudioKernel.h"
#include "AudioFramework/LumoV2/src/Software/AudioThreadIOCommunicator.h"
#include "AudioFramework/LumoV2/src/Software/LumoPresetGenerator.h"

#include <cstdint>
#include <memory>

namespace Sylo
{
class PresetLoader
{
public:
    // Pump blocks allowed for each of the two acknowledgements.
    static constexpr int kMaxPumpsPerStep = 100;
    // StopSlot of every slot (code 33, slot number 0, flag bit set).
    static constexpr uint32_t kStopAllSlotsWord = 0x8021u;
    // StartProgram of slot 1 (code 35 with bit 7, byte 1 = 0x81), followed by the word 0.
    static constexpr uint32_t kStartProgramWord = 0x81A3u;

    enum class Status
    {
        kNotRun,
        kLoaded,
        kNoGenerator,        // the holder has no generator
        kGeneratorFailed,    // the generator refused the program copy
        kNoKernelStore,      // the kernel has no program store
        kNoFreeMessage,      // the command could not be had from its pool
        kCommandNotQueued,   // the command queue refused the command
        kNoStopAnswer,       // no "slot stopped" within kMaxPumpsPerStep pumps
        kNoStartAnswer,      // no "slot started" within kMaxPumpsPerStep pumps
    };

    struct Report
    {
        Status mStatus = Status::kNotRun;
        int mStopPumps = 0;         // pumps run while waiting for the stop acknowledgement
        int mStartPumps = 0;        // pumps run while waiting for the start acknowledgement
        int mStrayMessages = 0;     // messages other than the awaited answers (each reported)
        uint32_t mSlotWord = 0;     // the slot word when the load ended
        int16_t mKernelErrorFirst = 0;
        int16_t mKernelErrorSecond = 0;
    };

    // The loader owns the generator (none is allowed; LoadProgram then fails).
    explicit PresetLoader(std::unique_ptr<LumoPresetGenerator> generator);
    ~PresetLoader();
    PresetLoader(const PresetLoader&) = delete;
    PresetLoader& operator=(const PresetLoader&) = delete;

    // Generates the default program into the kernel's inactive program copy and hands it to the
    // kernel (SendProgramToKernel). True when the kernel's slot runs the new program.
    bool LoadProgram(AudioThreadIOCommunicator& communicator, SoftwareAudioKernel& kernel);

    // The two-step handshake: the stop word into the internal-parameter queue, pumps until the
    // kernel answers "slot stopped"; then the start words, pumps until "slot started". Every
    // message taken from the notify queue goes back to its pool; one that is not the awaited
    // answer is reported. The start command is not sent when the stop is not acknowledged.
    bool SendProgramToKernel(AudioThreadIOCommunicator& communicator, SoftwareAudioKernel& kernel);

    const Report& LastReport() const { return mReport; }
    static const char* StatusText(Status status);
    LumoPresetGenerator* Generator() { return mGenerator.get(); }

private:
    bool Fail(Status status, SoftwareAudioKernel& kernel);
    bool SendCommand(AudioThreadIOCommunicator& communicator, const uint32_t* words, int count,
                     SoftwareAudioKernel& kernel);
    // Pumps until a message of the awaited kind arrives; the number of pumps run goes to pumps.
    bool PumpUntil(AudioThreadIOCommunicator& communicator, SoftwareAudioKernel& kernel, uint16_t awaitedKind,
                   int& pumps);

    std::unique_ptr<LumoPresetGenerator> mGenerator;
    Report mReport;
};
} // namespace Sylo
