/*
 * Keeps one process-wide factory of knob response mappings behind a mutex and builds mappings from
 * a kind number. GetOrCreateInstance goes through Install, which calls its maker only when no
 * factory is installed. A derived factory can pass its own maker to Install, and it becomes the
 * installed one if it asks before the generic one is made. DeleteInstance frees the installed
 * factory and clears the pointer, so a later Install makes a new one.
 */
#include "WrapperLib/src/PotardMappings/PotardMappingFactory.h"

#include "SharedSources/SyloAssert.h"

#include <mutex>

namespace Sylo
{
// Read and written only while InstanceMutex is held.
PotardMappingFactory* PotardMappingFactory::sInstance = nullptr;

namespace
{
// Processor and controller may be constructed on different threads; neither runs on the audio thread.
std::mutex& InstanceMutex()
{
    // A function-local static exists on first use, so the mutex is ready however early a static
    // constructor calls in.
    static std::mutex sMutex;
    return sMutex;
}

// A plain function, so it can be passed to Install as the maker pointer.
PotardMappingFactory* MakeGenericFactory() { return new PotardMappingFactory(); }
} // namespace

std::unique_ptr<PotardMapping> PotardMappingFactory::Create(uint32_t kind) const
{
    // Each call returns a new mapping. The exponential kinds share two classes and differ only in
    // the float handed to the constructor. An unknown kind fires the assertion and returns null,
    // so callers must check the result.
    switch (kind)
    {
    case PotardMappingKinds::kLinear: return std::make_unique<LinearPotardMapping>();
    case PotardMappingKinds::kX2: return std::make_unique<X2PotardMapping>();
    case PotardMappingKinds::kX3: return std::make_unique<X3PotardMapping>();
    case PotardMappingKinds::kBipolarX2: return std::make_unique<BipolarX2PotardMapping>();
    case PotardMappingKinds::kBipolarX3: return std::make_unique<BipolarX3PotardMapping>();
    case PotardMappingKinds::kInvX3: return std::make_unique<InvX3PotardMapping>();
    case PotardMappingKinds::kBipolarInvX3: return std::make_unique<BipolarInvX3PotardMapping>();
    case PotardMappingKinds::kExponential1: return std::make_unique<ExponentialPotardMapping>(1.0f);
    case PotardMappingKinds::kExponential3: return std::make_unique<ExponentialPotardMapping>(3.0f);
    case PotardMappingKinds::kExponential5: return std::make_unique<ExponentialPotardMapping>(5.0f);
    case PotardMappingKinds::kExponential6_5: return std::make_unique<ExponentialPotardMapping>(6.5f);
    case PotardMappingKinds::kExponentialMinus1: return std::make_unique<ExponentialPotardMapping>(-1.0f);
    case PotardMappingKinds::kExponentialMinus3: return std::make_unique<ExponentialPotardMapping>(-3.0f);
    case PotardMappingKinds::kExponentialMinus5: return std::make_unique<ExponentialPotardMapping>(-5.0f);
    case PotardMappingKinds::kBipolarExp1: return std::make_unique<BipolarExpPotardMapping>(1.0f);
    case PotardMappingKinds::kBipolarExp3: return std::make_unique<BipolarExpPotardMapping>(3.0f);
    case PotardMappingKinds::kBipolarExp5: return std::make_unique<BipolarExpPotardMapping>(5.0f);
    default: SYLO_ASSERT(0); return nullptr;
    }
}

PotardMappingFactory* PotardMappingFactory::GetInstance()
{
    // The lock covers only the read, so the pointer stays usable only until DeleteInstance runs.
    std::lock_guard<std::mutex> lock(InstanceMutex());
    return sInstance;
}

PotardMappingFactory* PotardMappingFactory::GetOrCreateInstance()
{
    // The type passed is the base class. If a factory of a derived class is already installed, the
    // type comparison in Install differs and the assertion reports it, but that factory is still
    // returned.
    return Install(&MakeGenericFactory, typeid(PotardMappingFactory));
}

void PotardMappingFactory::DeleteInstance()
{
    std::lock_guard<std::mutex> lock(InstanceMutex());
    // Deleting a null pointer does nothing, so a second call is harmless.
    delete sInstance;
    sInstance = nullptr;
}

PotardMappingFactory* PotardMappingFactory::Install(PotardMappingFactory* (*make)(), const std::type_info& type)
{
    std::lock_guard<std::mutex> lock(InstanceMutex());
    // make() runs under the lock, so two threads that ask first at the same moment still install
    // one factory. An installed factory of another dynamic class than type is reported by the
    // assertion and kept.
    if (sInstance == nullptr)
        sInstance = make();
    else if (typeid(*sInstance) != type)
        SYLO_ASSERT(PotardMappingFactory::sInstance == 0);
    return sInstance;
}
} // namespace Sylo
