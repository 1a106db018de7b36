#include "src/rtaswrapper/XMelvoraHelper.h"

#include "SharedSources/SyloAssert.h"

#include <dlfcn.h>

namespace Sylo
{
XMelvoraHelper::~XMelvoraHelper() = default;

void XMelvoraHelper::FreeLibrary()
{
    if (!SYLO_ASSERT(mLibLoader))
        return;
    if (mLibLoader->mModule != nullptr)
        dlclose(mLibLoader->mModule);
    mLibLoader->mModule = nullptr;
    mLibLoader->mMain = nullptr;
}
} // namespace Sylo
