/*
 * Turns each kind of parameter change into a kernel message and queues it to the audio thread.
 * SetParameter dispatches on the change kind. A module-parameter change goes through its kind's
 * mapper, which first reports the record fields an id touches and then converts and stores the
 * value; SetModuleParam then packs those field indices and stored words into one message. Every
 * message leaves through SendWords or SendModuleRecord, which take a message from the chosen
 * queue's pool, fill it and push it, raising when the pool is empty or the push fails.
 * CreateMappers must run first, because only it fills the map that GetMapper searches.
 */
#include "AudioFramework/LumoV2/src/Software/LumoParamMappers/LumoParamMappersMgr.h"

#include "AudioFramework/LumoV2/src/Common/ProgramStuff/ModuleSlots.h"
#include "AudioFramework/LumoV2/src/Software/AudioThreadIOCommunicator.h"
#include "AudioFramework/LumoV2/src/Software/LumoParamMappers/ConnectionDescriptors.h"
#include "SharedSources/SyloAssert.h"
#include "SharedSources/SyloReportTexts.h"

#include <cstring>
#include <stdexcept>

namespace Sylo
{
namespace
{
constexpr uint32_t kSetModuleParamsWord = 0xD4;      // command 84
constexpr uint32_t kProgramOptionWord = 0x000C01D3;  // command 83, byte 1 = 1
constexpr uint32_t kConnectionChangeWord = 0x001000D3; // command 83, byte 1 = 0
constexpr uint32_t kAddConnectionWord = 0xFF00008F;  // command 15 at the sorted place (255)
constexpr uint32_t kLoadModuleStateCode = 25;
// A field index of this value ends the field list early in SetModuleParam.
constexpr uint32_t kFieldListEnd = 0xFF;
// The add message is one command word, then the 16-byte packed descriptor in words 1-4, then zeros
// up to 48 bytes.
constexpr uint32_t kAddConnectionBytes = 48;

// The connection's modules and ports as connection commands name them.
uint32_t ConnectionEndsWord(uint32_t sourceSlot, uint32_t sourcePort, uint32_t destinationSlot, uint32_t destinationInput)
{
    // Byte 0 is the source slot, byte 1 the source output, byte 2 the destination slot and byte 3
    // the destination input. Source slot 3, output 1, destination 5, input 2 gives 0x02050103.
    return ((destinationInput & 0xFFu) << 24) | ((destinationSlot & 0xFFu) << 16) | ((sourcePort & 0xFFu) << 8)
         | (sourceSlot & 0xFFu);
}
} // namespace

LumoParamMappersMgr::LumoParamMappersMgr(std::unique_ptr<ILumoParamMappersFactory> factory, KernelGlobals* globals,
                                         AudioThreadIOCommunicator* communicator)
    : mFactory(std::move(factory)), mGlobals(globals), mCommunicator(communicator)
{
}

LumoParamMappersMgr::~LumoParamMappersMgr() = default;

void LumoParamMappersMgr::CreateMappers()
{
    // With no factory nothing is created and the flag stays false. After a successful call, later
    // calls return at once, so the map is filled only once.
    if (mMappersCreated || mFactory == nullptr)
        return;
    mFactory->CreateMappers(mMappers);
    mMappersCreated = true;
}

ILumoParamMapper& LumoParamMappersMgr::GetMapper(uint32_t moduleKind) const
{
    const auto it = mMappers.find(moduleKind);
    // A kind that is in the map with a null mapper raises the same error as a kind that is absent.
    if (it == mMappers.end() || it->second == nullptr)
        throw std::out_of_range(ReportTexts::kNoMapperForKind);
    return *it->second;
}

void LumoParamMappersMgr::SendWords(const uint32_t* words, uint32_t byteCount, bool toInternalQueue, const char* poolEmptyText)
{
    if (!SYLO_ASSERT(mCommunicator != nullptr))
        throw std::runtime_error(poolEmptyText);
    AudioThreadIOCommunicator::Queue& queue =
        toInternalQueue ? mCommunicator->InternalParamsToAudioFifo() : mCommunicator->VstParamsToAudioFifo();
    AudioThreadIOMessage* message = AudioThreadIOCommunicator::AllocateMessage(queue, byteCount);
    if (message == nullptr)
        throw std::runtime_error(poolEmptyText);
    std::memcpy(message->mPayload, words, byteCount);
    message->mSize = static_cast<int32_t>(byteCount);
    // A full queue gives the message back to its pool.
    if (!mCommunicator->PushToAudioThread(message, toInternalQueue))
        throw std::runtime_error(ReportTexts::kSetParameterFailed);
}

void LumoParamMappersMgr::SetModuleParam(const LumoParam& param, bool toInternalQueue)
{
    const uint32_t address = param.TargetWord();
    ILumoParamMapper& mapper = GetMapper(ModuleAddressKind(address));

    uint8_t fields[kMaxAffectedFields];
    uint32_t values[kMaxAffectedFields];
    // The field pass runs Map with no parameter and no record. The store pass then resolves the
    // record, converts the value and writes the words into the active program copy before any
    // message exists, so a send that fails below leaves the record already changed.
    const int nb_indexed_params = mapper.GetAffectedFields(param.mModuleParamId, fields);
    SYLO_ASSERT(nb_indexed_params);
    const int nb_mapped_params = mapper.ConvertAndStore(param, values);
    SYLO_ASSERT(nb_mapped_params);
    if (nb_indexed_params != nb_mapped_params)
        SYLO_ASSERT(0);

    // The fields the kernel writes are those that were stored; a mismatch sends none.
    int count = nb_indexed_params == nb_mapped_params ? nb_indexed_params : 0;
    if (count > kMaxAffectedFields)
        count = kMaxAffectedFields;

    uint32_t fieldWord = 0;
    for (int i = 0; i < count; ++i)
    {
        // A field index of 255 cuts the list at that point, which shrinks count and with it the
        // message length.
        if (fields[i] == kFieldListEnd)
        {
            count = i;
            break;
        }
        // Each field index takes one byte, the first field in the lowest byte: fields 5 and 6 give
        // 0x0605.
        fieldWord |= static_cast<uint32_t>(fields[i]) << (8 * i);
    }

    const int moduleSlot = ModuleSlotFor(static_cast<ModuleLevel>(ModuleAddressLevel(address)),
                                         static_cast<ModuleKind>(ModuleAddressKind(address) & 0xFFu),
                                         static_cast<int>(ModuleAddressInstance(address)));
    uint32_t words[3 + kMaxAffectedFields];
    // The header holds the command in byte 0, the program slot number in byte 1, the module slot
    // in byte 2 and the field count in byte 3.
    words[0] = kSetModuleParamsWord | (ModuleAddressProgramSlot(address) << 8)
             | ((static_cast<uint32_t>(moduleSlot) & 0xFFu) << 16) | (static_cast<uint32_t>(count) << 24);
    words[1] = fieldWord;
    for (int i = 0; i < count; ++i)
        words[2 + i] = values[i];
    // One zero word follows the values, so the message is 12 + 4 × count bytes: two fields give 20
    // bytes.
    words[2 + count] = 0; // voice cost
    SendWords(words, static_cast<uint32_t>(12 + 4 * count), toInternalQueue, ReportTexts::kCouldNotReserveMessage);
}

void LumoParamMappersMgr::SetParameter(const LumoParam& param, bool toInternalQueue)
{
    switch (param.mKind)
    {
    case LumoParamKind::kModuleParam:
        SetModuleParam(param, toInternalQueue);
        return;

    case LumoParamKind::kProgramOption:
    {
        const uint32_t words[3] = {kProgramOptionWord, param.TargetWord(), param.mValue.ui32};
        SendWords(words, sizeof(words), toInternalQueue, ReportTexts::kCouldNotAllocateMessage);
        return;
    }

    case LumoParamKind::kConnectionParam:
    {
        // A selector nibble of 1 (amount) becomes operation 1 and a nibble of 0 (second value)
        // becomes operation 2. Any other nibble raises.
        const uint32_t what = param.mSelector & 0xFu;
        uint32_t operation;
        if (what == kConnectionSelectorAmount)
            operation = 1;
        else if (what == kConnectionSelectorSecondValue)
            operation = 2;
        else
            throw std::out_of_range(ReportTexts::kUnknownConnectionSelector);
        const uint32_t programSlotNumber = (param.mSelector >> 4) & 0xFFu;
        // The key's fields are regrouped into the ends word: source slot from bits 0-7, source
        // output from bits 20-23, destination slot from bits 8-15 and destination input from bits
        // 16-19. The tag in bits 24-27 goes into the low byte of the last word.
        const uint32_t key = param.TargetWord();
        // The value is scaled by 16256 and truncated toward zero, then narrowed to 16 bits: 0.5
        // gives 8128 and -1.0 gives -16256.
        const int32_t amount = static_cast<int16_t>(static_cast<int32_t>(param.mValue.f32 * static_cast<float>(kConnectionAmountUnit)));
        // With amount 8128 (0x1FC0) and tag 2, the fourth word is 0x001FC002. A negative amount
        // fills the bits above bit 23 with its sign.
        const uint32_t words[4] = {
            kConnectionChangeWord,
            (operation << 8) | programSlotNumber,
            ConnectionEndsWord(key & 0xFFu, (key >> 20) & 0xFu, (key >> 8) & 0xFFu, (key >> 16) & 0xFu),
            (static_cast<uint32_t>(amount) << 8) | ((key >> 24) & 0xFu),
        };
        SendWords(words, sizeof(words), toInternalQueue, ReportTexts::kCouldNotAllocateMessage);
        return;
    }

    case LumoParamKind::kConnectionEdit:
    {
        const ConnectionDescriptor* d = param.mTarget.mConnection;
        if (!SYLO_ASSERT(d != nullptr))
            throw std::runtime_error(ReportTexts::kSetParameterFailed);
        const uint32_t programSlotNumber = param.mProgramSlotNumber;
        if (param.mAction == kConnectionEditAdd)
        {
            // The array is zero-filled so that the 28 bytes after the packed descriptor go out as
            // zeros.
            uint32_t words[kAddConnectionBytes / 4] = {};
            words[0] = kAddConnectionWord | (programSlotNumber << 8);
            PackConnectionDescriptor(*d, reinterpret_cast<uint8_t*>(&words[1]));
            SendWords(words, kAddConnectionBytes, toInternalQueue, ReportTexts::kCouldNotAllocateMessage);
        }
        else if (param.mAction == kConnectionEditRemove)
        {
            // Removal uses the connection-change command with operation 0 in byte 1 of the second
            // word. The fourth word carries the tag alone, with no amount.
            const uint32_t words[4] = {
                kConnectionChangeWord,
                programSlotNumber,
                ConnectionEndsWord(d->SourceSlot(), d->SourcePort(), d->mDestinationSlot, d->mDestinationInput),
                d->Tag(),
            };
            SendWords(words, sizeof(words), toInternalQueue, ReportTexts::kCouldNotAllocateMessage);
        }
        else
        {
            throw std::out_of_range(ReportTexts::kUnknownConnectionAction);
        }
        return;
    }

    case LumoParamKind::kRawCommand:
    {
        const uint32_t words[1] = {param.mValue.ui32};
        SendWords(words, sizeof(words), toInternalQueue, ReportTexts::kCouldNotAllocateMessage);
        return;
    }
    }
    // A change kind outside 0..4.
    throw std::runtime_error(ReportTexts::kSetParameterFailed);
}

void LumoParamMappersMgr::SendModuleRecord(uint32_t programSlotNumber, uint32_t moduleSlot, const void* record,
                                           uint32_t byteCount, bool toInternalQueue)
{
    // The three header words and the record must fit in one message, and the record must be whole
    // words. All four conditions share one assertion and raise the pool-empty text.
    if (!SYLO_ASSERT(byteCount + 12 <= kAudioThreadIOMessage_maxsize && byteCount % 4 == 0 && record != nullptr && mCommunicator != nullptr))
        throw std::runtime_error(ReportTexts::kCouldNotAllocateMessage);
    AudioThreadIOCommunicator::Queue& queue =
        toInternalQueue ? mCommunicator->InternalParamsToAudioFifo() : mCommunicator->VstParamsToAudioFifo();
    AudioThreadIOMessage* message = AudioThreadIOCommunicator::AllocateMessage(queue, 12 + byteCount);
    if (message == nullptr)
        throw std::runtime_error(ReportTexts::kCouldNotAllocateMessage);
    uint32_t* words = message->Words();
    // Command 25 sits in the low bits and the program slot number starts at bit 16, not in byte 1
    // as in the other commands.
    words[0] = kLoadModuleStateCode | (programSlotNumber << 16);
    words[1] = moduleSlot;
    // A 64-byte record makes a 76-byte message: three header words, then sixteen record words.
    words[2] = byteCount;
    // Word by word: the other producer may store single words of the same record meanwhile.
    for (uint32_t i = 0; i < byteCount / 4; ++i)
        words[3 + i] = LoadRecordWord(record, static_cast<int>(i));
    message->mSize = static_cast<int32_t>(12 + byteCount);
    if (!mCommunicator->PushToAudioThread(message, toInternalQueue))
        throw std::runtime_error(ReportTexts::kSetParameterFailed);
}
} // namespace Sylo
