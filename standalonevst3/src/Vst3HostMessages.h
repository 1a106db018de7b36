#pragma once
// The message and attribute-list objects that the host makes for the plug-in (through
// IHostApplication::createInstance). The plug-in's processor and controller exchange one small
// byte block per message, so both live in fixed storage: a message id of up to 31 characters and
// four attributes of up to 800 bytes each. Anything larger is refused, never cut or overrun.
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <atomic>

namespace Sylo
{
struct Vst3Attribute
{
    static constexpr Steinberg::int32 kFree = -1;
    static constexpr Steinberg::uint32 kMaxDataSize = 800;
    static constexpr Steinberg::uint32 kIdBufferSize = 128; // id text with its terminator

    unsigned char mData[kMaxDataSize] = {};
    Steinberg::int32 mSize = kFree;
    char mId[kIdBufferSize] = {};
};

class Vst3Message;

class Vst3AttributeList : public Steinberg::Vst::IAttributeList
{
public:
    static constexpr int kNumAttributes = 4;

    // A list of its own (count 1), or the list inside a message, which shares the message's count.
    Vst3AttributeList() = default;
    explicit Vst3AttributeList(Vst3Message* owner) : mOwner(owner) {}
    virtual ~Vst3AttributeList() = default;
    Vst3AttributeList(const Vst3AttributeList&) = delete;
    Vst3AttributeList& operator=(const Vst3AttributeList&) = delete;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE;

    // Only byte blocks are carried; the typed values are refused.
    Steinberg::tresult PLUGIN_API setInt(AttrID id, Steinberg::int64 value) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getInt(AttrID id, Steinberg::int64& value) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setFloat(AttrID id, double value) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getFloat(AttrID id, double& value) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setString(AttrID id, const Steinberg::Vst::TChar* string) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getString(AttrID id, Steinberg::Vst::TChar* string,
                                            Steinberg::uint32 sizeInBytes) SMTG_OVERRIDE;
    // Takes the first free entry; kResultFalse when none is free, the id does not fit in 127
    // characters or the data is larger than 800 bytes. A repeated id takes another entry.
    Steinberg::tresult PLUGIN_API setBinary(AttrID id, const void* data, Steinberg::uint32 sizeInBytes) SMTG_OVERRIDE;
    // The first entry with that id; its bytes stay valid while the list lives.
    Steinberg::tresult PLUGIN_API getBinary(AttrID id, const void*& data, Steinberg::uint32& sizeInBytes) SMTG_OVERRIDE;

private:
    std::atomic<Steinberg::int32> mRefCount{1};
    Vst3Message* mOwner = nullptr;
    Vst3Attribute mAttributes[kNumAttributes];
};

class Vst3Message : public Steinberg::Vst::IMessage
{
public:
    static constexpr Steinberg::uint32 kIdBufferSize = 32; // id text with its terminator

    Vst3Message() = default;
    virtual ~Vst3Message() = default;
    Vst3Message(const Vst3Message&) = delete;
    Vst3Message& operator=(const Vst3Message&) = delete;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE;

    // Empty text until an id is set.
    Steinberg::FIDString PLUGIN_API getMessageID() SMTG_OVERRIDE { return mId; }
    // An id longer than 31 characters (or null) is refused: the previous id stays.
    void PLUGIN_API setMessageID(Steinberg::FIDString id) SMTG_OVERRIDE;
    // The embedded list; no reference is added.
    Steinberg::Vst::IAttributeList* PLUGIN_API getAttributes() SMTG_OVERRIDE { return &mAttributes; }

private:
    std::atomic<Steinberg::int32> mRefCount{1};
    char mId[kIdBufferSize] = {};
    Vst3AttributeList mAttributes{this};
};
} // namespace Sylo
