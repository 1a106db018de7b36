#pragma once
// A VST3 class factory: the factory description and a list of classes, each with its extended
// and UTF-16 descriptions and a create function. Our stand-in for the SDK's factory helper.
#include "pluginterfaces/base/ipluginbase.h"

#include <vector>

namespace Sylo
{
using CreateInstanceFunction = Steinberg::FUnknown* (*)(void* context);

class PluginFactory : public Steinberg::IPluginFactory3
{
public:
    explicit PluginFactory(const Steinberg::PFactoryInfo& info);
    virtual ~PluginFactory();

    // Adds a class; the extended description is converted for the UTF-16 query.
    void RegisterClass(const Steinberg::PClassInfo2& info, CreateInstanceFunction create,
                       void* context = nullptr);
    bool IsClassRegistered(const Steinberg::FUID& cid) const;

    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE;

    // IPluginFactory
    Steinberg::tresult PLUGIN_API getFactoryInfo(Steinberg::PFactoryInfo* info) SMTG_OVERRIDE;
    Steinberg::int32 PLUGIN_API countClasses() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getClassInfo(Steinberg::int32 index, Steinberg::PClassInfo* info) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::FIDString cid, Steinberg::FIDString iid,
                                                 void** obj) SMTG_OVERRIDE;
    // IPluginFactory2
    Steinberg::tresult PLUGIN_API getClassInfo2(Steinberg::int32 index, Steinberg::PClassInfo2* info) SMTG_OVERRIDE;
    // IPluginFactory3
    Steinberg::tresult PLUGIN_API getClassInfoUnicode(Steinberg::int32 index,
                                                      Steinberg::PClassInfoW* info) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setHostContext(Steinberg::FUnknown* context) SMTG_OVERRIDE;

    Steinberg::uint32 GetRefCount() const { return mRefCount; }

private:
    struct ClassEntry
    {
        Steinberg::PClassInfo2 mInfo2;
        Steinberg::PClassInfoW mInfoW;
        CreateInstanceFunction mCreate;
        void* mContext;
    };

    Steinberg::PFactoryInfo mFactoryInfo;
    std::vector<ClassEntry> mClasses;
    Steinberg::FUnknown* mHostContext = nullptr;
    Steinberg::int32 mRefCount = 1;
};
} // namespace Sylo
