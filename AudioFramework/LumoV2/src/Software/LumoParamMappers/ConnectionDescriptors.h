#pragma once
// Connection descriptors as the parameter mappers add, remove and scale them, and the two
// process-wide tables that the voice programmer, the keyboard-follow rows and the modulation
// matrix take them from.
//
// A descriptor has the 24-byte layout of a program connection: the connection word (bits 0-2 the
// source output's port kind, 3 a flag, 4-5 polarity, 6-9 the connection tag, 10-17 source module
// slot, 18-25 source output), destination slot and input, and two 16-bit amounts (16256 = 1.0).
// Commands carry its 16-byte external form, which names modules by level, kind and instance.
#include <cstddef>
#include <cstdint>

namespace Sylo
{
constexpr int32_t kConnectionAmountUnit = 16256; // fixed-point 1.0

struct ConnectionDescriptor
{
    uint32_t mWord;
    uint8_t mDestinationSlot;
    uint8_t mDestinationInput;
    uint8_t mZero[10];
    int16_t mAmountA;
    int16_t mAmountB;
    uint32_t mZero2;

    static constexpr int kPolarityShift = 4;
    static constexpr int kTagShift = 6;
    static constexpr int kSourceSlotShift = 10;
    static constexpr int kSourcePortShift = 18;

    uint32_t PortKind() const { return mWord & 0x7u; }
    bool Flag() const { return (mWord & 0x8u) != 0; }
    uint32_t Polarity() const { return (mWord >> kPolarityShift) & 0x3u; }
    uint32_t Tag() const { return (mWord >> kTagShift) & 0xFu; }
    uint32_t SourceSlot() const { return (mWord >> kSourceSlotShift) & 0xFFu; }
    uint32_t SourcePort() const { return (mWord >> kSourcePortShift) & 0xFFu; }

    void SetTag(uint32_t tag) { mWord = (mWord & ~(0xFu << kTagShift)) | ((tag & 0xFu) << kTagShift); }
    void SetSourceSlot(uint32_t slot)
    {
        mWord = (mWord & ~(0xFFu << kSourceSlotShift)) | ((slot & 0xFFu) << kSourceSlotShift);
    }
    void SetSourcePort(uint32_t port)
    {
        mWord = (mWord & ~(0xFFu << kSourcePortShift)) | ((port & 0xFFu) << kSourcePortShift);
    }

    // All fields, the zero bytes cleared; the port kind is taken from the source's module kind.
    static ConnectionDescriptor Make(int sourceSlot, int sourcePort, int destinationSlot, int destinationInput,
                                     int16_t amount, uint32_t polarity, uint32_t tag);
};
static_assert(sizeof(ConnectionDescriptor) == 24, "a connection descriptor is 24 bytes");
static_assert(offsetof(ConnectionDescriptor, mAmountA) == 16);

// The 16-byte external form (as the kernel's PackConnection writes it): 0 flag, 1-3 source level, kind, instance, 4 source output, 5 port
// kind, 6 polarity, 7-9 destination level, kind, instance, 10 destination input, 11 tag, 12-13
// amount A, 14-15 amount B (little-endian).
void PackConnectionDescriptor(const ConnectionDescriptor& descriptor, uint8_t out[16]);

// Port kind (0 control, 1 audio, 3 gate, 4 value, 5 special audio) of an output of the module in
// a slot, from the kernel's port table.
uint32_t SourcePortKind(int sourceSlot, int sourcePort);

// The connections of the 24 destinations of a voice-programmer or keyboard-follow row, and the six
// extra connections of the destinations that drive two or three module inputs. Made once per
// process and never destroyed.
class MultiTimbralConnectionDescriptors
{
public:
    static constexpr int kNumDestinations = 24;
    static constexpr int kNumExtras = 6;

    static const MultiTimbralConnectionDescriptors& GetInstance();
    // Frees the table when the plug-in module is unloaded (nothing may use it afterwards).
    static void DestroyAtUnload();

    // Descriptor of destination index 0..23 with its source output set to the row and, for a
    // keyboard-follow row, its source slot changed to the transformer; an index outside raises
    // std::out_of_range with the given text.
    ConnectionDescriptor GetMain(int index, int row, bool kbdFollow, const char* errorText) const;
    // Extra descriptor 0..5 with its source output set (assertion and out_of_range "connection non
    // connue" for an index outside).
    ConnectionDescriptor GetDescriptor(int index, int sourceOutput, bool kbdFollow) const;

    struct Extra
    {
        int mIndex;  // extra descriptor
        int mOutput; // its source output (extra row)
    };
    // The extra connections of a destination, in the order they are added and removed; their count.
    static int ExtrasOf(int destination, Extra out[2]);

private:
    MultiTimbralConnectionDescriptors();
    ConnectionDescriptor mMain[kNumDestinations];
    ConnectionDescriptor mExtras[kNumExtras];
};

// The eight-slot modulation matrix: which source may reach which destination, and the
// connections of one slot.
namespace MatrixConnectionsInfos
{
constexpr int kNumMatrixSources = 9;      // 0 "Off" .. 8 "LFO 2"
constexpr int kNumMatrixDestinations = 27; // 0 none .. 26 "Vibrato (LFO 1)"
constexpr int kMaxSlotConnections = 4;

bool IsSourceAllowedForDest(int source, int destination);
// The descriptors of slot 0..7 for a source and destination (amount 0, tag slot + 1); 0 when
// either is 0, the slot is 8 or more or the pair is not allowed.
int ExpandMatrixSlot(int source, int destination, int slot, ConnectionDescriptor out[kMaxSlotConnections]);
} // namespace MatrixConnectionsInfos
} // namespace Sylo
