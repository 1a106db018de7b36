/*
 * Keeps one process-wide script, call log and list of live instances. Log, GetLog, ClearLog, Reset
 * and the instance functions all take one shared mutex. GetScript hands out the script without
 * locking, so tests set it before the plug-in is loaded and read the log afterwards.
 */
#include "tests/mocks/vst2/MockVst2Script.h"

#include <algorithm>
#include <mutex>

namespace Sylo::MockVst2
{
namespace
{
std::mutex sLock;
Script sScript;
std::vector<std::string> sLog;
std::vector<Instance*> sInstances;
} // namespace

Script& GetScript()
{
    return sScript;
}

void Reset()
{
    std::lock_guard<std::mutex> lock(sLock);
    // Restores every script default and empties the log; registered instances are left as they
    // are.
    sScript = Script{};
    sLog.clear();
}

void Log(const std::string& line)
{
    std::lock_guard<std::mutex> lock(sLock);
    sLog.push_back(line);
}

std::vector<std::string> GetLog()
{
    std::lock_guard<std::mutex> lock(sLock);
    return sLog;
}

void ClearLog()
{
    std::lock_guard<std::mutex> lock(sLock);
    sLog.clear();
}

void AddInstance(Instance* instance)
{
    std::lock_guard<std::mutex> lock(sLock);
    sInstances.push_back(instance);
}

void RemoveInstance(Instance* instance)
{
    std::lock_guard<std::mutex> lock(sLock);
    sInstances.erase(std::remove(sInstances.begin(), sInstances.end(), instance), sInstances.end());
}

int InstanceCount()
{
    std::lock_guard<std::mutex> lock(sLock);
    return static_cast<int>(sInstances.size());
}

Instance* FindInstance(const Vst2::AEffect* effect)
{
    std::lock_guard<std::mutex> lock(sLock);
    for (Instance* i : sInstances)
        if (i->mEffect == effect)
            return i;
    return nullptr;
}

Vst2::VstIntPtr CallHost(Vst2::AEffect* effect, Vst2::VstInt32 opcode, Vst2::VstInt32 index, Vst2::VstIntPtr value,
                         void* ptr, float opt)
{
    // FindInstance has already released the lock, so a host callback that calls Log does not
    // deadlock on the non-recursive mutex; an unknown effect or a missing host answers 0.
    Instance* instance = FindInstance(effect);
    if (instance == nullptr || instance->mHost == nullptr)
        return 0;
    return instance->mHost(effect, opcode, index, value, ptr, opt);
}
} // namespace Sylo::MockVst2
