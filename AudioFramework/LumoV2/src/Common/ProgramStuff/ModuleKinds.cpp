/*
 * Keeps one constant table of facts per module kind (long name, short name, pool, output count)
 * and answers each query by looking the kind up in it. Each of the four public functions shares
 * the same lookup and differs only in which field it returns and in its fallback for a kind with
 * no row. The table has one row for each enumerator except kNone.
 */
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleKinds.h"

namespace Sylo
{
namespace
{
struct KindInfo
{
    ModuleKind mKind;
    const char* mName;
    const char* mShortName;
    int8_t mPool;
    int8_t mOutputs;
};

// Rows may appear in any order because the lookup scans them all. mPool is -1 for kinds that live
// inside the program or the kernel, and the largest values used (pool 8, 16 outputs) fit in
// int8_t.
constexpr KindInfo kKindInfos[] = {
    {ModuleKind::kKeyTrigg, "KeyTrigg", "KTRG", 0, 1},
    {ModuleKind::kKeyboard, "Keyboard", "KBD", 2, 10},
    {ModuleKind::kEnvelope, "Envelope", "ENV", 1, 2},
    {ModuleKind::kVca, "Vca", "OUT", 1, 2},
    {ModuleKind::kLfo, "Lfo", "LFO", 2, 1},
    {ModuleKind::kMiniMixer, "MiniMixer", "Mix", 2, 1},
    {ModuleKind::kZonesConfig, "ZonesConfig", "ZoneConf", -1, 0},
    {ModuleKind::kMultiModeFilter, "MultiModeFilter", "MMFilter", 6, 1},
    {ModuleKind::kChorus, "Chorus", "Chorus", 5, 2},
    {ModuleKind::kDelay, "Delay", "Delay", 5, 2},
    {ModuleKind::kDistortion, "Distortion", "Distortion", 5, 2},
    {ModuleKind::kSynthOutput, "SynthOutput", "SynthOut", -1, 2},
    {ModuleKind::kKbdFollowTransformer, "KbdFollowTransformer", "KbdFollTransf", 8, 16},
    {ModuleKind::kVoiceModulator, "VoiceModulator", "VoiceMod", 7, 16},
    {ModuleKind::kProgramHeader, "ProgramHeader", "PRG", -1, 0},
    {ModuleKind::kMulti, "Multi", "Multi", 0, 2},
    {ModuleKind::kProgInputs, "ProgInputs", "PgIn", 3, 5},
    {ModuleKind::kConnections, "Connections", "Conns", -1, 0},
    {ModuleKind::kGlobalKernelLevels, "GlobalKernelLevels", "GlbLev", -1, 0},
    {ModuleKind::kArpeggio, "Arpeggio", "Arp.", -1, 0},
    {ModuleKind::kFakeDestination, "FakeDestination", "FakDest", 0, 0},
    {ModuleKind::kGlobalKernelSettings, "GlobalKernelSettings", "KSTING", -1, 0},
    {ModuleKind::kTuning, "Tuning", "TUNING", -1, 0},
    {ModuleKind::kCVModulator, "CVModulator", "CVMod", 3, 1},
    {ModuleKind::kSyloOscillator, "SyloOscillator", "QormOSC", 4, 2},
};

// Linear scan over the 25 rows that returns the first match, so a repeated kind would hide its
// later row. kNone, or any number cast to ModuleKind that has no row, yields nullptr.
const KindInfo* Find(ModuleKind kind)
{
    for (const KindInfo& info : kKindInfos)
        if (info.mKind == kind)
            return &info;
    return nullptr;
}
} // namespace

const char* ModuleKindName(ModuleKind kind)
{
    const KindInfo* info = Find(kind);
    return info ? info->mName : nullptr;
}

const char* ModuleKindShortName(ModuleKind kind)
{
    const KindInfo* info = Find(kind);
    return info ? info->mShortName : nullptr;
}

int ModulePoolForKind(ModuleKind kind)
{
    const KindInfo* info = Find(kind);
    // The -1 fallback equals the value of unpooled kinds, so ModulePoolForKind(kNone) and
    // ModulePoolForKind(kTuning) both return -1; callers cannot tell a missing kind from an
    // unpooled one.
    return info ? info->mPool : -1;
}

int ModuleOutputCount(ModuleKind kind)
{
    const KindInfo* info = Find(kind);
    // For example, kKbdFollowTransformer gives 16 and kNone gives 0, the same as header-only kinds
    // such as kConnections.
    return info ? info->mOutputs : 0;
}
} // namespace Sylo
