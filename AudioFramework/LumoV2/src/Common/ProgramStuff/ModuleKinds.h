#pragma once
// Module kinds of the engine and the levels at which modules live.
#include <cstdint>

namespace Sylo
{
// The kind numbers are those of the kernel's module-kind name table; only these kinds exist in
// this product. They travel in command words (byte 3 of codes 71/72), in module address words
// (bits 0-15) and in record headers (bits 16-23 of the header word).
enum class ModuleKind : uint8_t
{
    kNone = 0,
    kKeyTrigg = 1,
    kKeyboard = 2,
    kEnvelope = 6,
    kVca = 7,
    kLfo = 8,
    kMiniMixer = 9,
    kZonesConfig = 10,
    kMultiModeFilter = 11,
    kChorus = 25,
    kDelay = 29,
    kDistortion = 33,
    kSynthOutput = 37,
    kKbdFollowTransformer = 38,
    kVoiceModulator = 39,
    kProgramHeader = 45,
    kMulti = 46,
    kProgInputs = 47,
    kConnections = 50,
    kGlobalKernelLevels = 55,
    kArpeggio = 62,
    kFakeDestination = 63,
    kGlobalKernelSettings = 65,
    kTuning = 71,
    kCVModulator = 74,
    kSyloOscillator = 89,
};

// Highest kind number that the name tables cover (kinds are 7 bits wide in module headers).
constexpr int kModuleKindCount = 128;

enum class ModuleLevel : uint8_t
{
    kVoice = 0,
    kProgram = 1,
    kTop = 2,
};

// Long name ("KbdFollTransf") and short name ("KTRG") of a kind; nullptr for kinds this product
// does not have.
const char* ModuleKindName(ModuleKind kind);
const char* ModuleKindShortName(ModuleKind kind);

// Module pool that holds modules of a kind (0-8), or -1 when the kind is not pooled (its module
// lives inside the program or the kernel).
int ModulePoolForKind(ModuleKind kind);

// Number of output ports of a kind.
int ModuleOutputCount(ModuleKind kind);
} // namespace Sylo
