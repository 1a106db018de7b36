/*
 * Upgrades stored parameter blocks of older list versions to the current layout and reads them
 * into complete values. Host-parameter blocks are flat arrays of four-byte values whose count per
 * version is in kVstValueCounts, and each VstStep rewrites one version's array as the next by word
 * index. Internal blocks are split by kind and their entries are 4, 64, 384 or 512 bytes, so each
 * internal step builds a Layout of both versions and moves entries by offset. The prepare
 * functions and the current-version readers fill blocks with kMissingValueMarker first, Convert
 * keeps markers, and the Fill functions finally turn every remaining marker into the descriptor
 * default. For the 6-to-7 internal step the preset-UI block of a chunk must be converted before
 * its state-UI block, sharing one ConversionHandOver.
 */
#include "WrapperLib/src/Params/ParamListVersions.h"

#include "SharedSources/SyloAssert.h"
#include "WrapperLib/src/Params/CurveGuiSaveStruct.h"
#include "WrapperLib/src/Params/ParameterDescriptors.h"
#include "WrapperLib/src/Params/ValueConversions.h"
#include "WrapperLib/src/PotardMappings/PotardMapping.h"
#include "WrapperLib/src/PotardMappings/PotardMappingFactory.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace Sylo
{
namespace
{
// --- Words of a block ---------------------------------------------------------------------------

uint32_t ReadWord(const uint8_t* block, uint32_t index)
{
    // memcpy reads a possibly unaligned word in the machine's own byte order; index counts words,
    // so index 3 is bytes 12..15.
    uint32_t w;
    std::memcpy(&w, block + 4 * index, 4);
    return w;
}

void WriteWord(uint8_t* block, uint32_t index, uint32_t w)
{
    std::memcpy(block + 4 * index, &w, 4);
}

float AsFloat(uint32_t w)
{
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

uint32_t AsWord(float f)
{
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

void WriteFloat(uint8_t* block, uint32_t index, float f)
{
    WriteWord(block, index, AsWord(f));
}

bool IsMissing(uint32_t w)
{
    // Compared as a word, not as a float.
    return w == kMissingValueMarker;
}

// A converted value; a missing one stays missing.
template <typename F>
uint32_t Convert(uint32_t old, F f)
{
    // With x -> 1 - x a stored 0.25 becomes 0.75, while a marker word comes back unchanged instead
    // of being read as a float.
    return IsMissing(old) ? old : AsWord(f(AsFloat(old)));
}

void FillMarkers(uint8_t* buffer, uint32_t bytes)
{
    // Whole words only: a 10-byte buffer gets markers in bytes 0..7 and bytes 8..9 stay as they
    // were.
    for (uint32_t i = 0; i + 4 <= bytes; i += 4)
        std::memcpy(buffer + i, &kMissingValueMarker, 4);
}

// --- Host-parameter list ------------------------------------------------------------------------

constexpr uint32_t kVstValueCounts[VstParamIds::kCurrentVersion] = {148, 148, 159, 161, 162, 290, 287, 288, 288, 290};

struct VstContext
{
    uint32_t UsableSourceBytes(uint32_t size, int32_t version) const
    {
        // A version-v block holds kVstValueCounts[v - 1] values; a longer source is cut to that
        // and a ragged tail drops to whole words, so 599 bytes at version 1 give 592 and 10 bytes
        // give 8.
        const uint32_t layout = 4 * kVstValueCounts[version - 1];
        return std::min(size, layout) / 4 * 4;
    }
};

// Copies old[from..to] to new[at..].
void CopyWords(const uint8_t* older, uint8_t* newer, uint32_t from, uint32_t to, uint32_t at)
{
    // to is inclusive: CopyWords(o, n, 1, 147, 0) moves 147 words, old 1..147 to new 0..146.
    std::memcpy(newer + 4 * at, older + 4 * from, 4 * (to - from + 1));
}

bool VstStep1To2(const uint8_t* o, uint8_t* n, VstContext&)
{
    // Old word 0 moves to the end and the rest shift down by one; both versions hold 148 values.
    CopyWords(o, n, 1, 147, 0);
    WriteWord(n, 147, ReadWord(o, 0));
    return true;
}

bool VstStep2To3(const uint8_t* o, uint8_t* n, VstContext&)
{
    PotardMappingFactory* factory = PotardMappingFactory::GetInstance();
    // Any missing factory or mapping fails the step before a word is written.
    if (!SYLO_ASSERT(factory != nullptr))
        return false;
    const std::unique_ptr<PotardMapping> c6 = factory->Create(PotardMappingKinds::kBipolarInvX3);
    const std::unique_ptr<PotardMapping> c7 = factory->Create(PotardMappingKinds::kExponential1);
    const std::unique_ptr<PotardMapping> c10 = factory->Create(PotardMappingKinds::kExponential6_5);
    const std::unique_ptr<PotardMapping> c4096 = factory->Create(PotardMappingKinds::kFirstProductKind);
    const std::unique_ptr<PotardMapping> c4097 = factory->Create(PotardMappingKinds::kFirstProductKind + 1);
    const std::unique_ptr<PotardMapping> c4098 = factory->Create(PotardMappingKinds::kFirstProductKind + 2);
    if (!c6 || !c7 || !c10 || !c4096 || !c4097 || !c4098)
        return false;
    // VCF Freq keeps the curve it had when these blocks were written (kind 8), so that the cut-off
    // frequency that a version-2 block stood for is what the upgraded value stands for.
    const ExponentialPotardMapping c8(3.0f);

    // Version 2 holds 148 values and version 3 holds 159: words 0..146 keep their places, 147..157
    // are new and the old last word moves to 158.
    CopyWords(o, n, 0, 146, 0);
    WriteWord(n, 0, 0x3F44EC4Fu); // Master Volume 10/13, whatever it was
    for (uint32_t i : {11u, 14u})
        WriteWord(n, i, Convert(ReadWord(o, i), [&](float x) { return c10->Unmap(c8.Map(x)); }));
    for (uint32_t i : {12u, 15u})
        WriteWord(n, i, Convert(ReadWord(o, i), [&](float x) { return c4096->Unmap(c8.Map(x)); }));
    for (uint32_t i : {21u, 22u, 23u})
        WriteWord(n, i, Convert(ReadWord(o, i), [&](float x) { return c4097->Unmap(c6->Map(x)); }));
    WriteWord(n, 39, Convert(ReadWord(o, 39), [&](float x) { return c4098->Unmap(c7->Map(x)); }));
    WriteWord(n, 17, Convert(ReadWord(o, 17), [&](float x) {
                  // Traced: if c8.Map(x) is 0.5, f = 20 + 17980 * 0.5 = 9010 and (9010 - 20) /
                  // 14980 is about 0.600 before Unmap; anything above 15000 is held at 15000,
                  // which gives 1.
                  float f = 20.0f + (18000.0f - 20.0f) * c8.Map(x);
                  if (f > 15000.0f)
                      f = 15000.0f;
                  return c8.Unmap((f - 20.0f) / (15000.0f - 20.0f));
              }));
    // Values up to 0.5 become index 1 of 3 and all others index 2; index 0 is never produced.
    WriteWord(n, 31, Convert(ReadWord(o, 31), [](float x) { return IndexToNormalized(x <= 0.5f ? 1 : 2, 3); }));
    // The index among 3 choices is kept and renormalized among 4.
    WriteWord(n, 139, Convert(ReadWord(o, 139), [](float x) { return IndexToNormalized(NormalizedToIndex(x, 3), 4); }));
    WriteFloat(n, 147, 1.0f);
    for (uint32_t i = 148; i <= 155; ++i)
        WriteFloat(n, i, 0.5f);
    WriteFloat(n, 156, 0.0f);
    WriteFloat(n, 157, 0.5f);
    // Old word 147 is the word that the 1-to-2 step moved to the end.
    WriteWord(n, 158, ReadWord(o, 147));
    return true;
}

bool VstStep3To4(const uint8_t* o, uint8_t* n, VstContext&)
{
    // 159 to 161 values: old word 145 is dropped, 146..157 shift down to 145..156, three new
    // values follow and the old last word 158 lands at 160.
    CopyWords(o, n, 0, 144, 0);
    CopyWords(o, n, 146, 157, 145);
    WriteFloat(n, 157, 0.5f);
    WriteFloat(n, 158, 0.0f);
    WriteFloat(n, 159, 0.0f);
    WriteWord(n, 160, ReadWord(o, 158));
    return true;
}

bool VstStep4To5(const uint8_t* o, uint8_t* n, VstContext&)
{
    // A 0 is inserted at 156 and old 156..160 move to 157..161, giving 162 values.
    CopyWords(o, n, 0, 155, 0);
    WriteFloat(n, 156, 0.0f);
    CopyWords(o, n, 156, 160, 157);
    return true;
}

bool VstStep5To6(const uint8_t* o, uint8_t* n, VstContext&)
{
    CopyWords(o, n, 0, 160, 0);
    // Grows to 290 values: 0..160 are copied and 161..289 are written as 0.
    for (uint32_t i = 161; i <= 289; ++i)
        WriteFloat(n, i, 0.0f);
    // Inverted, so 0.2 becomes 0.8.
    WriteWord(n, 157, Convert(ReadWord(o, 157), [](float x) { return 1.0f - x; }));
    const uint32_t volume = ReadWord(o, 0);
    // Only a volume of exactly 0 becomes 0.75; a missing one stays missing and any other keeps its
    // value.
    if (!IsMissing(volume) && AsFloat(volume) == 0.0f)
        WriteFloat(n, 0, 0.75f);
    return true;
}

bool VstStep6To7(const uint8_t* o, uint8_t* n, VstContext&)
{
    // 290 to 287 values: old words 140, 141 and 145 are dropped and the rest close up.
    CopyWords(o, n, 0, 49, 0);
    // Index i of 16 becomes index i + 1 of 17, so 3 of 16 becomes 4 of 17.
    WriteWord(n, 50, Convert(ReadWord(o, 50), [](float x) { return IndexToNormalized(NormalizedToIndex(x, 16) + 1, 17); }));
    CopyWords(o, n, 51, 139, 51);
    CopyWords(o, n, 142, 144, 140);
    CopyWords(o, n, 146, 289, 143);
    return true;
}

bool VstStep7To8(const uint8_t* o, uint8_t* n, VstContext&)
{
    // A 0 is inserted at 158 and old 158..286 move to 159..287, giving 288 values.
    CopyWords(o, n, 0, 157, 0);
    WriteFloat(n, 158, 0.0f);
    CopyWords(o, n, 158, 286, 159);
    return true;
}

bool VstStep8To9(const uint8_t* o, uint8_t* n, VstContext&)
{
    CopyWords(o, n, 0, 287, 0);
    // Same count; only the index among 4 choices is renormalized among 6.
    WriteWord(n, 139, Convert(ReadWord(o, 139), [](float x) { return IndexToNormalized(NormalizedToIndex(x, 4), 6); }));
    return true;
}

bool VstStep9To10(const uint8_t* o, uint8_t* n, VstContext&)
{
    // Two zero values take 287 and 288 and the old last word 287 moves to 289, giving 290 values.
    CopyWords(o, n, 0, 286, 0);
    WriteFloat(n, 287, 0.0f);
    WriteFloat(n, 288, 0.0f);
    WriteWord(n, 289, ReadWord(o, 287));
    return true;
}

using VstList = VersionedEnum<VstParamIds::kCurrentVersion, VstContext>;
// Entry i turns version i + 1 into version i + 2, so the order must follow the version numbers.
constexpr VstList::Step kVstSteps[VstParamIds::kCurrentVersion - 1] = {
    VstStep1To2, VstStep2To3, VstStep3To4, VstStep4To5, VstStep5To6, VstStep6To7, VstStep7To8, VstStep8To9, VstStep9To10,
};

void PrepareVst(uint8_t* buffer, uint32_t, int32_t version, VstContext&)
{
    // Marks every value of the layout of version as missing.
    FillMarkers(buffer, 4 * kVstValueCounts[version - 1]);
}

// --- Internal lists -----------------------------------------------------------------------------

struct IndexRange
{
    uint32_t mFirst;
    uint32_t mLast;
    bool Contains(uint32_t i) const { return i >= mFirst && i <= mLast; }
};

// First above last, so Contains is false for every index.
constexpr IndexRange kNone = {1, 0};

// One old version's internal list: how many identifiers it had, which index ranges held 64-, 384-
// or 512-byte entries, all others being 4 bytes, and each block kind's index range.
struct VersionTable
{
    uint32_t mEntries;
    IndexRange mText64[2];
    IndexRange mRecords;
    IndexRange mArrays;
    IndexRange mKinds[ParamBlockKinds::kNumKinds]; // stored kinds only
};

// Versions 1..6 (identifiers without bit 31).
constexpr VersionTable kOldTables[6] = {
    {330, {{0x00, 0x00}, {0x8D, 0x8F}}, {0x02, 0x07}, {0xB7, 0xBC},
     {kNone, {0x93, 0xBC}, {0x00, 0x07}, kNone, kNone, kNone, kNone, kNone}},
    {342, {{0x00, 0x00}, {0x8B, 0x8D}}, {0x01, 0x06}, {0xB6, 0xBB},
     {kNone, {0x92, 0xCB}, {0x00, 0x06}, kNone, {0x07, 0x8A}, kNone, kNone, kNone}},
    {343, {{0x00, 0x00}, {0x8B, 0x8D}}, {0x01, 0x06}, {0xB6, 0xBB},
     {kNone, {0x92, 0xCC}, {0x00, 0x06}, kNone, {0x07, 0x8A}, kNone, kNone, kNone}},
    {345, {{0x00, 0x02}, kNone}, {0x04, 0x09}, {0xB8, 0xBD},
     {kNone, {0x94, 0xCE}, {0x00, 0x09}, kNone, {0x0A, 0x8D}, kNone, kNone, kNone}},
    {345, {{0x00, 0x02}, kNone}, {0x04, 0x09}, {0xB8, 0xBD},
     {kNone, {0x94, 0xCE}, {0x00, 0x09}, kNone, {0x0A, 0x8D}, kNone, kNone, kNone}},
    {346, {{0x00, 0x02}, kNone}, {0x04, 0x09}, {0xB8, 0xBD},
     {kNone, {0x94, 0xCF}, {0x00, 0x09}, kNone, {0x0A, 0x8D}, kNone, kNone, kNone}},
};

bool IsValidInternalVersion(int32_t version)
{
    return version >= 1 && version <= InternalParamIds::kCurrentVersion;
}

// The entries of one kind's block in one version.
struct Layout
{
    // Room for the largest block kind; a longer range would be cut at 140 entries.
    static constexpr uint32_t kMaxEntries = 140;
    uint32_t mCount = 0;
    uint32_t mSize[kMaxEntries] = {};
    uint32_t mOffset[kMaxEntries] = {};
    uint32_t mTotal = 0;

    // Walks the kind's identifiers in order, each entry starting where the previous ended: the
    // current preset-UI kind, 0x80000000..0x80000006 sized 64 then six times 384, gives offsets 0,
    // 64, 448 and so on and mTotal 2368. A kind with no range in that version leaves an empty
    // layout with mTotal 0.
    Layout(int32_t version, int32_t kind)
    {
        ParamId first = 0;
        ParamId last = 0;
        if (!InternalParamIds::GetKindRangeOfVersion(version, kind, first, last))
            return;
        for (ParamId id = first; id <= last && mCount < kMaxEntries; ++id)
        {
            const uint32_t size = static_cast<uint32_t>(InternalParamIds::GetParamSizeOfVersion(version, id));
            mSize[mCount] = size;
            mOffset[mCount] = mTotal;
            mTotal += size;
            ++mCount;
        }
    }
};

struct InternalContext
{
    int32_t mKind;
    // Carries preset name, bank and modified flag from the 6-to-7 preset-UI step to the 6-to-7
    // state-UI step.
    ConversionHandOver* mHandOver;

    // Whole entries only: a value cut short by the end of the block counts as missing.
    uint32_t UsableSourceBytes(uint32_t size, int32_t version) const
    {
        // A 500-byte current preset-UI block: entry 0 ends at 64, entry 1 at 448 and entry 2 would
        // end at 832, so 448 bytes are usable.
        const Layout layout(version, mKind);
        uint32_t usable = 0;
        for (uint32_t i = 0; i < layout.mCount && layout.mOffset[i] + layout.mSize[i] <= size; ++i)
            usable = layout.mOffset[i] + layout.mSize[i];
        return usable;
    }
};

// Copies entries [from, from + count) of the older layout to the newer one starting at entry at.
void CopyEntries(const Layout& ol, const uint8_t* o, const Layout& nl, uint8_t* n, uint32_t from, uint32_t count,
                 uint32_t at)
{
    for (uint32_t k = 0; k < count; ++k)
    {
        // Copies the smaller of the two sizes; when the new entry is larger its tail keeps what
        // the buffer held before.
        const uint32_t size = std::min(ol.mSize[from + k], nl.mSize[at + k]);
        std::memcpy(n + nl.mOffset[at + k], o + ol.mOffset[from + k], size);
    }
}

void CopyAllEntries(const Layout& ol, const uint8_t* o, const Layout& nl, uint8_t* n)
{
    // Entry by entry from the start, as far as the shorter of the two layouts reaches.
    CopyEntries(ol, o, nl, n, 0, std::min(ol.mCount, nl.mCount), 0);
}

void WriteEntryWord(const Layout& l, uint8_t* block, uint32_t entry, uint32_t w)
{
    std::memcpy(block + l.mOffset[entry], &w, 4);
}

uint32_t ReadEntryWord(const Layout& l, const uint8_t* block, uint32_t entry)
{
    uint32_t w;
    std::memcpy(&w, block + l.mOffset[entry], 4);
    return w;
}

void WriteDefaultRecord(uint8_t* at)
{
    static constexpr CurveGuiSaveStruct kDefault = MakeDefaultCurveGuiSaveStruct();
    // The struct's own 384 bytes in the machine's order.
    std::memcpy(at, &kDefault, sizeof(kDefault));
}

bool PointCountOk(const uint8_t* record)
{
    uint32_t count;
    // Read as unsigned, so a negative stored count is refused.
    std::memcpy(&count, record, 4);
    return count >= 2 && count <= static_cast<uint32_t>(kAdvKbdFollow_MaxPointNb);
}

bool RecordOk(const uint8_t* record)
{
    if (!PointCountOk(record))
        return false;
    uint32_t count;
    std::memcpy(&count, record, 4);
    for (uint32_t k = 0; k < count; ++k)
    {
        float x;
        float y;
        std::memcpy(&x, record + 4 + 4 * k, 4);
        // Offsets match CurveRecordLayout, x from byte 4 and y from byte 132; a NaN coordinate
        // fails the combined test.
        std::memcpy(&y, record + 4 + 128 + 4 * k, 4);
        if (!(x >= 0.0f && x <= 1.0f && y >= 0.0f && y <= 1.0f))
            return false;
    }
    return true;
}

// Destination lists: 21 entries in version 1, 24 from version 2.
int32_t MapDestination21To24(int32_t index)
{
    // Entry i is the 24-list position of 21-list destination i: old 3 becomes 2 and old 0 becomes
    // 7.
    static constexpr int32_t kMap[21] = {7, 8, 9, 2, 1, 0, 3, 5, 4, 6, 13, 14, 15, 16, 17, 18, 19, 22, 23, 10, 11};
    return index >= 0 && index < 21 ? kMap[index] : 0;
}

bool InternalStep1To2(const uint8_t* o, uint8_t* n, InternalContext& c)
{
    // Both layouts of this kind are built so each entry is addressed at its own offset in its own
    // version.
    const Layout ol(1, c.mKind);
    const Layout nl(2, c.mKind);
    switch (c.mKind)
    {
    case ParamBlockKinds::kProcessed:
    {
        // Takes the index among 21 choices, maps it and renormalizes it among 24; an index outside
        // 0..20 maps to 0.
        const auto remap = [](float x) { return IndexToNormalized(MapDestination21To24(NormalizedToIndex(x, 21)), 24); };
        for (uint32_t k = 0; k < 6; ++k)
        {
            // Entries 0..5 and 18..23 are remapped, 6..17 and 24..41 are copied, and version 2's
            // new entries 42..57 start at 0.
            WriteEntryWord(nl, n, k, Convert(ReadEntryWord(ol, o, k), remap));
            WriteEntryWord(nl, n, 18 + k, Convert(ReadEntryWord(ol, o, 18 + k), remap));
        }
        CopyEntries(ol, o, nl, n, 6, 12, 6);
        CopyEntries(ol, o, nl, n, 24, 18, 24);
        for (uint32_t k = 42; k < 58; ++k)
            WriteEntryWord(nl, n, k, 0);
        return true;
    }
    case ParamBlockKinds::kPresetUiParam:
        // Version 1 has an extra 4-byte entry at 1 after the 64-byte entry 0; it is dropped and
        // the six 384-byte records 2..7 move to 1..6.
        CopyEntries(ol, o, nl, n, 0, 1, 0);
        CopyEntries(ol, o, nl, n, 2, 6, 1);
        return true;
    case ParamBlockKinds::kPrefsUiParam:
        // Version 1 has no prefs block, so every entry is written here: 1.0, then 0.0, then the
        // all-ones word for the rest.
        WriteEntryWord(nl, n, 0, AsWord(1.0f));
        WriteEntryWord(nl, n, 1, AsWord(0.0f));
        for (uint32_t k = 2; k < nl.mCount; ++k)
            WriteEntryWord(nl, n, k, 0xFFFFFFFFu);
        return true;
    default:
        CopyAllEntries(ol, o, nl, n);
        return true;
    }
}

bool InternalStep2To3(const uint8_t* o, uint8_t* n, InternalContext& c)
{
    const Layout ol(2, c.mKind);
    const Layout nl(3, c.mKind);
    CopyAllEntries(ol, o, nl, n);
    // Version 3 adds processed entry 58, started at 1.0.
    if (c.mKind == ParamBlockKinds::kProcessed)
        WriteEntryWord(nl, n, 58, AsWord(1.0f)); // Mono/Poly
    return true;
}

bool InternalStep3To4(const uint8_t* o, uint8_t* n, InternalContext& c)
{
    const Layout ol(3, c.mKind);
    const Layout nl(4, c.mKind);
    switch (c.mKind)
    {
    case ParamBlockKinds::kProcessed:
        CopyAllEntries(ol, o, nl, n);
        // Entries 50..57 keep their index, renormalized from 26 choices to 27.
        for (uint32_t k = 50; k < 58; ++k)
            WriteEntryWord(nl, n, k, Convert(ReadEntryWord(ol, o, k), [](float x) {
                               return IndexToNormalized(NormalizedToIndex(x, 26), 27);
                           }));
        return true;
    case ParamBlockKinds::kPresetUiParam:
        CopyEntries(ol, o, nl, n, 0, 1, 0);
        // Version 4 inserts entries 1..3, a 64-byte name, a 64-byte bank and a 4-byte flag, before
        // the records; they start zeroed and the six records move from 1..6 to 4..9.
        std::memset(n + nl.mOffset[1], 0, 64 + 64 + 4); // empty name and bank, not modified
        CopyEntries(ol, o, nl, n, 1, 6, 4);
        return true;
    default:
        CopyAllEntries(ol, o, nl, n);
        return true;
    }
}

bool InternalStep4To5(const uint8_t* o, uint8_t* n, InternalContext& c)
{
    const Layout ol(4, c.mKind);
    const Layout nl(5, c.mKind);
    CopyAllEntries(ol, o, nl, n);
    // Records 4..9 whose point count is outside 2..32 are replaced by the default curve; nothing
    // else in them is judged here.
    if (c.mKind == ParamBlockKinds::kPresetUiParam)
        for (uint32_t k = 4; k < 10; ++k)
            if (!PointCountOk(n + nl.mOffset[k]))
                WriteDefaultRecord(n + nl.mOffset[k]);
    return true;
}

bool InternalStep5To6(const uint8_t* o, uint8_t* n, InternalContext& c)
{
    const Layout ol(5, c.mKind);
    const Layout nl(6, c.mKind);
    CopyAllEntries(ol, o, nl, n);
    // Version 6 adds processed entry 59, set to index 4 of 9 choices.
    if (c.mKind == ParamBlockKinds::kProcessed)
        WriteEntryWord(nl, n, 59, AsWord(IndexToNormalized(4, 9))); // Polyphony Limit
    else if (c.mKind == ParamBlockKinds::kPresetUiParam && !RecordOk(n + nl.mOffset[9]))
        WriteDefaultRecord(n + nl.mOffset[9]);
    return true;
}

bool InternalStep6To7(const uint8_t* o, uint8_t* n, InternalContext& c)
{
    const Layout ol(6, c.mKind);
    const Layout nl(7, c.mKind);
    // Dereferenced without a check, so the context must carry a hand-over.
    ConversionHandOver& handOver = *c.mHandOver;
    switch (c.mKind)
    {
    case ParamBlockKinds::kPresetUiParam:
        // Entry 0 is kept and records 4..9 become 1..6, while old entries 1..3 go to the hand-over
        // for the state-UI block.
        CopyEntries(ol, o, nl, n, 0, 1, 0);
        CopyEntries(ol, o, nl, n, 4, 6, 1);
        std::memcpy(handOver.mName, o + ol.mOffset[1], 64);
        std::memcpy(handOver.mBank, o + ol.mOffset[2], 64);
        std::memcpy(handOver.mModified, o + ol.mOffset[3], 4);
        handOver.mReady = true;
        return true;
    case ParamBlockKinds::kStateUiParam:
    {
        // Without the preset-UI block of the same chunk converted first, whatever the record holds.
        const bool presetnamebankandmodifieddataready = handOver.mReady;
        SYLO_ASSERT(presetnamebankandmodifieddataready);
        std::memcpy(n + nl.mOffset[0], handOver.mName, 64);
        std::memcpy(n + nl.mOffset[1], handOver.mBank, 64);
        std::memcpy(n + nl.mOffset[2], handOver.mModified, 4);
        // Cleared so each hand-over is used once; a second state-UI block without a new preset-UI
        // conversion trips the report.
        handOver.mReady = false;
        return true;
    }
    case ParamBlockKinds::kPrefsUiParam:
        // Old prefs entry 0 is dropped and 1..131 become 0..130.
        CopyEntries(ol, o, nl, n, 1, 131, 0);
        return true;
    default:
        CopyAllEntries(ol, o, nl, n);
        return true;
    }
}

using InternalList = VersionedEnum<InternalParamIds::kCurrentVersion, InternalContext>;
// Entry i turns internal version i + 1 into i + 2.
constexpr InternalList::Step kInternalSteps[InternalParamIds::kCurrentVersion - 1] = {
    InternalStep1To2, InternalStep2To3, InternalStep3To4, InternalStep4To5, InternalStep5To6, InternalStep6To7,
};

void PrepareInternal(uint8_t* buffer, uint32_t, int32_t version, InternalContext& c)
{
    // Marks the whole layout of version for this kind, mTotal bytes.
    FillMarkers(buffer, Layout(version, c.mKind).mTotal);
}
} // namespace

// --- Host-parameter list ------------------------------------------------------------------------

uint32_t VstParamIds::GetValueCount(int32_t version)
{
    if (version < 1 || version > kCurrentVersion)
        return 0;
    return kVstValueCounts[version - 1];
}

bool VstParamIds::ConvertToCurrentVersion(const void* source, void* destination, uint32_t sourceSize,
                                          int32_t sourceVersion)
{
    VstContext context;
    return VstList::Convert(kVstSteps, &PrepareVst, source, destination, sourceSize, sourceVersion, context);
}

// --- Internal lists -----------------------------------------------------------------------------

int32_t InternalParamIds::GetParamSizeOfVersion(int32_t version, ParamId id)
{
    const uint32_t index = IndexOf(id);
    // The current version uses the size table and old versions the range table: in version 1 index
    // 0x8E is 64 bytes, 0x05 is 384, 0xB7 is 512, 0x90 is 4, and index 330 or above is 0.
    if (version == kCurrentVersion)
        return index < kNumInternalParams ? GetParamSize(id) : 0;
    if (version < 1 || version > kCurrentVersion)
        return 0;
    const VersionTable& table = kOldTables[version - 1];
    if (index >= table.mEntries)
        return 0;
    if (table.mText64[0].Contains(index) || table.mText64[1].Contains(index))
        return 64;
    if (table.mRecords.Contains(index))
        return 384;
    if (table.mArrays.Contains(index))
        return 512;
    return 4;
}

bool InternalParamIds::IsStoredKind(int32_t kind)
{
    return kind == ParamBlockKinds::kProcessed || kind == ParamBlockKinds::kPresetUiParam
           || kind == ParamBlockKinds::kStateUiParam || kind == ParamBlockKinds::kPrefsUiParam;
}

bool InternalParamIds::GetKindRangeOfVersion(int32_t version, int32_t kind, ParamId& first, ParamId& last)
{
    if (!IsValidInternalVersion(version) || !IsStoredKind(kind))
        return false;
    if (version == kCurrentVersion)
    {
        first = GetFirstParamId(kind);
        last = GetLastParamId(kind);
        return true;
    }
    const IndexRange range = kOldTables[version - 1].mKinds[kind];
    // An empty range, such as version 1's prefs kind, means the kind had no block in that version.
    if (range.mFirst > range.mLast)
        return false;
    // Old tables hold bare indices; bit 31 is added to make identifiers.
    first = kFirstInternalParamId | range.mFirst;
    last = kFirstInternalParamId | range.mLast;
    return true;
}

uint32_t InternalParamIds::GetBlockSizeOfVersion(int32_t version, int32_t kind)
{
    return Layout(version, kind).mTotal;
}

bool InternalParamIds::ConvertToCurrentVersion(const void* source, void* destination, uint32_t sourceSize,
                                               int32_t sourceVersion, int32_t kind, ConversionHandOver& handOver)
{
    // A kind without stored blocks clears the whole conversion buffer, so the caller reads no
    // leftover bytes, and fails.
    if (!SYLO_ASSERT(IsStoredKind(kind)))
    {
        if (destination != nullptr)
            std::memset(destination, 0, kConversionBufferSize);
        return false;
    }
    InternalContext context{kind, &handOver};
    return InternalList::Convert(kInternalSteps, &PrepareInternal, source, destination, sourceSize, sourceVersion,
                                 context);
}

bool InternalParamIds::ConvertToCurrentVersion(const void* source, void* destination, uint32_t sourceSize,
                                               int32_t sourceVersion, int32_t kind)
{
    // A hand-over local to this call: name, bank and flag taken from a preset-UI block are lost on
    // return, so a state-UI conversion needs the overload with a shared hand-over.
    ConversionHandOver handOver;
    return ConvertToCurrentVersion(source, destination, sourceSize, sourceVersion, kind, handOver);
}

// --- Readers ------------------------------------------------------------------------------------

void ParamBlocks::FillMissingVstValues(float* values)
{
    // values must hold all 290 floats; missing ones are found by bit pattern and get the host
    // parameter's descriptor default.
    for (uint32_t i = 0; i < VstParamIds::kNumParams; ++i)
        if (IsMissing(AsWord(values[i])))
            values[i] = ParameterDescriptors::GetDescriptor(i).mDefault;
}

void ParamBlocks::FillMissingInternalValues(int32_t kind, uint8_t* block)
{
    const Layout layout(InternalParamIds::kCurrentVersion, kind);
    ParamId first = 0;
    ParamId last = 0;
    if (!InternalParamIds::GetKindRangeOfVersion(InternalParamIds::kCurrentVersion, kind, first, last))
        return;
    for (uint32_t e = 0; e < layout.mCount; ++e)
    {
        // Entry e of the block is identifier first + e, so that identifier's descriptor gives its
        // default.
        const ParamDescriptor& descriptor = ParameterDescriptors::GetDescriptor(first + e);
        uint8_t* entry = block + layout.mOffset[e];
        if (layout.mSize[e] == 4)
        {
            if (!IsMissing(ReadWord(entry, 0)))
                continue;
            // kUInt defaults are stored as the integer word, all others as the default float's
            // bits.
            const uint32_t w =
                descriptor.mDataType == kUInt ? descriptor.GetDefaultUInt() : AsWord(descriptor.mDefault);
            WriteWord(entry, 0, w);
            continue;
        }
        // Texts, arrays and records: word by word from the default data (zero without one).
        for (uint32_t k = 0; k < layout.mSize[e] / 4; ++k)
        {
            if (!IsMissing(ReadWord(entry, k)))
                continue;
            uint32_t w = 0;
            // Only words lying wholly inside the default data are taken: a 12-byte default gives
            // words 0..2 and the rest of a 64-byte text becomes 0.
            if (descriptor.mDefaultData != nullptr && 4 * k + 4 <= descriptor.mDefaultDataSize)
                w = ReadWord(descriptor.mDefaultData.get(), k);
            WriteWord(entry, k, w);
        }
    }
}

bool ParamBlocks::ReadVstBlock(const void* bytes, uint32_t size, int32_t version, float* values)
{
    // An empty block may come with a null pointer; any other null, an unknown version or a block
    // larger than the conversion buffer fails.
    if (version < 1 || version > VstParamIds::kCurrentVersion || size > kConversionBufferSize || values == nullptr
        || (size > 0 && bytes == nullptr))
        return false;
    std::vector<uint8_t> current(kConversionBufferSize, 0);
    if (version == VstParamIds::kCurrentVersion)
    {
        // Markers first, then the stored words over them: a 1000-byte block gives 250 values and
        // the last 40 stay missing until FillMissingVstValues.
        FillMarkers(current.data(), 4 * VstParamIds::kNumParams);
        // An empty block may come without bytes at all (no copy from a null address).
        if (size > 0)
            std::memcpy(current.data(), bytes, std::min<uint32_t>(size, 4 * VstParamIds::kNumParams) / 4 * 4);
    }
    else if (!SYLO_ASSERT(VstParamIds::ConvertToCurrentVersion(bytes, current.data(), size, version)))
    {
        return false;
    }
    std::memcpy(values, current.data(), 4 * VstParamIds::kNumParams);
    FillMissingVstValues(values);
    return true;
}

bool ParamBlocks::ReadInternalBlock(const void* bytes, uint32_t size, int32_t version, int32_t kind, uint8_t* out,
                                    ConversionHandOver& handOver)
{
    if (!IsValidInternalVersion(version) || !InternalParamIds::IsStoredKind(kind) || size > kConversionBufferSize
        || out == nullptr || (size > 0 && bytes == nullptr))
        return false;
    // The output always has the current layout of this kind, whatever the source version.
    const Layout layout(InternalParamIds::kCurrentVersion, kind);
    std::vector<uint8_t> current(kConversionBufferSize, 0);
    if (version == InternalParamIds::kCurrentVersion)
    {
        FillMarkers(current.data(), layout.mTotal);
        InternalContext context{kind, &handOver};
        if (size > 0)
            std::memcpy(current.data(), bytes, context.UsableSourceBytes(size, version));
    }
    else if (!SYLO_ASSERT(InternalParamIds::ConvertToCurrentVersion(bytes, current.data(), size, version, kind,
                                                                      handOver)))
    {
        return false;
    }
    // Run after conversion too, so entries a step left marked also get defaults.
    FillMissingInternalValues(kind, current.data());
    // out must hold mTotal bytes of the current layout.
    std::memcpy(out, current.data(), layout.mTotal);
    return true;
}
} // namespace Sylo
