/*
 * Keeps an externally owned, key-sorted connection list and derives a module graph from it. The
 * graph records which module slots take part, their render order grouped by level and kind, which
 * output ports are used and counted by rate, and which connections feed each input. Every change
 * to the list goes through Attach or an insert or remove that calls Rebuild, and Rebuild
 * recomputes the whole graph from scratch. Changes to amounts or polarity leave the graph and the
 * generation as they are. ResetGraph and Attach call Touch, which draws a new generation number
 * from one counter shared by all managers.
 */
#include "AudioFramework/LumoV2/src/Common/Connections/ConnectionManager.h"

#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleDispatch.h"
#include "SharedSources/SyloAssert.h"

#include <cstring>

namespace Sylo
{
ConnectionManager::ConnectionManager()
{
    ResetGraph();
}

ConnectionManager::~ConnectionManager() = default;

void ConnectionManager::Touch()
{
    // A single static counter, incremented atomically, gives every Touch in the process a distinct
    // value until it wraps.
    static uint32_t sNextGeneration = 0;
    mGeneration = __atomic_add_fetch(&sNextGeneration, 1u, __ATOMIC_RELAXED);
}

void ConnectionManager::ResetGraph()
{
    Touch();
    mNumVoiceModules = mNumProgModules = mNumTopModules = 0;
    mNumKeyboards = mNumEnvelopes = mNumVcas = 0;
    mVcaMask = 0;
    mNumModules = 0;
    mNumConnsIntoVoice = mNumConnsIntoVoiceOrProgram = 0;
    std::memset(mRenderOrder, 0, sizeof(mRenderOrder));
    // Works as a byte fill because mPosition and mFirstConnection are uint8_t arrays and their
    // markers are single bytes.
    std::memset(mPosition, kNoPosition, sizeof(mPosition));
    std::memset(mProgFlags, 0, sizeof(mProgFlags));
    mVoiceAudioOutputs = mVoiceControlOutputs = mProgAudioOutputs = mProgControlOutputs = 0;
    std::memset(mFirstConnection, kNoConnection, sizeof(mFirstConnection));
    std::memset(mInputCounts, 0, sizeof(mInputCounts));
    std::memset(mUsedPorts, 0, sizeof(mUsedPorts));
}

// The count is clamped to 0-MAX_CONNECTIONS_PER_VOICE, and a null list always counts as empty. The
// graph is not rebuilt here; Rebuild must follow before graph queries reflect the new list.
void ConnectionManager::Attach(Connection* list, int count)
{
    if (!SYLO_ASSERT(count >= 0 && count <= MAX_CONNECTIONS_PER_VOICE))
        count = count < 0 ? 0 : MAX_CONNECTIONS_PER_VOICE;
    mConnections = list;
    mCount = list != nullptr ? count : 0;
    Touch();
}

void ConnectionManager::Clear()
{
    mConnections = nullptr;
    mCount = 0;
    ResetGraph();
}

void ConnectionManager::Rebuild()
{
    BuildModuleGraph(nullptr, 0);
}

// Positions are laid out voice modules first, then program, then top, so each level starts right
// after the counts of the levels before it.
int ConnectionManager::FirstPositionOf(ModuleLevel level) const
{
    switch (level)
    {
    case ModuleLevel::kVoice: return 0;
    case ModuleLevel::kProgram: return mNumVoiceModules;
    default: return mNumVoiceModules + mNumProgModules;
    }
}

// Connected inputs 0 and 3 give a span of 4, with inputs 1 and 2 included even though they are
// empty.
int ConnectionManager::InputSpanOf(int slot) const
{
    int span = 0;
    for (int i = 0; i < kMaxModuleInputs; ++i)
        if (mInputCounts[slot][i] != 0)
            span = i + 1;
    return span;
}

void ConnectionManager::BuildModuleGraph(uint8_t* positionsOut, int)
{
    // Starts from an empty graph, so nothing from an earlier build survives.
    ResetGraph();
    // Members of each group in the order first met.
    uint8_t keyboard[1];
    uint8_t envelopes[kModuleSlotCount];
    uint8_t vcas[kModuleSlotCount];
    uint8_t otherVoice[kModuleSlotCount];
    uint8_t program[kModuleSlotCount];
    uint8_t top[kModuleSlotCount];
    int otherVoiceCount = 0;
    bool member[kModuleSlotCount] = {};
    uint32_t voiceAudio = 0, voiceControl = 0, progAudio = 0, progControl = 0; // distinct ports per slot, counted below

    // First pass: modules enter the graph in order of first appearance, as sources or, for
    // voice-level VCAs only, as destinations. Other modules that appear only as destinations get
    // no position.
    for (int i = 0; i < mCount; ++i)
    {
        const Connection& c = mConnections[i];
        const int destination = c.DestinationSlot();
        const int source = c.SourceSlot();
        if (destination < kModuleSlotCount && !member[destination]
            && kModuleSlotTable[destination].mKind == ModuleKind::kVca
            && kModuleSlotTable[destination].mLevel == ModuleLevel::kVoice)
        {
            member[destination] = true;
            vcas[mNumVcas++] = static_cast<uint8_t>(destination);
            ++mNumVoiceModules;
            // The bit index is the VCA's distance from kModuleSlot_Vca.
            mVcaMask |= static_cast<uint8_t>(1u << (destination - kModuleSlot_Vca));
            SYLO_ASSERT(mVcaMask <= 8);
        }
        if (source >= kModuleSlotCount)
            continue;
        const ModuleKind sourceKind = kModuleSlotTable[source].mKind;
        // Ports 32 and above do not fit the 32-bit mask and are not recorded, but the module still
        // joins the graph.
        if (c.SourcePort() < 32)
            mUsedPorts[source] |= 1u << c.SourcePort();
        if (member[source])
            continue;
        member[source] = true;
        switch (ModuleLevelOfSlot(source))
        {
        case ModuleLevel::kVoice:
            if (sourceKind == ModuleKind::kKeyboard)
                keyboard[mNumKeyboards++] = static_cast<uint8_t>(source);
            else if (sourceKind == ModuleKind::kEnvelope)
                envelopes[mNumEnvelopes++] = static_cast<uint8_t>(source);
            else if (sourceKind == ModuleKind::kVca)
                vcas[mNumVcas++] = static_cast<uint8_t>(source);
            else
                otherVoice[otherVoiceCount++] = static_cast<uint8_t>(source);
            ++mNumVoiceModules;
            SYLO_ASSERT(mNumVoiceModules <= MAX_VOICE_MODULES);
            break;
        case ModuleLevel::kProgram:
            program[mNumProgModules++] = static_cast<uint8_t>(source);
            SYLO_ASSERT(mNumProgModules <= MAX_PROG_MODULES);
            break;
        default:
            top[mNumTopModules++] = static_cast<uint8_t>(source);
            SYLO_ASSERT(mNumTopModules <= MAX_TOP_MODULES);
            break;
        }
    }

    // Render order: keyboard, envelopes, VCAs, the other voice modules, program, top.
    int position = 0;
    // Positions are assigned by group, so within a group the order is the order in which members
    // were first met in the sorted list.
    auto place = [&](const uint8_t* slots, int count) {
        for (int i = 0; i < count; ++i)
        {
            mRenderOrder[position] = slots[i];
            mPosition[slots[i]] = static_cast<uint8_t>(position);
            ++position;
        }
    };
    place(keyboard, mNumKeyboards);
    place(envelopes, mNumEnvelopes);
    place(vcas, mNumVcas);
    place(otherVoice, otherVoiceCount);
    place(program, mNumProgModules);
    place(top, mNumTopModules);
    mNumModules = position;

    // Distinct output ports by rate, per level.
    for (int slot = 0; slot < kModuleSlotCount; ++slot)
    {
        const uint32_t ports = mUsedPorts[slot];
        // Only slots with used ports that are also placed in the render order are counted, and
        // top-level slots add to none of the four totals.
        if (ports == 0 || mPosition[slot] == kNoPosition)
            continue;
        const ModuleKind kind = kModuleSlotTable[slot].mKind;
        for (int p = 0; p < 32; ++p)
        {
            if ((ports & (1u << p)) == 0)
                continue;
            const bool audio = IsAudioRatePort(kind, p);
            const ModuleLevel level = ModuleLevelOfSlot(slot);
            if (level == ModuleLevel::kVoice)
                ++(audio ? voiceAudio : voiceControl);
            else if (level == ModuleLevel::kProgram)
                ++(audio ? progAudio : progControl);
        }
    }
    // mSingleSlot defaults to true, so unless SetSingleSlot(false) is called, the program audio
    // total includes two per voice VCA.
    if (mSingleSlot)
        progAudio += 2u * static_cast<uint32_t>(mNumVcas);
    mVoiceAudioOutputs = static_cast<int>(voiceAudio);
    mVoiceControlOutputs = static_cast<int>(voiceControl);
    mProgAudioOutputs = static_cast<int>(progAudio);
    mProgControlOutputs = static_cast<int>(progControl);

    if (positionsOut != nullptr)
        std::memcpy(positionsOut, mPosition, sizeof(mPosition));

    // Connections into voice modules, into voice or program modules, and the per-input index.
    for (int i = 0; i < mCount; ++i)
    {
        const Connection& c = mConnections[i];
        const int destination = c.DestinationSlot();
        // These two totals are tested before the kModuleSlotCount check.
        if (destination < kFirstProgramModuleSlot)
            ++mNumConnsIntoVoice;
        if (destination < kFirstTopModuleSlot)
            ++mNumConnsIntoVoiceOrProgram;
        if (destination >= kModuleSlotCount)
            continue;
        // The list is sorted by destination slot, so a module's arriving connections are
        // contiguous from this first index. An index of at most 79 always fits below the
        // kNoConnection marker.
        if (mFirstConnection[destination] == kNoConnection)
            mFirstConnection[destination] = static_cast<uint8_t>(i);
        // A connection whose input is kMaxModuleInputs or higher is asserted against and left out
        // of the per-input counts.
        if (SYLO_ASSERT(c.DestinationInput() < kMaxModuleInputs))
            ++mInputCounts[destination][c.DestinationInput()];
    }
}

int ConnectionManager::AddConnections(const ExternalConnection* list, int count, bool install, Connection* destination)
{
    if (list == nullptr || destination == nullptr || count < 0)
        return 0;
    if (count > MAX_CONNECTIONS_PER_VOICE)
        count = MAX_CONNECTIONS_PER_VOICE;
    int decoded = 0;
    // mDecoding holds the batch size only while decoding runs.
    mDecoding = count;
    // Dropped connections leave no gap, because each success writes at the next free entry of
    // destination.
    for (int i = 0; i < count; ++i)
        if (UnpackConnection(list[i], destination[decoded]))
            ++decoded;
    mDecoding = 0;
    if (install)
    {
        // Sub-indices 1-5 are cleared before sorting because the sub-index is part of the key and
        // so changes the order.
        for (int i = 0; i < decoded; ++i)
        {
            const uint32_t sub = destination[i].SubIndex();
            if (sub >= 1 && sub <= 5)
                destination[i].SetSubIndex(0);
        }
        // Without install, the decoded array is filled but the manager's list, graph and
        // generation stay unchanged.
        SortConnections(destination, decoded);
        Attach(destination, decoded);
        Rebuild();
    }
    return decoded;
}

// Assumes the list is sorted. The result is the first index whose key is greater; keys 10, 20, 30
// and a new 25 give place 2, and a key above all gives mCount.
int ConnectionManager::SortedPlaceFor(const Connection& connection) const
{
    const uint64_t key = ConnectionSortKey(connection);
    int place = mCount;
    for (int i = 0; i < mCount; ++i)
    {
        const uint64_t k = ConnectionSortKey(mConnections[i]);
        if (k == key)
            return -1;
        if (k > key && place == mCount)
            place = i;
    }
    return place;
}

bool ConnectionManager::AddConnectionAt(int position, const Connection& connection, int)
{
    // Attach guarantees room for MAX_CONNECTIONS_PER_VOICE entries, so being below that count
    // leaves space for one more.
    if (mConnections == nullptr || mCount >= MAX_CONNECTIONS_PER_VOICE)
        return false;
    const int place = SortedPlaceFor(connection);
    if (place < 0)
        return false;
    // The list stays sorted: a position that is not the connection's place is reported and the
    // connection goes to its place.
    if (position != kAddAtSortedPlace)
        SYLO_ASSERT(position == place);
    // The shift runs from the end backward so that each entry is copied before it is overwritten.
    for (int i = mCount; i > place; --i)
        mConnections[i] = mConnections[i - 1];
    mConnections[place] = connection;
    ++mCount;
    Rebuild();
    return true;
}

int ConnectionManager::AddConnectionFields(int sourceSlot, int sourcePort, int destinationSlot, int destinationInput,
                                           int16_t amountA, int16_t amountB, uint32_t polarity, uint32_t subIndex)
{
    const Connection c = Connection::Make(sourceSlot, sourcePort, destinationSlot, destinationInput, amountA, polarity,
                                          subIndex, amountB);
    // The place is taken before insertion, and it equals the new connection's index afterward.
    // Field and flag are left at their Make defaults.
    const int place = SortedPlaceFor(c);
    if (place < 0 || !AddConnectionAt(kAddAtSortedPlace, c, 0))
        return -1;
    return place;
}

void ConnectionManager::RemoveAt(int index, int)
{
    if (!SYLO_ASSERT(index >= 0 && index < mCount))
        return;
    // Later entries move down by one, and the freed last entry is zeroed before the graph is
    // rebuilt.
    for (int i = index; i + 1 < mCount; ++i)
        mConnections[i] = mConnections[i + 1];
    --mCount;
    std::memset(&mConnections[mCount], 0, sizeof(Connection));
    Rebuild();
}

int ConnectionManager::FindConnection(int sourceSlot, int sourcePort, uint32_t subIndex, int destinationSlot,
                                      int destinationInput) const
{
    // The amount and polarity of the probe do not matter because ConnectionSortKey ignores them.
    const Connection probe = Connection::Make(sourceSlot, sourcePort, destinationSlot, destinationInput, 0,
                                              kPolarity_Unipolar, subIndex);
    const uint64_t key = ConnectionSortKey(probe);
    for (int i = 0; i < mCount; ++i)
        if (ConnectionSortKey(mConnections[i]) == key)
            return i;
    return -1;
}

int ConnectionManager::RemoveConnection(int sourceSlot, int sourcePort, uint32_t subIndex, int destinationSlot,
                                        int destinationInput)
{
    const int index = FindConnection(sourceSlot, sourcePort, subIndex, destinationSlot, destinationInput);
    if (index >= 0)
        RemoveAt(index, 0);
    return index;
}

// The amount setters and SetPolarity call neither Rebuild nor Touch, because the graph reads only
// slots, ports and inputs.
void ConnectionManager::SetAmountA(int index, int16_t value)
{
    if (SYLO_ASSERT(index >= 0 && index < mCount))
        mConnections[index].mAmountA = value;
}

void ConnectionManager::SetPolarity(int index, uint32_t value)
{
    // Only 2 bits are kept. Value 3 is stored, but SumModulation treats it as bipolar.
    if (SYLO_ASSERT(index >= 0 && index < mCount))
        mConnections[index].SetPolarity(value & 3u);
}

void ConnectionManager::SetAmountB(int index, int16_t value)
{
    if (SYLO_ASSERT(index >= 0 && index < mCount))
        mConnections[index].mAmountB = value;
}

int ConnectionManager::ModifyConnection(int sourceSlot, int sourcePort, uint32_t subIndex, int destinationSlot,
                                        int destinationInput, int16_t amountA, int16_t amountB, uint32_t polarity)
{
    const int index = FindConnection(sourceSlot, sourcePort, subIndex, destinationSlot, destinationInput);
    if (index < 0)
        return -1;
    // These updates also skip Rebuild and Touch, since none of the changed fields enter the key or
    // the graph.
    mConnections[index].SetPolarity(polarity & 3u);
    mConnections[index].mAmountA = amountA;
    mConnections[index].mAmountB = amountB;
    return index;
}
} // namespace Sylo
