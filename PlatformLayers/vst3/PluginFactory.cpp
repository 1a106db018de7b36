/*
 * Serves as the VST3 class factory the host queries: each registered class keeps its extended
 * description plus a UTF-16 copy built at registration, and the IPluginFactory, IPluginFactory2
 * and IPluginFactory3 queries answer by index from those stored copies. createInstance finds a
 * class by its cid and hands the host an interface of a new object made by that class's create
 * function. The factory counts its own references, starting at one, and deletes itself when the
 * count reaches zero. It holds one reference on the host context it is given until that context is
 * replaced or the factory is destroyed.
 */
#include "PlatformLayers/vst3/PluginFactory.h"

#include "pluginterfaces/base/ustring.h"

#include <atomic>
#include <cstring>

using namespace Steinberg;

namespace Sylo
{
namespace
{
// The buffer's capacity in UTF-16 units is passed on, so the conversion stays within the
// destination field.
void ToWide(char16* out, size_t outUnits, const char8* in)
{
    UString(out, static_cast<int32>(outUnits)).fromAscii(in);
}
} // namespace

PluginFactory::PluginFactory(const PFactoryInfo& info) : mFactoryInfo(info) {}

PluginFactory::~PluginFactory()
{
    if (mHostContext != nullptr)
        mHostContext->release();
}

// There is no check for a duplicate cid: a second entry with the same cid is listed and counted,
// but createInstance always builds from the first match. The UTF-16 description is built once
// here, so getClassInfoUnicode only copies it.
void PluginFactory::RegisterClass(const PClassInfo2& info, CreateInstanceFunction create, void* context)
{
    ClassEntry entry{};
    entry.mInfo2 = info;
    entry.mInfoW = PClassInfoW();
    std::memcpy(entry.mInfoW.cid, info.cid, sizeof(TUID));
    entry.mInfoW.cardinality = info.cardinality;
    std::memcpy(entry.mInfoW.category, info.category, sizeof(entry.mInfoW.category));
    // Name, vendor, version and sdkVersion are the only text fields converted; cid, category and
    // subCategories stay 8-bit in PClassInfoW as well.
    ToWide(entry.mInfoW.name, PClassInfo::kNameSize, info.name);
    entry.mInfoW.classFlags = info.classFlags;
    std::memcpy(entry.mInfoW.subCategories, info.subCategories, sizeof(entry.mInfoW.subCategories));
    ToWide(entry.mInfoW.vendor, PClassInfo2::kVendorSize, info.vendor);
    ToWide(entry.mInfoW.version, PClassInfo2::kVersionSize, info.version);
    ToWide(entry.mInfoW.sdkVersion, PClassInfo2::kVersionSize, info.sdkVersion);
    entry.mCreate = create;
    entry.mContext = context;
    mClasses.push_back(entry);
}

bool PluginFactory::IsClassRegistered(const FUID& cid) const
{
    for (const auto& c : mClasses)
        if (FUID::fromTUID(c.mInfo2.cid) == cid)
            return true;
    return false;
}

tresult PLUGIN_API PluginFactory::queryInterface(const TUID iid, void** obj)
{
    // All four identifiers yield the same IPluginFactory3 pointer, because each older interface is
    // a base of it; an unknown identifier clears obj.
    if (FUnknownPrivate::iidEqual(iid, IPluginFactory3::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid)
        || FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
    {
        addRef();
        *obj = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API PluginFactory::addRef()
{
    return static_cast<uint32>(FUnknownPrivate::atomicAdd(mRefCount, 1));
}

uint32 PLUGIN_API PluginFactory::release()
{
    // atomicAdd yields the count after the change, so zero means this was the last reference; the
    // count starts at 1 from construction.
    const int32 count = FUnknownPrivate::atomicAdd(mRefCount, -1);
    if (count == 0)
    {
        delete this;
        return 0;
    }
    return static_cast<uint32>(count);
}

tresult PLUGIN_API PluginFactory::getFactoryInfo(PFactoryInfo* info)
{
    if (info == nullptr)
        return kInvalidArgument;
    *info = mFactoryInfo;
    return kResultOk;
}

int32 PLUGIN_API PluginFactory::countClasses()
{
    return static_cast<int32>(mClasses.size());
}

tresult PLUGIN_API PluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
    // A null info, or an index outside 0..count-1, gives kInvalidArgument and leaves info
    // untouched.
    if (info == nullptr || index < 0 || index >= countClasses())
        return kInvalidArgument;
    const auto& c = mClasses[static_cast<size_t>(index)].mInfo2;
    *info = PClassInfo();
    std::memcpy(info->cid, c.cid, sizeof(TUID));
    info->cardinality = c.cardinality;
    std::memcpy(info->category, c.category, sizeof(info->category));
    std::memcpy(info->name, c.name, sizeof(info->name));
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
    if (info == nullptr || index < 0 || index >= countClasses())
        return kInvalidArgument;
    *info = mClasses[static_cast<size_t>(index)].mInfo2;
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
    if (info == nullptr || index < 0 || index >= countClasses())
        return kInvalidArgument;
    *info = mClasses[static_cast<size_t>(index)].mInfoW;
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::createInstance(FIDString cid, FIDString iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    if (cid == nullptr || iid == nullptr)
        return kInvalidArgument;
    for (const auto& c : mClasses)
    {
        // The full 16-byte id is compared; the first matching entry wins, and an unmatched cid
        // ends with kNoInterface.
        if (std::memcmp(c.mInfo2.cid, cid, sizeof(TUID)) != 0)
            continue;
        FUnknown* instance = c.mCreate(c.mContext);
        if (instance == nullptr)
            return kOutOfMemory;
        const tresult result = instance->queryInterface(iid, obj);
        // queryInterface added the reference handed to the caller; the one obtained from the
        // create function is given up here. When the interface is not supported, obj is cleared
        // and the factory keeps nothing.
        instance->release();
        if (result != kResultOk)
            *obj = nullptr;
        return result;
    }
    return kNoInterface;
}

tresult PLUGIN_API PluginFactory::setHostContext(FUnknown* context)
{
    // The previous context is released before the new one is retained. Passing nullptr only drops
    // the held context, which the destructor would otherwise release.
    if (mHostContext != nullptr)
        mHostContext->release();
    mHostContext = context;
    if (mHostContext != nullptr)
        mHostContext->addRef();
    return kResultOk;
}
} // namespace Sylo
