/*
 * Defines the RTAS group and its single effect type. CreateEffectTypes locates the VST 2.4 library
 * and reads its unique ID from a throwaway linker. It then registers one type that uses that ID as
 * both type and product ID and carries the CAWrapperProcess factory. The type later makes each
 * process from the stored file path.
 */
#include "src/rtaswrapper/CAWrapperGroup.h"

#include "SharedSources/SyloAssert.h"
#include "src/rtaswrapper/CAWrapperProcess.h"
#include "src/rtaswrapper/CVST2HostLinker.h"

namespace Sylo
{
CEffectTypeRTASWrapped::CEffectTypeRTASWrapped(OSType typeId, OSType productId, const XMelvoraPath& file)
    : CEffectTypeRTAS(typeId, productId), mFile(file)
{
}

CEffectProcess* CEffectTypeRTASWrapped::CreateProcess()
{
    // Without a factory no process is made. SetProcessFactory must run first, which
    // CreateEffectTypes does.
    if (mFactory == nullptr)
        return nullptr;
    CEffectProcess* process = mFactory(&mFile);
    // Each new process is tied to this type.
    if (process != nullptr)
        process->SetProcessType(this);
    return process;
}

CAWrapperGroup::CAWrapperGroup()
{
    SetGroupName(kName, 1);
    DefineManufacturerNamesAndID(kManufacturerNames, kManufacturerID);
    mIntegerSet.push_back(14);
}

void CAWrapperGroup::CreateEffectTypes()
{
    std::unique_ptr<XMelvoraPath> file = FindVst2Library();
    OSType uniqueId = 0;
    {
        // A temporary instance only to read the identity; it is closed without being opened.
        CVST2HostLinker linker(file.get(), nullptr);
        // The ID is read while the temporary linker lives; the linker is closed at the end of the
        // block.
        uniqueId = static_cast<OSType>(linker.mUniqueID);
    }
    auto type = std::make_unique<CEffectTypeRTASWrapped>(uniqueId, uniqueId, *file);
    type->DefineTypeNames(kName);
    const int32_t attributes[] = {8, 48, 7, 41, 29};
    // mSetting is recorded before each attribute is added, and it becomes 2 only before the fifth
    // attribute. The list therefore holds the initial setting four times, then 2.
    for (int i = 0; i < 5; ++i)
    {
        if (i == 4)
            type->mSetting = 2;
        type->mSettingsBeforeAttribute.push_back(type->mSetting);
        type->AddHostAttribute(attributes[i]);
    }
    type->mSettingA = 1;
    type->mSettingB = 1;
    type->mSettingC = 0;
    type->mInputStemChannels = CEffectTypeRTAS::ChannelsOfStemFormat(1);
    type->mOutputStemChannels = CEffectTypeRTAS::ChannelsOfStemFormat(1);
    type->SetPageTableName("MonoPageTables");
    type->SetProcessFactory(&CAWrapperProcess::Create);
    // The group record is attached only when the kind value is 3.
    if (type->GetKindValue() == 3)
        type->mGroupRecord = &mRecord;
    // Ownership of the type passes to the group.
    AddProcessTypeEx(type.release());
}

CEffectGroup* CreateWrapperGroup()
{
    return new CAWrapperGroup();
}
} // namespace Sylo
