#pragma once
// The connections of a program, kept sorted, and the module graph derived from them: which
// modules exist at each level, the order in which they render, which output ports they need, and
// which connections feed each module input.
#include "AudioFramework/LumoV2/src/Common/Connections/Connection.h"
#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleSlots.h"

#include <cstdint>

namespace Sylo
{
constexpr uint8_t kNoPosition = 0xFF;
constexpr uint8_t kNoConnection = 0xFF;
constexpr int kAddAtSortedPlace = 255;

class ConnectionManager
{
public:
    static constexpr int MAX_VOICE_MODULES = 20;
    static constexpr int MAX_PROG_MODULES = 13;
    static constexpr int MAX_TOP_MODULES = 4;

    ConnectionManager();
    virtual ~ConnectionManager();

    // Rebuilds the graph from the list.
    virtual void Rebuild();
    // Decodes count external connections into destination (connections whose modules do not
    // exist are dropped); with install the decoded list becomes the manager's list, sub-indices
    // 1-5 are cleared to 0, the list is sorted and the graph rebuilt. Returns the number decoded.
    virtual int AddConnections(const ExternalConnection* list, int count, bool install, Connection* destination);
    // Builds the graph; positionsOut (optional, kModuleSlotCount bytes) receives each slot's
    // position in the render order (kNoPosition when absent).
    virtual void BuildModuleGraph(uint8_t* positionsOut, int slot);
    // Inserts at its sorted place (positions other than kAddAtSortedPlace are checked against it);
    // refused (false, nothing changed) when the list is full or the key is already present.
    virtual bool AddConnectionAt(int position, const Connection& connection, int argument);
    // As AddConnectionAt at the sorted place; the index, or -1 when refused.
    virtual int AddConnectionFields(int sourceSlot, int sourcePort, int destinationSlot, int destinationInput,
                                    int16_t amountA, int16_t amountB, uint32_t polarity, uint32_t subIndex);
    virtual void RemoveAt(int index, int argument);
    // Removes the first connection with this key; its index, or -1 when none matches.
    virtual int RemoveConnection(int sourceSlot, int sourcePort, uint32_t subIndex, int destinationSlot,
                                 int destinationInput);
    virtual void SetAmountA(int index, int16_t value);
    virtual void SetPolarity(int index, uint32_t value);
    virtual void SetAmountB(int index, int16_t value);
    // Replaces polarity and amounts of the first connection with this key (no rebuild); its index,
    // or -1 when none matches.
    virtual int ModifyConnection(int sourceSlot, int sourcePort, uint32_t subIndex, int destinationSlot,
                                 int destinationInput, int16_t amountA, int16_t amountB, uint32_t polarity);

    // The list lives elsewhere (the program block's Connections record): room for
    // MAX_CONNECTIONS_PER_VOICE connections, count of them in use.
    void Attach(Connection* list, int count);
    // Forgets the list and clears the graph.
    void Clear();
    // Index of the connection with this key, or -1.
    int FindConnection(int sourceSlot, int sourcePort, uint32_t subIndex, int destinationSlot, int destinationInput) const;
    // Index where the connection belongs in the sorted list, or -1 when its key is present.
    int SortedPlaceFor(const Connection& connection) const;

    // A single-slot kernel adds two audio outputs per VCA to the program's audio total.
    void SetSingleSlot(bool single) { mSingleSlot = single; }

    Connection* Connections() const { return mConnections; }
    int ConnectionCount() const { return mCount; }
    const Connection& At(int index) const { return mConnections[index]; }

    int VoiceModuleCount() const { return mNumVoiceModules; }
    int ProgramModuleCount() const { return mNumProgModules; }
    int TopModuleCount() const { return mNumTopModules; }
    int ModuleCount() const { return mNumModules; }
    uint8_t VcaMask() const { return mVcaMask; }
    // Bit 0 of the VCA mask: the slot renders its voices into two voice-mix buffers of its own.
    bool NeedsOwnVoiceMix() const { return (mVcaMask & 1u) != 0; }
    int ConnectionsIntoVoice() const { return mNumConnsIntoVoice; }
    int ConnectionsIntoVoiceOrProgram() const { return mNumConnsIntoVoiceOrProgram; }
    // Module slot at a render position; position of a module slot (kNoPosition when absent).
    int SlotAt(int position) const { return mRenderOrder[position]; }
    int PositionOf(int slot) const { return slot >= 0 && slot < kModuleSlotCount ? mPosition[slot] : kNoPosition; }
    // First position of each level in the render order.
    int FirstPositionOf(ModuleLevel level) const;
    int VoiceAudioOutputs() const { return mVoiceAudioOutputs; }
    int VoiceControlOutputs() const { return mVoiceControlOutputs; }
    int ProgramAudioOutputs() const { return mProgAudioOutputs; }
    int ProgramControlOutputs() const { return mProgControlOutputs; }
    // Index of the slot's first arriving connection (kNoConnection when none) and the number of
    // connections arriving at each of its inputs.
    int FirstConnectionOf(int slot) const { return mFirstConnection[slot]; }
    const uint8_t* InputCountsOf(int slot) const { return mInputCounts[slot]; }
    // Number of inputs of the slot that have connections (highest connected input + 1).
    int InputSpanOf(int slot) const;
    // Output ports of a slot that feed connections, one bit per port.
    uint32_t UsedPortsOf(int slot) const { return mUsedPorts[slot]; }

    // Changes whenever the list or the graph changes, and when Touch is called after the tables
    // built from the graph (module outputs, connection sources) changed: what was compiled from
    // the graph under another generation must be compiled again. Unique across all graphs of the
    // process, so a graph built where another one was never shares its generation.
    uint32_t Generation() const { return mGeneration; }
    void Touch();

protected:
    void ResetGraph();

    Connection* mConnections = nullptr;
    int mCount = 0;
    int mDecoding = 0;

    int mNumVoiceModules = 0;
    int mNumProgModules = 0;
    int mNumTopModules = 0;
    int mNumKeyboards = 0;
    int mNumEnvelopes = 0;
    int mNumVcas = 0;
    uint8_t mVcaMask = 0;
    int mNumModules = 0;
    int mNumConnsIntoVoice = 0;
    int mNumConnsIntoVoiceOrProgram = 0;
    uint8_t mRenderOrder[kModuleSlotCount] = {};
    uint8_t mPosition[kModuleSlotCount] = {};
    uint8_t mProgFlags[MAX_PROG_MODULES] = {};
    int mVoiceAudioOutputs = 0;
    int mVoiceControlOutputs = 0;
    int mProgAudioOutputs = 0;
    int mProgControlOutputs = 0;
    uint8_t mFirstConnection[kModuleSlotCount] = {};
    uint8_t mInputCounts[kModuleSlotCount][kMaxModuleInputs] = {};
    uint32_t mUsedPorts[kModuleSlotCount] = {};
    bool mSingleSlot = true;
    uint32_t mGeneration = 0;
};

// The graph of one program.
class ModuleManager : public ConnectionManager
{
};
} // namespace Sylo
