/*
 * Converts connections between the packed 24-byte internal form and the 16-byte byte-wise external
 * form, orders them by a 64-bit key, and adds up the modulation that arrives at one module.
 * UnpackConnection turns level, kind and instance triples into module slots and builds the word
 * with Connection::Make; PackConnection looks the triples up again in kModuleSlotTable.
 * SortConnections orders a list by ConnectionSortKey. SumModulation depends on that order: it
 * walks the connections feeding one module, grouped by destination input, in the same sequence as
 * its sources array.
 */
#include "AudioFramework/LumoV2/src/Common/Connections/Connection.h"

#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleSlots.h"
#include "SharedSources/SyloAssert.h"

#include <cstring>

namespace Sylo
{
namespace
{

// Returns -1 for a level beyond kTop without calling ModuleSlotFor; any negative slot makes
// UnpackConnection drop the connection.
int SlotOf(uint8_t level, uint8_t kind, uint8_t instance)
{
    if (level > static_cast<uint8_t>(ModuleLevel::kTop))
        return -1;
    return ModuleSlotFor(static_cast<ModuleLevel>(level), static_cast<ModuleKind>(kind), instance);
}
} // namespace

Connection Connection::Make(int sourceSlot, int sourcePort, int destinationSlot, int destinationInput, int16_t amountA,
                            uint32_t polarity, uint32_t subIndex, int16_t amountB, uint32_t field, bool flag)
{
    Connection c;
    // Clears mZero, mZero2 and any padding, so two connections built from the same fields are
    // identical byte for byte.
    std::memset(&c, 0, sizeof(c));
    // Each value is shifted and then masked, so bits beyond its field are cut off instead of
    // spilling into the next field; polarity 5 gives (5 << 4) & 0x30 = 0x10, which reads back as
    // 1.
    c.mWord = (field & kFieldMask) | (flag ? kFlagBit : 0u)
            | ((polarity << kPolarityShift) & kPolarityMask)
            | ((subIndex << kSubIndexShift) & kSubIndexMask)
            | ((static_cast<uint32_t>(sourceSlot) << kSourceSlotShift) & kSourceSlotMask)
            | ((static_cast<uint32_t>(sourcePort) << kSourcePortShift) & kSourcePortMask);
    c.mDestinationSlot = static_cast<uint8_t>(destinationSlot);
    c.mDestinationInput = static_cast<uint8_t>(destinationInput);
    c.mAmountA = amountA;
    c.mAmountB = amountB;
    return c;
}

bool UnpackConnection(const ExternalConnection& external, Connection& connection)
{
    const uint8_t* e = external.mBytes;
    const int sourceSlot = SlotOf(e[1], e[2], e[3]);
    const int destinationSlot = SlotOf(e[7], e[8], e[9]);
    if (sourceSlot < 0 || destinationSlot < 0)
        return false;
    int16_t amountA;
    int16_t amountB;
    // The amounts are assembled little-endian whatever the host order is, then copied bit for bit
    // into int16_t; bytes 0x00, 0xC0 give 0xC000, which is -16384, an amount of about -1.008.
    const uint16_t a = static_cast<uint16_t>(e[12] | (e[13] << 8));
    const uint16_t b = static_cast<uint16_t>(e[14] | (e[15] << 8));
    std::memcpy(&amountA, &a, sizeof(a));
    std::memcpy(&amountB, &b, sizeof(b));
    // The masks keep polarity to 2 bits, sub-index to 4, the field to 3 and the flag to bit 0 of
    // byte 0; other bits of those bytes are ignored.
    connection = Connection::Make(sourceSlot, e[4], destinationSlot, e[10], amountA, e[6] & 3u, e[11] & 15u, amountB,
                                  e[5] & 7u, (e[0] & 1u) != 0);
    return true;
}

ExternalConnection PackConnection(const Connection& c)
{
    ExternalConnection external;
    // Zeroing first means a slot at or beyond kModuleSlotCount leaves its level, kind and instance
    // bytes at 0.
    std::memset(&external, 0, sizeof(external));
    uint8_t* e = external.mBytes;
    const int source = c.SourceSlot();
    const int destination = c.DestinationSlot();
    e[0] = c.Flag() ? 1 : 0;
    if (source < kModuleSlotCount)
    {
        e[1] = static_cast<uint8_t>(kModuleSlotTable[source].mLevel);
        e[2] = static_cast<uint8_t>(kModuleSlotTable[source].mKind);
        e[3] = kModuleSlotTable[source].mInstance;
    }
    e[4] = static_cast<uint8_t>(c.SourcePort());
    e[5] = static_cast<uint8_t>(c.Field());
    e[6] = static_cast<uint8_t>(c.Polarity());
    if (destination < kModuleSlotCount)
    {
        e[7] = static_cast<uint8_t>(kModuleSlotTable[destination].mLevel);
        e[8] = static_cast<uint8_t>(kModuleSlotTable[destination].mKind);
        e[9] = kModuleSlotTable[destination].mInstance;
    }
    e[10] = c.mDestinationInput;
    e[11] = static_cast<uint8_t>(c.SubIndex());
    uint16_t a;
    uint16_t b;
    // The amounts are sent as raw two's-complement bits, low byte first, which is the inverse of
    // the assembly in UnpackConnection.
    std::memcpy(&a, &c.mAmountA, sizeof(a));
    std::memcpy(&b, &c.mAmountB, sizeof(b));
    e[12] = static_cast<uint8_t>(a & 0xFF);
    e[13] = static_cast<uint8_t>(a >> 8);
    e[14] = static_cast<uint8_t>(b & 0xFF);
    e[15] = static_cast<uint8_t>(b >> 8);
    return external;
}

// Destination slot occupies bits 40 and up, input bits 32-39, sub-index bits 24-27, and source
// slot x 16 + port the low bits; destination 3, input 2, sub 0, source 5 port 1 gives (3 << 40) |
// (2 << 32) | 81. Polarity, amounts, field and flag do not enter the key.
uint64_t ConnectionSortKey(const Connection& c)
{
    const uint64_t source = static_cast<uint64_t>(c.SourceSlot()) * 16u + static_cast<uint64_t>(c.SourcePort());
    return (static_cast<uint64_t>(c.mDestinationSlot) << 40) | (static_cast<uint64_t>(c.mDestinationInput) << 32)
         | (static_cast<uint64_t>(c.SubIndex()) << 24) | source;
}

void SortConnections(Connection* connections, int count)
{
    if (!SYLO_ASSERT(count >= 0 && count <= MAX_CONNECTIONS_PER_VOICE))
        return;
    // A heap of keys with the connection's index, filled one connection at a time and emptied in
    // ascending order.
    struct Entry
    {
        uint64_t mKey;
        int mIndex;
    };
    // This is a binary min-heap stored in an array, with children of i at 2i + 1 and 2i + 2.
    Entry heap[MAX_CONNECTIONS_PER_VOICE];
    int size = 0;
    // Ties on the key are broken by original index, so equal keys leave the heap in their input
    // order.
    auto less = [](const Entry& a, const Entry& b) { return a.mKey < b.mKey || (a.mKey == b.mKey && a.mIndex < b.mIndex); };
    // Each new entry goes in at the end and is swapped with its parent while it is smaller.
    for (int i = 0; i < count; ++i)
    {
        int child = size++;
        heap[child] = {ConnectionSortKey(connections[i]), i};
        while (child > 0)
        {
            const int parent = (child - 1) / 2;
            if (!less(heap[child], heap[parent]))
                break;
            const Entry t = heap[child];
            heap[child] = heap[parent];
            heap[parent] = t;
            child = parent;
        }
    }
    Connection sorted[MAX_CONNECTIONS_PER_VOICE];
    // Each round takes the minimum from the root, moves the last entry there and sifts it down to
    // the smaller child until neither child is smaller.
    for (int out = 0; out < count; ++out)
    {
        sorted[out] = connections[heap[0].mIndex];
        heap[0] = heap[--size];
        int parent = 0;
        for (;;)
        {
            const int left = 2 * parent + 1;
            const int right = left + 1;
            int smallest = parent;
            if (left < size && less(heap[left], heap[smallest]))
                smallest = left;
            if (right < size && less(heap[right], heap[smallest]))
                smallest = right;
            if (smallest == parent)
                break;
            const Entry t = heap[smallest];
            heap[smallest] = heap[parent];
            heap[parent] = t;
            parent = smallest;
        }
    }
    // Results are built in a separate array because popping reads connections by their original
    // index, which in-place writes would overwrite.
    for (int i = 0; i < count; ++i)
        connections[i] = sorted[i];
}

// Multiplying by 0.03125 is dividing by 32.
float BlockMean(const SignalBuffer& buffer)
{
    float sum = 0.0f;
    for (int i = 0; i < kKernelBlockSize; ++i)
        sum += buffer.mData[i];
    return sum * 0.03125f;
}

// One running index covers all of the module's connections: input 0's inputCounts[0] connections
// come first, then input 1's, and so on. This matches a list sorted by destination slot and then
// input.
int SumModulation(const Connection* connections, SignalBuffer* const* sources, const uint8_t* inputCounts,
                  int inputCount, float (*lanes)[kModulationLanes], bool skipAudioSources,
                  const ModulationContext& context)
{
    int added = 0;
    int index = 0;
    for (int input = 0; input < inputCount; ++input)
    {
        float* sum = lanes[input];
        for (int l = 0; l < kModulationLanes; ++l)
            sum[l] = 0.0f;
        const int count = inputCounts[input];
        // Because ++index sits in the loop header, every continue below still moves past the
        // skipped connection, so connections and sources stay aligned.
        for (int k = 0; k < count; ++k, ++index)
        {
            const Connection& c = connections[index];
            const SignalBuffer* source = sources[index];
            if (source == nullptr)
                continue;
            float v[kModulationLanes];
            // Control buffers give four lane values, audio buffers give their block mean in every
            // lane, and any other kind gives its first value in every lane.
            if (source->Kind() == SignalBuffer::kKindControl)
            {
                for (int l = 0; l < kModulationLanes; ++l)
                    v[l] = source->mData[l];
            }
            else if (source->Kind() != SignalBuffer::kKindAudio)
            {
                // A one-value buffer (the shared zero value).
                for (float& lane : v)
                    lane = source->mData[0];
            }
            else
            {
                if (skipAudioSources)
                    continue;
                const float mean = BlockMean(*source);
                for (float& lane : v)
                    lane = mean;
            }
            if (c.SourceSlot() == kModuleSlot_ProgInputs)
            {
                // For a voice module, the pressure port reads the voice's own value when it is not
                // the -0.5 marker. Otherwise, with the per-voice pressure switch set, it reads
                // -0.5.
                if (c.SourcePort() == kProgInputsPressurePort && context.mVoiceLevel)
                {
                    if (context.mVoiceValueA != -0.5f)
                        for (float& lane : v)
                            lane = context.mVoiceValueA;
                    else if (context.mPerVoicePressure)
                        for (float& lane : v)
                            lane = -0.5f;
                }
                else if (c.SourcePort() == kProgInputsOptionalPort && v[0] == kAbsentSourceValue)
                {
                    // The optional port reading kAbsentSourceValue is skipped entirely, so it does
                    // not count toward added.
                    continue;
                }
            }
            float sign = 1.0f;
            float offset = 0.0f;
            // With amount A 8128 (0.5) and v 0.4, bipolar adds 0.2. Unipolar with mOffset 0.5 adds
            // (0.4 + 0.5) x 0.5 = 0.45. Inverted adds (-0.4 + 0.5) x 0.5 = 0.05.
            switch (c.Polarity())
            {
            case kPolarity_Unipolar: offset = source->mOffset; break;
            case kPolarity_Bipolar: break;
            case kPolarity_Inverted: sign = -1.0f; offset = 1.0f - source->mOffset; break;
            default: break; // polarity 3 does not occur; read as bipolar
            }
            const float amount = static_cast<float>(c.mAmountA) * kConnectionAmountScale;
            for (int l = 0; l < kModulationLanes; ++l)
                sum[l] += (sign * v[l] + offset) * amount;
            ++added;
        }
    }
    return added;
}
} // namespace Sylo
