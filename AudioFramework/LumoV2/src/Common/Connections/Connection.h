#pragma once
// A connection routes one output port of a source module to one input of a destination module
// with an amount and a polarity. The internal form (24 bytes) lies in the program block's
// Connections record and in the module manager's list; the external form (16 bytes) travels in
// AddConnection commands and connection descriptors.
#include "AudioFramework/LumoV2/src/Common/Kernel/AnalogBufferPool.h"

#include <cstddef>
#include <cstdint>

namespace Sylo
{
constexpr int MAX_CONNECTIONS_PER_VOICE = 80;
// Amounts are signed 16-bit fixed point: 16256 stands for 1.0.
constexpr float kConnectionAmountOne = 16256.0f;
constexpr float kConnectionAmountScale = 1.0f / 16256.0f;

enum ConnectionPolarity : uint32_t
{
    kPolarity_Unipolar = 0,
    kPolarity_Bipolar = 1,
    kPolarity_Inverted = 2,
};

struct Connection
{
    // Connection word layout.
    static constexpr uint32_t kFieldMask = 0x7u;           // bits 0-2: a 3-bit field carried along
    static constexpr uint32_t kFlagBit = 1u << 3;
    static constexpr int kPolarityShift = 4;               // bits 4-5
    static constexpr uint32_t kPolarityMask = 0x3u << kPolarityShift;
    static constexpr int kSubIndexShift = 6;               // bits 6-9: part of the identity
    static constexpr uint32_t kSubIndexMask = 0xFu << kSubIndexShift;
    static constexpr int kSourceSlotShift = 10;            // bits 10-17
    static constexpr uint32_t kSourceSlotMask = 0xFFu << kSourceSlotShift;
    static constexpr int kSourcePortShift = 18;            // bits 18-25
    static constexpr uint32_t kSourcePortMask = 0xFFu << kSourcePortShift;

    uint32_t mWord;
    uint8_t mDestinationSlot;
    uint8_t mDestinationInput;
    uint8_t mZero[10];
    int16_t mAmountA;
    int16_t mAmountB;
    uint32_t mZero2;

    uint32_t Field() const { return mWord & kFieldMask; }
    bool Flag() const { return (mWord & kFlagBit) != 0; }
    uint32_t Polarity() const { return (mWord & kPolarityMask) >> kPolarityShift; }
    uint32_t SubIndex() const { return (mWord & kSubIndexMask) >> kSubIndexShift; }
    int SourceSlot() const { return static_cast<int>((mWord & kSourceSlotMask) >> kSourceSlotShift); }
    int SourcePort() const { return static_cast<int>((mWord & kSourcePortMask) >> kSourcePortShift); }
    int DestinationSlot() const { return mDestinationSlot; }
    int DestinationInput() const { return mDestinationInput; }

    void SetPolarity(uint32_t polarity) { mWord = (mWord & ~kPolarityMask) | ((polarity << kPolarityShift) & kPolarityMask); }
    void SetSubIndex(uint32_t subIndex) { mWord = (mWord & ~kSubIndexMask) | ((subIndex << kSubIndexShift) & kSubIndexMask); }

    // A connection from its fields (the zero bytes cleared).
    static Connection Make(int sourceSlot, int sourcePort, int destinationSlot, int destinationInput,
                           int16_t amountA, uint32_t polarity = kPolarity_Bipolar, uint32_t subIndex = 0,
                           int16_t amountB = 0, uint32_t field = 0, bool flag = false);
};
static_assert(sizeof(Connection) == 24, "connection is 24 bytes");
static_assert(offsetof(Connection, mDestinationSlot) == 4);
static_assert(offsetof(Connection, mAmountA) == 16);
static_assert(offsetof(Connection, mAmountB) == 18);

// External form, byte by byte: 0 flag (bit 0), 1-3 source level, kind, instance, 4 source port,
// 5 the 3-bit field, 6 polarity, 7-9 destination level, kind, instance, 10 destination input,
// 11 sub-index, 12-13 amount A, 14-15 amount B (little-endian).
struct ExternalConnection
{
    uint8_t mBytes[16];
};
static_assert(sizeof(ExternalConnection) == 16);

// External -> internal; false (the connection is dropped) when either module does not exist.
bool UnpackConnection(const ExternalConnection& external, Connection& connection);
// Internal -> external, the level, kind and instance of each module slot from the slot tables.
ExternalConnection PackConnection(const Connection& connection);

// Sort key, ascending: destination slot, destination input, sub-index, then source slot x 16 +
// source port. Two connections with the same key are the same connection.
uint64_t ConnectionSortKey(const Connection& connection);
inline bool SameConnectionKey(const Connection& a, const Connection& b)
{
    return ConnectionSortKey(a) == ConnectionSortKey(b);
}
// Sorts up to MAX_CONNECTIONS_PER_VOICE connections in place with a heap by their keys.
void SortConnections(Connection* connections, int count);

// What SumModulation needs to know about the module it sums for.
struct ModulationContext
{
    bool mVoiceLevel = false;          // the module is a voice module
    float mVoiceValueA = -0.5f;        // the voice's per-voice value A (pressure), -0.5 = none
    bool mPerVoicePressure = false;    // the ProgramHeader's per-voice pressure switch
};

// Sources of the program's inputs (ProgInputs) that a voice reads in its own way: the pressure
// output gives way to the voice's own pressure when it has one, and the optional output adds
// nothing while it reads kAbsentSourceValue.
constexpr int kProgInputsPressurePort = 1;
constexpr int kProgInputsOptionalPort = 4;
constexpr float kAbsentSourceValue = -2.0f;

constexpr int kModulationLanes = 4;
// Inputs numbered per module; the sums cover this many.
constexpr int kMaxModuleInputs = 16;

// Sums the connections that arrive at a module, input by input: each input's four lanes start at
// 0 and each arriving connection, in list order, adds (sign x v + offset) x amount A / 16256, with
// v the source's four values (control buffer) or its block mean in all lanes (audio buffer; left
// out when skipAudioSources is set). connections and sources start at the module's first arriving
// connection; inputCounts gives the number of connections of each input. A connection without a
// source buffer adds nothing. Returns the number of connections added.
int SumModulation(const Connection* connections, SignalBuffer* const* sources, const uint8_t* inputCounts,
                  int inputCount, float (*lanes)[kModulationLanes], bool skipAudioSources,
                  const ModulationContext& context);

// Mean of an audio buffer's 32 floats.
float BlockMean(const SignalBuffer& buffer);
} // namespace Sylo
