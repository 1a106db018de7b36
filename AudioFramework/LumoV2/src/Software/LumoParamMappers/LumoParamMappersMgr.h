#pragma once
// Turns engine parameter changes (LumoParam records) into kernel messages on one of the two queues
// into the kernel: host-parameter changes go on mVstParamsToAudioFifo (the audio thread is its only
// producer), internal values on mInternalParamsToAudioFifo (the thread that delivers the
// controller's messages). Module-parameter records go through the module parameter mapper of the
// module's kind, which also stores the converted value in the active program block.
#include "AudioFramework/LumoV2/src/Software/LumoParamMappers/ILumoParamMapper.h"
#include "AudioFramework/LumoV2/src/Software/LumoParamMappers/LumoParam.h"

#include <cstdint>
#include <map>
#include <memory>

namespace Sylo
{
class AudioThreadIOCommunicator;
class KernelGlobals;

using LumoParamMapperMap = std::map<uint32_t, std::unique_ptr<ILumoParamMapper>>;

class ILumoParamMappersFactory
{
public:
    virtual ~ILumoParamMappersFactory() = default;
    // Creates the module parameter mappers of the product into the map, keyed by module kind.
    virtual void CreateMappers(LumoParamMapperMap& map) = 0;
};

// Connection key of a connection-parameter record: bits 0-7 source module slot, 8-15 destination
// module slot, 16-19 destination input, 20-23 source output, 24-27 connection tag (0 fixed
// routing, k + 1 matrix slot k), 28-31 all ones.
constexpr uint32_t MakeConnectionKey(uint32_t sourceSlot, uint32_t sourcePort, uint32_t destinationSlot,
                                     uint32_t destinationInput, uint32_t tag)
{
    return (sourceSlot & 0xFFu) | ((destinationSlot & 0xFFu) << 8) | ((destinationInput & 0xFu) << 16)
         | ((sourcePort & 0xFu) << 20) | ((tag & 0xFu) << 24) | 0xF0000000u;
}

// Selector of a connection-parameter record: bits 0-3 what changes (1 amount, 0 the second value),
// bits 4-11 the program slot number.
constexpr uint32_t kConnectionSelectorAmount = 1;
constexpr uint32_t kConnectionSelectorSecondValue = 0;
constexpr uint32_t MakeConnectionSelector(uint32_t what, uint32_t programSlotNumber)
{
    return (what & 0xFu) | ((programSlotNumber & 0xFFu) << 4);
}

constexpr uint8_t kConnectionEditAdd = 0;
constexpr uint8_t kConnectionEditRemove = 1;

// Program options (change kind 1).
enum ProgramOption : uint32_t
{
    kProgramOption_Chorus = 0,
    kProgramOption_Overdrive = 1,
    kProgramOption_Delay = 2,
    kProgramOption_Sustain = 3,
};

class LumoParamMappersMgr
{
public:
    // Owns the factory. The communicator's queues carry the messages; the globals' program store
    // is what the module mappers write. Neither may be null once records are sent.
    LumoParamMappersMgr(std::unique_ptr<ILumoParamMappersFactory> factory, KernelGlobals* globals,
                        AudioThreadIOCommunicator* communicator);
    ~LumoParamMappersMgr();
    LumoParamMappersMgr(const LumoParamMappersMgr&) = delete;
    LumoParamMappersMgr& operator=(const LumoParamMappersMgr&) = delete;

    // Asks the factory for the mappers (once; later calls change nothing).
    void CreateMappers();

    // Builds and queues the message of the record's change kind on the internal (true) or the
    // host-parameter queue (false). Failures raise: std::runtime_error "Could not reserve message
    // to audio thread " (module parameter) or "Could not allocate message" (other kinds) when the
    // queue's pool is empty, "LumoParamMappersMgr::SetParameter failed" for a full queue (the
    // message goes back to its pool) or an unknown change kind; std::out_of_range for an unknown
    // module kind, module parameter id, connection selector or edit action.
    void SetParameter(const LumoParam& param, bool toInternalQueue);

    // Queues a whole module record (command 25) on a queue: the record's module slot and bytes.
    // An empty pool raises std::runtime_error "Could not allocate message".
    void SendModuleRecord(uint32_t programSlotNumber, uint32_t moduleSlot, const void* record, uint32_t byteCount,
                          bool toInternalQueue);

    // The mapper of a module kind; none: std::out_of_range "Can't find Mapper for this module kind".
    ILumoParamMapper& GetMapper(uint32_t moduleKind) const;

    KernelGlobals* GetGlobals() const { return mGlobals; }
    AudioThreadIOCommunicator* GetCommunicator() const { return mCommunicator; }

private:
    void SetModuleParam(const LumoParam& param, bool toInternalQueue);
    void SendWords(const uint32_t* words, uint32_t byteCount, bool toInternalQueue, const char* poolEmptyText);

    std::unique_ptr<ILumoParamMappersFactory> mFactory;
    LumoParamMapperMap mMappers;
    KernelGlobals* mGlobals;
    AudioThreadIOCommunicator* mCommunicator;
    bool mMappersCreated = false;
};
} // namespace Sylo
