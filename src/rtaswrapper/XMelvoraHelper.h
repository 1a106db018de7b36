#pragma once
// The linker's helper: the loaded plug-in file and, while the plug-in's editor is shown, the
// window that holds it.
#include "src/rtaswrapper/XMelvora.h"

#include <memory>

namespace Sylo
{
class CVST2HostLinker;

class XMelvoraHelper
{
public:
    explicit XMelvoraHelper(CVST2HostLinker* owner) : mOwner(owner) {}
    virtual ~XMelvoraHelper();

    // Unloads the plug-in file (asserting that one was loaded).
    void FreeLibrary();

    CVST2HostLinker* mOwner;
    std::unique_ptr<XMelvoraLoader> mLibLoader;
};
} // namespace Sylo
