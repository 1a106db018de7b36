#include "src/rtaswrapper/CVST2HostLinker.h"

#include "PlatformLayers/rtas/DAEError.h"
#include "SharedSources/SyloAssert.h"
#include "src/rtaswrapper/VSTaudioMaster.h"

#include <cstring>

namespace Sylo
{
CVST2HostLinker::CVST2HostLinker(const XMelvoraPath* file, ILinkerProcess* owner)
    : mEffectName(new char[kEffectNameSize]()), mXMelvoraHelper(std::make_unique<XMelvoraHelper>(this))
{
    if (!LoadVst2Library(file, mXMelvoraHelper.get()))
    {
        ReleaseLibrary();
        throw CDAEError(kErrorNoVst2Library);
    }
    // Calls that the plug-in makes from inside its entry point find no linker yet: they are
    // answered as for any unknown instance.
    mAEffect = mXMelvoraHelper->mLibLoader->mMain(&VstAudioMasterCallback);
    if (mAEffect == nullptr)
    {
        ReleaseLibrary();
        throw CDAEError(kErrorNoVst2Effect);
    }
    mOwner = owner;
    ReadEffectInfo();
    SYLO_ASSERT(LinkerList::Add(this, mAEffect));
}

CVST2HostLinker::~CVST2HostLinker()
{
    if (!LinkerList::Remove(this))
        SYLO_ASSERT(false && "linker not found in list -- cannot remove it");
    // The editor goes first (the plug-in closes it while its window still exists, then the window
    // goes): nothing of the editor may outlive the plug-in's code.
    if (mEditorOpen && mAEffect != nullptr)
    {
        try
        {
            mAEffect->dispatcher(mAEffect, Vst2::effEditClose, 0, 0, nullptr, 0.0f);
        }
        catch (...)
        {
        }
    }
    if (mXMelvoraHelper != nullptr)
        mXMelvoraHelper->DestroyEditorWindow();
    mEditorOpen = false;
    if (mAEffect != nullptr)
    {
        try
        {
            mAEffect->dispatcher(mAEffect, Vst2::effClose, 0, 0, nullptr, 0.0f);
        }
        catch (...)
        {
            // The instance is gone either way.
        }
        mAEffect = nullptr;
    }
    ReleaseLibrary();
}

void CVST2HostLinker::ReleaseLibrary()
{
    if (mXMelvoraHelper != nullptr && mXMelvoraHelper->mLibLoader != nullptr)
        mXMelvoraHelper->FreeLibrary();
    mXMelvoraHelper.reset();
    mEffectName.reset();
}

void CVST2HostLinker::ReadEffectInfo()
{
    if (!SYLO_ASSERT(mAEffect != NULL))
        return;
    mUniqueID = mAEffect->uniqueID;
    mNumInputs = static_cast<int16_t>(mAEffect->numInputs);
    mNumOutputs = static_cast<int16_t>(mAEffect->numOutputs);
    mNumParams = mAEffect->numParams;
    mTag = kTag;
    std::memset(mEffectName.get(), 0, kEffectNameSize);
    if (mAEffect->dispatcher(mAEffect, Vst2::effGetEffectName, 0, 0, mEffectName.get(), 0.0f) == 0)
        std::strcpy(mEffectName.get(), "Melvora Engine");
    // A plug-in that fills the whole buffer still leaves a terminated name.
    mEffectName[kEffectNameSize - 1] = 0;
}

void CVST2HostLinker::SetParameter(int32_t index, float value)
{
    if (!SYLO_ASSERT(mAEffect != 0))
        return;
    mAEffect->setParameter(mAEffect, index, value);
}

void CVST2HostLinker::OpenEditor(intptr_t port)
{
    if (!SYLO_ASSERT(port != 0) || !SYLO_ASSERT(mAEffect != 0) || !SYLO_ASSERT(mXMelvoraHelper != 0))
        return;
    if (mEditorOpen || mXMelvoraHelper->HasEditorWindow())
        return;
    Vst2::ERect* rect = nullptr;
    mAEffect->dispatcher(mAEffect, Vst2::effEditGetRect, 0, 0, &rect, 0.0f);
    if (rect == nullptr)
        return;
    void* child = mXMelvoraHelper->MakeEditorWindow(port, rect);
    if (child == nullptr)
    {
        mXMelvoraHelper->DestroyEditorWindow();
        return;
    }
    mAEffect->dispatcher(mAEffect, Vst2::effEditOpen, 0, 0, child, 0.0f);
    mEditorOpen = true;
}

void CVST2HostLinker::CloseEditor()
{
    if (!SYLO_ASSERT(mAEffect != 0) || !SYLO_ASSERT(mXMelvoraHelper != 0))
        return;
    // The plug-in closes its editor while the window it lives in still exists, then that window
    // goes: an editor whose window is destroyed under it fails when it takes itself down.
    mEditorOpen = false;
    mAEffect->dispatcher(mAEffect, Vst2::effEditClose, 0, 0, nullptr, 0.0f);
    mXMelvoraHelper->DestroyEditorWindow();
}

void CVST2HostLinker::SendHighlight(int32_t parameterIndex, int32_t value)
{
    if (!SYLO_ASSERT(mAEffect != 0))
        return;
    mAEffect->setParameter(mAEffect, kHighlightParameterBase + parameterIndex, static_cast<float>(value));
}
} // namespace Sylo
