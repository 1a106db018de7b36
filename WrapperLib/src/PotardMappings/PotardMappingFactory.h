#pragma once
// Makes knob response curves by kind. One factory is installed per process: the product's, made by
// whichever of processor and controller asks first, and deleted by the last controller. Users
// create their mappings once (outside the audio thread) and keep them.
#include "WrapperLib/src/PotardMappings/PotardMapping.h"

#include <cstdint>
#include <memory>
#include <typeinfo>

namespace Sylo
{
class PotardMappingFactory
{
public:
    PotardMappingFactory() = default;
    virtual ~PotardMappingFactory() = default;
    PotardMappingFactory(const PotardMappingFactory&) = delete;
    PotardMappingFactory& operator=(const PotardMappingFactory&) = delete;

    // A new mapping of a generic kind 0..16, owned by the caller; any other kind reports and
    // yields none.
    virtual std::unique_ptr<PotardMapping> Create(uint32_t kind) const;

    // The installed factory, or none.
    static PotardMappingFactory* GetInstance();

    // Installs a generic factory unless a factory is installed, and returns the installed one.
    static PotardMappingFactory* GetOrCreateInstance();

    // Deletes the installed factory (the last controller does this). Mappings already made stay valid.
    static void DeleteInstance();

protected:
    // Installs the factory that make() returns unless one is installed; a factory installed of
    // another class than `type` is reported and stays. Returns the installed factory.
    static PotardMappingFactory* Install(PotardMappingFactory* (*make)(), const std::type_info& type);

    static PotardMappingFactory* sInstance;
};
} // namespace Sylo
