#include "src/StaticLib/SyloProcessor.h"

#include "AudioFramework/LumoV2/src/Common/Kernel/KernelMessages.h"
#include "AudioFramework/LumoV2/src/Software/Vantorin_Qorm/SyloLumoPresetGenerator.h"
#include "AudioFramework/LumoV2/src/Software/Vantorin_Qorm/SyloSoftwareAudioKernel.h"
#include "SharedSources/SyloAssert.h"
#include "SharedSources/SyloIdentity.h"
#include "SharedSources/SyloReportTexts.h"
#include "src/StaticLib/Mapping/SyloProcessorParamMapping.h"
#include "src/StaticLib/PotardMappings/SyloPotardMappingFactory.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Sylo
{
namespace
{
constexpr uint32_t kVoiceModulator_TotalBoardNb = InternalParamIds::kNumBoards;
constexpr uint16_t kNoBoard = 0xFFFF;
constexpr uint32_t kNoKey = 255;
constexpr float kInv127 = 1.0f / 127.0f;

std::unique_ptr<SoftwareAudioKernel> MakeProductKernel(AudioThreadIOCommunicator* communicator)
{
    return std::make_unique<SyloSoftwareAudioKernel>(communicator);
}
} // namespace

SyloProcessor::SyloProcessor() : SyloProcessor(KernelMaker(&MakeProductKernel)) {}

SyloProcessor::SyloProcessor(const KernelMaker& kernelMaker)
{
    // What the base built is released by its destructor if a step below throws.
    setControllerClass(FUID(Identity::kControllerClassId[0], Identity::kControllerClassId[1],
                            Identity::kControllerClassId[2], Identity::kControllerClassId[3]));
    CreateKernel(kernelMaker);
    SyloPotardMappingFactory::GetOrCreateInstance();
    // The initial program: the loader lets the default-program generator write it into the
    // kernel's inactive program copy and swaps it in by pumping kernel blocks. A failed load is
    // reported by the loader; the processor goes on (its kernel then plays nothing).
    mPresetLoader = std::make_unique<PresetLoader>(std::make_unique<SyloLumoPresetGenerator>());
    if (SoftwareAudioKernel* kernel = GetKernel())
        mPresetLoader->LoadProgram(GetCommunicator(), *kernel);
    // The mappers factory and manager (bound to the kernel's globals) and the product's parameter
    // mapper.
    SetParamMapper(std::make_unique<SyloProcessorParamMapping>(GetKernel() != nullptr ? GetKernel()->Globals() : nullptr,
                                                               &GetCommunicator()));
}

SyloProcessor::~SyloProcessor()
{
    // The sender calls back into this object; it stops before any of it goes.
    StopMessageSender();
}

tresult PLUGIN_API SyloProcessor::initialize(FUnknown* context)
{
    try
    {
        // Seam: the process-wide connection descriptor table is made here when it does not exist.
        const tresult result = BaseProcessor::initialize(context);
        if (result == kResultOk)
        {
            AddAudioOutput(STR16("Stereo Out"), SpeakerArr::kStereo);
            AddEventInput(STR16("Midi In"), 0);
        }
        // The instrument's initial sound, whatever the base step returned.
        RestoreDefaultState();
        return result;
    }
    catch (...)
    {
        ReportAssertion(ReportTexts::kSyloProcessorInitializeFailed, __FILE__, __LINE__);
        return kInternalError;
    }
}

tresult SyloProcessor::DoProcessing(ProcessData& data)
{
    // Delay times travel in samples: after a sample-rate change they are sent again at the rate
    // the kernel now runs at.
    // The queue must have room first: the refresh is retried with every block until it went out.
    if (IProcessorParamMapper* mapping = GetParamMapper(); mapping != nullptr && mapping->IsAttached() && CanMapHostValue())
    {
        try
        {
            mapping->RefreshSampleRateDependentParams();
        }
        catch (...)
        {
            // Not expected with room in the queue; the next block tries again.
        }
    }
    return BaseProcessor::DoProcessing(data);
}

bool SyloProcessor::HandleAudioThreadMessage(const AudioThreadIOMessage& message)
{
    const uint32_t* words = message.Words();
    switch (KernelMessageKindOf(words[0]))
    {
    case kKernelMsg_VoiceBoard:
    {
        const uint16_t board = static_cast<uint16_t>(words[1] >> 16);
        if (board == kNoBoard)
            return true;
        if (!SYLO_ASSERT(board<kVoiceModulator_TotalBoardNb))
            return true;
        PostInternalParamToController(1.0f, InternalParamIds::kFirstBoardTriggered + board);
        return true;
    }
    case kKernelMsg_PlayedNote:
    {
        const uint32_t midiWord = words[2];
        const uint32_t status = (midiWord >> 8) & 0xFF;
        const uint32_t key = (midiWord >> 16) & 0xFF;
        const uint32_t velocity = (midiWord >> 24) & 0xFF;
        // Key 255 carries no note; other keys past 127 have no note-status parameter.
        if (key == kNoKey || key > 127)
            return true;
        const bool noteOn = (status >> 4) == 9 && velocity != 0;
        PostInternalParamToController(noteOn ? static_cast<float>(velocity) * kInv127 : 0.0f,
                                      InternalParamIds::kFirstNoteStatus + key);
        return true;
    }
    default:
        return false;
    }
}
} // namespace Sylo
