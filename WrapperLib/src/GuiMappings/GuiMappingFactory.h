#pragma once
// Makes value-to-text mappings by kind. One factory is installed per process: the product's,
// installed by the first controller and deleted by the last one; a parameter object that finds
// none installs this generic one, which knows kinds -1, 1 and 2 only.
#include "WrapperLib/src/GuiMappings/GuiMapping.h"

#include <cstdint>
#include <memory>
#include <typeinfo>

namespace Sylo
{
class GuiMappingFactory
{
public:
    using ValueName = TextArrayGuiMapping::ValueName;

    GuiMappingFactory() = default;
    virtual ~GuiMappingFactory() = default;
    GuiMappingFactory(const GuiMappingFactory&) = delete;
    GuiMappingFactory& operator=(const GuiMappingFactory&) = delete;

    // A new mapping owned by the caller: -1 none; 1 a number with the precision; 2 the text list
    // of names (count entries). Any other kind reports and yields none.
    virtual std::unique_ptr<GuiMapping> Create(int32_t kind, const ValueName* names, int32_t count,
                                               int32_t precision) const;

    // The installed factory, or none.
    static GuiMappingFactory* GetInstance();
    // Installs a generic factory unless a factory (of any class) is installed; returns the installed one.
    static GuiMappingFactory* GetOrCreateInstance();
    // Deletes the installed factory. Mappings already made stay valid.
    static void DeleteInstance();

protected:
    // Installs what make() returns unless a factory is installed; one of another class than
    // `type` is reported and stays. Returns the installed factory.
    static GuiMappingFactory* Install(GuiMappingFactory* (*make)(), const std::type_info& type);

    static GuiMappingFactory* sInstance;
};
} // namespace Sylo
