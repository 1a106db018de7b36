// Loads the built plug-in module with dlopen and walks its factory as a VST3 host does.
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/funknown.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace
{
using GetFactoryProc = Steinberg::IPluginFactory* (*)();
using BoolProc = bool (*)();
using ModuleEntryProc = bool (*)(void*);

// Owns one dlopen handle and closes it only if loading worked. RTLD_NOW resolves every symbol at
// load time, so a missing dependency fails here. RTLD_LOCAL keeps the module's symbols out of the
// global namespace.
class LoadedModule
{
public:
    LoadedModule() { mHandle = dlopen(SYLO_PLUGIN_BINARY, RTLD_NOW | RTLD_LOCAL); }
    ~LoadedModule()
    {
        if (mHandle != nullptr)
            dlclose(mHandle);
    }
    // Casts the dlsym result to the wanted type; the result is null when the symbol is absent.
    // Tests assert that mHandle is non-null before calling this.
    template <class F>
    F Symbol(const char* name) const
    {
        return reinterpret_cast<F>(dlsym(mHandle, name));
    }
    // Public so tests can check the load and pass the handle to ModuleEntry.
    void* mHandle = nullptr;
};

// Formats a class id as 32 hex digits with FUID::toString. The 64-byte buffer leaves room for the
// terminator.
std::string Hex(const Steinberg::TUID tuid)
{
    Steinberg::char8 text[64] = {};
    Steinberg::FUID::fromTUID(tuid).toString(text);
    return text;
}

// Narrows UTF-16 by keeping each unit's low byte until the zero. This suits only ASCII text like
// the expected strings here.
std::string Wide(const Steinberg::char16* text)
{
    std::string out;
    for (; *text != 0; ++text)
        out.push_back(static_cast<char>(*text));
    return out;
}
} // namespace

TEST(PluginModule, ExportsTheEntryPointsAndNothingFromTheToolkit)
{
    LoadedModule module;
    // dlerror gives the loader's reason for the failure.
    ASSERT_NE(module.mHandle, nullptr) << dlerror();
    EXPECT_NE(module.Symbol<GetFactoryProc>("GetPluginFactory"), nullptr);
    auto initDll = module.Symbol<BoolProc>("InitDll");
    auto exitDll = module.Symbol<BoolProc>("ExitDll");
    auto moduleEntry = module.Symbol<ModuleEntryProc>("ModuleEntry");
    auto moduleExit = module.Symbol<BoolProc>("ModuleExit");
    ASSERT_TRUE(initDll && exitDll && moduleEntry && moduleExit);
    // Any order, any number of times.
    EXPECT_TRUE(exitDll());
    EXPECT_TRUE(initDll());
    EXPECT_TRUE(initDll());
    EXPECT_TRUE(moduleEntry(module.mHandle));
    EXPECT_TRUE(moduleExit());
    // A null from dlsym shows the module does not export this symbol.
    EXPECT_EQ(module.Symbol<void*>("_ZN4juce6StringC1Ev"), nullptr); // hosts carry their own JUCE
}

TEST(PluginModule, FactoryDescribesTheTwoClasses)
{
    using namespace Steinberg;
    LoadedModule module;
    ASSERT_NE(module.mHandle, nullptr) << dlerror();
    auto getFactory = module.Symbol<GetFactoryProc>("GetPluginFactory");
    ASSERT_NE(getFactory, nullptr);

    IPluginFactory* factory = getFactory();
    ASSERT_NE(factory, nullptr);
    IPluginFactory* again = getFactory();
    // Each call returns the same factory object.
    EXPECT_EQ(again, factory);
    // The second call added one reference: one addRef/release pair shows the count.
    EXPECT_EQ(factory->addRef(), 3u);
    factory->release();
    again->release();

    PFactoryInfo info{};
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Melvora");
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
    // Also pins the numeric value of kUnicode.
    EXPECT_EQ(info.flags, 16);

    ASSERT_EQ(factory->countClasses(), 2);
    IPluginFactory3* factory3 = nullptr;
    // The queryInterface adds a reference, which is released after the class loop.
    ASSERT_EQ(factory->queryInterface(IPluginFactory3::iid, reinterpret_cast<void**>(&factory3)), kResultOk);

    struct Expected
    {
        const char* mCid;
        const char* mCategory;
        uint32 mFlags;
        const char* mSubCategories;
    };
    const Expected expected[2] = {
        {"A27621400BE28E145E904242020CE550", "Audio Module Class", 1, "Instrument|Synth"},
        {"A27621400BE28E145E904242C047201E", "Component Controller Class", 0, ""},
    };
    for (int32 i = 0; i < 2; ++i)
    {
        PClassInfo2 c{};
        ASSERT_EQ(factory3->getClassInfo2(i, &c), kResultOk);
        EXPECT_EQ(Hex(c.cid), expected[i].mCid) << i;
        EXPECT_STREQ(c.category, expected[i].mCategory);
        EXPECT_STREQ(c.name, "Vantorin Qorm V");
        EXPECT_EQ(c.classFlags, expected[i].mFlags);
        EXPECT_STREQ(c.subCategories, expected[i].mSubCategories);
        EXPECT_STREQ(c.vendor, "");
        EXPECT_STREQ(c.version, "1.1.0 build 33093");
        EXPECT_STREQ(c.sdkVersion, "VST 3.5.0");
        // 0x7FFFFFFF is the SDK's kManyInstances: any number of instances may be created.
        EXPECT_EQ(c.cardinality, 0x7FFFFFFF);

        PClassInfoW w{};
        ASSERT_EQ(factory3->getClassInfoUnicode(i, &w), kResultOk);
        EXPECT_EQ(Wide(w.name), "Vantorin Qorm V");
        EXPECT_EQ(Wide(w.version), "1.1.0 build 33093");
        EXPECT_EQ(Hex(w.cid), expected[i].mCid);
    }
    PClassInfo2 none{};
    // Index 2 is past the two classes and must fail.
    EXPECT_NE(factory3->getClassInfo2(2, &none), kResultOk);
    factory3->release();

    // Both classes can be created through the factory.
    PClassInfo2 c{};
    // Each pass queries the interface again and releases it at the end, so references stay
    // balanced while each class is created through FUnknown::iid.
    for (int32 i = 0; i < 2; ++i)
    {
        ASSERT_EQ(factory3 == nullptr, false);
        factory->queryInterface(IPluginFactory3::iid, reinterpret_cast<void**>(&factory3));
        factory3->getClassInfo2(i, &c);
        FUnknown* instance = nullptr;
        EXPECT_EQ(factory->createInstance(c.cid, FUnknown::iid, reinterpret_cast<void**>(&instance)), kResultOk);
        ASSERT_NE(instance, nullptr);
        instance->release();
        factory3->release();
    }
    // Releases the reference from the first getFactory call; the second one was released earlier.
    factory->release();
}
