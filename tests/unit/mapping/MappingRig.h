#pragma once
// A product mapper on its manager, a kernel's globals (program store) and a communicator, with
// helpers that drain the two queues into word lists.
#include "AudioFramework/LumoV2/src/Common/Kernel/KernelGlobals.h"
#include "AudioFramework/LumoV2/src/Software/AudioThreadIOCommunicator.h"
#include "AudioFramework/LumoV2/src/Software/LumoParamMappers/LumoParamMappersMgr.h"
#include "src/StaticLib/Mapping/Sylo2LumoParamMapper.h"
#include "src/StaticLib/Mapping/SyloLumoMappersFactory.h"
#include "src/StaticLib/PotardMappings/SyloPotardMappingFactory.h"

#include <cstring>
#include <memory>
#include <vector>

namespace Sylo::TestSupport
{
using Words = std::vector<uint32_t>;

inline uint32_t Bits(float f)
{
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}
inline float FloatOf(uint32_t w)
{
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}
inline LumoParamValue PlainF(float f)
{
    LumoParamValue v;
    v.f32 = f;
    return v;
}
inline LumoParamValue PlainI(int32_t i)
{
    LumoParamValue v;
    v.i32 = i;
    return v;
}

class MappingRig
{
public:
    explicit MappingRig(bool withKernel = true)
    {
        SyloPotardMappingFactory::GetOrCreateInstance();
        KernelGlobals* globals = withKernel ? &mGlobals : nullptr;
        mManager = std::make_unique<LumoParamMappersMgr>(std::make_unique<SyloLumoMappersFactory>(&mGlobals), &mGlobals,
                                                         &mCommunicator);
        mManager->CreateMappers();
        mMapper = std::make_unique<Sylo2LumoParamMapper>(mManager.get(), globals);
    }

    // Every message of a queue, in order, as words (byte count / 4, rounded up); messages go back
    // to their pool.
    std::vector<Words> Drain(bool internal)
    {
        AudioThreadIOCommunicator::Queue& queue =
            internal ? mCommunicator.InternalParamsToAudioFifo() : mCommunicator.VstParamsToAudioFifo();
        std::vector<Words> out;
        AudioThreadIOMessage* message = nullptr;
        while (queue.Pop(message))
        {
            const int32_t bytes = message->mSize;
            Words words(static_cast<size_t>((bytes + 3) / 4), 0u);
            std::memcpy(words.data(), message->mPayload, static_cast<size_t>(bytes));
            out.push_back(std::move(words));
            queue.GiveBackItem(message);
        }
        return out;
    }
    std::vector<Words> DrainVst() { return Drain(false); }
    std::vector<Words> DrainInternal() { return Drain(true); }
    void DrainAll()
    {
        Drain(false);
        Drain(true);
    }

    // Sets a 4-byte internal value from its plain index or value (as the mapper stores it).
    int SetInternalNormalized(ParamId id, float normalized) { return mMapper->SetInternalParam(id, 4, &normalized); }

    SyloKernelGlobals mGlobals;
    AudioThreadIOCommunicator mCommunicator;
    std::unique_ptr<LumoParamMappersMgr> mManager;
    std::unique_ptr<Sylo2LumoParamMapper> mMapper;
};
} // namespace Sylo::TestSupport
