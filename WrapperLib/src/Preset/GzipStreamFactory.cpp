/*
 * Counts the users of the shared compression factory under a mutex. The first AddUser that brings
 * a maker creates the factory. The RemoveUser that brings the count to zero deletes the factory
 * and clears the pointer.
 */
#include "WrapperLib/src/Preset/GzipStreamFactory.h"

#include "SharedSources/SyloAssert.h"

#include <mutex>

namespace Sylo
{
namespace
{
std::mutex& UsersMutex()
{
    static std::mutex sMutex;
    return sMutex;
}
int sUsers = 0;
} // namespace

void GzipStreamFactory::AddUser(GzipStreamFactory* (*make)())
{
    std::lock_guard<std::mutex> lock(UsersMutex());
    ++sUsers;
    if (make != nullptr && sInstance.load() == nullptr)
        sInstance.store(make());
}

void GzipStreamFactory::RemoveUser()
{
    std::lock_guard<std::mutex> lock(UsersMutex());
    if (!SYLO_ASSERT(sUsers > 0))
        return;
    if (--sUsers == 0)
        delete sInstance.exchange(nullptr);
}
} // namespace Sylo
