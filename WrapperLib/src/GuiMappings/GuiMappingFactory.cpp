/*
 * Keeps the one process-wide mapping factory and makes mappings by kind. Every read or change of
 * the installed pointer holds the same mutex, so installing, fetching and deleting are serialised.
 * Install lets a derived factory claim the slot first. GetOrCreateInstance falls back to the
 * generic factory.
 */
#include "WrapperLib/src/GuiMappings/GuiMappingFactory.h"

#include "SharedSources/SyloAssert.h"

#include <mutex>

namespace Sylo
{
GuiMappingFactory* GuiMappingFactory::sInstance = nullptr;

namespace
{
std::mutex& InstanceMutex()
{
    // A function-local mutex is built on first use, so it exists whenever any of these functions
    // first runs.
    static std::mutex sMutex;
    return sMutex;
}

GuiMappingFactory* MakeGenericFactory() { return new GuiMappingFactory(); }
} // namespace

std::unique_ptr<GuiMapping> GuiMappingFactory::Create(int32_t kind, const ValueName* names, int32_t count,
                                                      int32_t precision) const
{
    switch (kind)
    {
    case GuiMappingKinds::kNone: return nullptr;
    case GuiMappingKinds::kFloatString: return std::make_unique<FloatStringGuiMapping>(precision);
    case GuiMappingKinds::kTextArray: return std::make_unique<TextArrayGuiMapping>(names, count);
    // Kinds from 4096 on are for a product factory's override. Reaching the generic switch with
    // one reports.
    default: SYLO_ASSERT(0); return nullptr;
    }
}

GuiMappingFactory* GuiMappingFactory::GetInstance()
{
    std::lock_guard<std::mutex> lock(InstanceMutex());
    return sInstance;
}

GuiMappingFactory* GuiMappingFactory::GetOrCreateInstance()
{
    // Any installed factory serves: the product's knows every generic kind too.
    std::lock_guard<std::mutex> lock(InstanceMutex());
    if (sInstance == nullptr)
        sInstance = MakeGenericFactory();
    return sInstance;
}

void GuiMappingFactory::DeleteInstance()
{
    std::lock_guard<std::mutex> lock(InstanceMutex());
    delete sInstance;
    sInstance = nullptr;
}

GuiMappingFactory* GuiMappingFactory::Install(GuiMappingFactory* (*make)(), const std::type_info& type)
{
    std::lock_guard<std::mutex> lock(InstanceMutex());
    // make is called only when the slot is empty. A factory of another class keeps the slot, is
    // reported and is returned to the caller.
    if (sInstance == nullptr)
        sInstance = make();
    else if (typeid(*sInstance) != type)
        SYLO_ASSERT(GuiMappingFactory::sInstance == 0);
    return sInstance;
}
} // namespace Sylo
