#pragma once
// The older versions of the parameter lists and the upgrade of stored blocks to the current ones:
// the host-parameter list is at version 10, the internal lists at version 7.
//
// A host-parameter block is a plain array of float32 values, one per identifier in increasing
// order. An internal block of one kind holds the values of that kind's identifiers in increasing
// order, each with the byte size of its entry in the size table of the block's version.
//
// Blocks shorter than the layout of their version (older releases wrote such blocks, and the
// embedded default states are such blocks) are accepted: the values they do not hold are marked
// as missing while the block is upgraded, and the readers below give them their defaults (the
// descriptor's default value, default data or default curve record).
#include "WrapperLib/src/Params/ParamIds.h"
#include "WrapperLib/src/Params/VersionedEnum.h"

#include <cstdint>

namespace Sylo
{
// A 4-byte word that stands for a value that the stored block does not hold (a NaN pattern that
// no parameter stores).
constexpr uint32_t kMissingValueMarker = 0x7FBADBADu;

// Carries the last loaded preset name, bank and modified flag from the upgrade of a preset-UI
// block (versions 4 to 6 keep them there) to the upgrade of the state-UI block of the same chunk
// or file. It belongs to whoever converts that one chunk or file and is passed to both
// conversions.
struct ConversionHandOver
{
    uint8_t mName[64] = {};
    uint8_t mBank[64] = {};
    uint8_t mModified[4] = {};
    bool mReady = false;
};

namespace VstParamIds
{
constexpr int32_t kCurrentVersion = 10;

// Values in a block of a version (148 for version 1 .. 290 for version 10); 0 outside 1..10.
uint32_t GetValueCount(int32_t version);

// Upgrades a block of an older version. Writes exactly kConversionBufferSize bytes to the
// destination, which must hold that many; the upgraded block lies at its start. False for a
// version outside 1..10 or a source larger than kConversionBufferSize, and when the curves that
// step 2 to 3 needs cannot be made (the product's curve factory must be installed).
bool ConvertToCurrentVersion(const void* source, void* destination, uint32_t sourceSize, int32_t sourceVersion);
} // namespace VstParamIds

namespace InternalParamIds
{
constexpr int32_t kCurrentVersion = 7;

// Byte size of an internal identifier in the size table of a version (1..7); 0 when the version
// has no such entry.
int32_t GetParamSizeOfVersion(int32_t version, ParamId id);
// Identifiers of a stored kind (kProcessed, kPresetUiParam, kStateUiParam, kPrefsUiParam) in a
// version; false when the version has none of that kind.
bool GetKindRangeOfVersion(int32_t version, int32_t kind, ParamId& first, ParamId& last);
// Byte size of a full block of a stored kind in a version (0 when it has none).
uint32_t GetBlockSizeOfVersion(int32_t version, int32_t kind);
// Whether a kind is ever stored (and so ever upgraded).
bool IsStoredKind(int32_t kind);

// Upgrades a block of one stored kind. Writes exactly kConversionBufferSize bytes to the
// destination. The preset-UI and state-UI blocks of one chunk share the hand-over record: convert
// the preset-UI block first. Without a hand-over (the overload below) a local one is used, which
// suits every kind but the state-UI one.
bool ConvertToCurrentVersion(const void* source, void* destination, uint32_t sourceSize, int32_t sourceVersion,
                             int32_t kind, ConversionHandOver& handOver);
bool ConvertToCurrentVersion(const void* source, void* destination, uint32_t sourceSize, int32_t sourceVersion,
                             int32_t kind);
} // namespace InternalParamIds

// Readers of stored blocks for the state chunks, presets and preferences: they check the version
// and size, upgrade an older block and give every value that the block does not hold its default.
namespace ParamBlocks
{
// The 290 current host values of a stored block into values[0..289]. False (values untouched) for a
// version outside 1..10, a block larger than kConversionBufferSize or a failed upgrade.
bool ReadVstBlock(const void* bytes, uint32_t size, int32_t version, float* values);

// The current block of a stored kind into out, which holds GetBlockSizeOfVersion(7, kind) bytes.
// False (out untouched) for a version outside 1..7, a kind that is never stored, a block larger
// than kConversionBufferSize or a failed upgrade.
bool ReadInternalBlock(const void* bytes, uint32_t size, int32_t version, int32_t kind, uint8_t* out,
                       ConversionHandOver& handOver);

// Replaces the missing-value markers of a current block by the defaults.
void FillMissingVstValues(float* values);
void FillMissingInternalValues(int32_t kind, uint8_t* block);
} // namespace ParamBlocks
} // namespace Sylo
