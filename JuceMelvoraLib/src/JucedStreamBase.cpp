#include "JuceMelvoraLib/src/JucedStreamBase.h"

#include "SharedSources/SyloAssert.h"

namespace Sylo
{
using namespace Steinberg;

tresult JucedStreamBase::SeekOutput(juce::OutputStream* stream, int64 pos, int32 mode, int64* result)
{
    if (result == nullptr || stream == nullptr)
        return kResultFalse;
    int64 target = 0;
    switch (mode)
    {
    case kIBSeekSet: target = pos; break;
    case kIBSeekCur: target = stream->getPosition() + pos; break;
    default: SYLO_ASSERT(0); return kResultFalse;
    }
    if (!stream->setPosition(target))
        return kResultFalse;
    *result = target;
    return kResultOk;
}

tresult JucedStreamBase::TellOutput(juce::OutputStream* stream, int64* pos)
{
    if (pos == nullptr || stream == nullptr)
        return kResultFalse;
    *pos = stream->getPosition();
    return kResultOk;
}
} // namespace Sylo
