#include "AudioFramework/LumoV2/src/Software/AudioThreadIOCommunicator.h"

#include <cstring>

namespace Sylo
{
AudioThreadIOCommunicator::AudioThreadIOCommunicator()
    : mInternalParamsToAudioFifo(new Queue())
    , mNotifyFifo(new Queue())
    , mAudioLibToProcessorFifo(new Queue())
    , mVstParamsToAudioFifo(new Queue())
{
}

AudioThreadIOCommunicator::~AudioThreadIOCommunicator()
{
    mInternalParamsToAudioFifo.reset();
    mNotifyFifo.reset();
    mAudioLibToProcessorFifo.reset();
    mVstParamsToAudioFifo.reset();
}

AudioThreadIOCommunicator::Message* AudioThreadIOCommunicator::AllocateMessage(Queue& queue)
{
    Message* message = queue.TakeFreeItem();
    const bool test = message != nullptr;
    SYLO_ASSERT(test);
    return message;
}

bool AudioThreadIOCommunicator::PushToAudioThread(Message* message, bool internal)
{
    if (message == nullptr)
        return false;
    Queue& queue = internal ? *mInternalParamsToAudioFifo : *mVstParamsToAudioFifo;
    if (queue.Push(message))
        return true;
    queue.GiveBackItem(message);
    return false;
}

bool AudioThreadIOCommunicator::SendFromAudioLibToProcessor(Message* message)
{
    if (message == nullptr)
        return false;
    if (mAudioLibToProcessorFifo->Push(message))
        return true;
    mAudioLibToProcessorFifo->GiveBackItem(message);
    return false;
}

bool AudioThreadIOCommunicator::TransfertAllAudioLibMessageToNotifyThread()
{
    bool ok = true;
    Message* message = nullptr;
    while (mAudioLibToProcessorFifo->Pop(message))
    {
        if (Message* copy = mNotifyFifo->TakeFreeItem())
        {
            int32_t size = message->mSize;
            if (size < 0)
                size = 0;
            if (size > static_cast<int32_t>(kAudioThreadIOMessage_maxsize))
                size = static_cast<int32_t>(kAudioThreadIOMessage_maxsize);
            copy->mSize = message->mSize;
            std::memcpy(copy->mPayload, message->mPayload, static_cast<size_t>(size));
            if (!mNotifyFifo->Push(copy))
            {
                mNotifyFifo->GiveBackItem(copy);
                ++mDroppedNotifyMessages;
            }
        }
        else
        {
            ++mDroppedNotifyMessages;
        }
        ok = mAudioLibToProcessorFifo->GiveBackItem(message) && ok;
    }
    return ok;
}
} // namespace Sylo
