/*
 * Supplies the message and attribute-list objects that the host creates for the plug-in.
 * Vst3Message counts its references and keeps a bounded copy of its id. Vst3AttributeList stores
 * only binary attributes, in fixed slots. Its integer, float and string accessors always answer
 * kResultFalse. A list that has an mOwner passes addRef and release to that owner, so its lifetime
 * follows the owner's count. BoundedLength lets both types copy ids without reading past their
 * buffers.
 */
#include "standalonevst3/src/Vst3HostMessages.h"

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Sylo
{
namespace
{
// Length of a text if it has fewer than limit characters; limit when it is longer.
size_t BoundedLength(const char* text, size_t limit)
{
    // memchr reads at most limit bytes, so an unterminated id is not read beyond them. For
    // example, "abc" with a limit of 8 gives 3, and 8 non-zero bytes give 8.
    const void* end = std::memchr(text, 0, limit);
    return end == nullptr ? limit : static_cast<size_t>(static_cast<const char*>(end) - text);
}
} // namespace

tresult PLUGIN_API Vst3AttributeList::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IAttributeList::iid))
    {
        addRef();
        *obj = static_cast<IAttributeList*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API Vst3AttributeList::addRef()
{
    // With an owner, this object's own count is never touched and the list never deletes itself.
    if (mOwner != nullptr)
        return mOwner->addRef();
    return static_cast<uint32>(++mRefCount);
}

uint32 PLUGIN_API Vst3AttributeList::release()
{
    if (mOwner != nullptr)
        return mOwner->release();
    const int32 count = --mRefCount;
    if (count == 0)
        delete this;
    return static_cast<uint32>(count);
}

// Only binary values are kept, so every typed setter and getter refuses.
tresult PLUGIN_API Vst3AttributeList::setInt(AttrID, int64)
{
    return kResultFalse;
}

tresult PLUGIN_API Vst3AttributeList::getInt(AttrID, int64&)
{
    return kResultFalse;
}

tresult PLUGIN_API Vst3AttributeList::setFloat(AttrID, double)
{
    return kResultFalse;
}

tresult PLUGIN_API Vst3AttributeList::getFloat(AttrID, double&)
{
    return kResultFalse;
}

tresult PLUGIN_API Vst3AttributeList::setString(AttrID, const TChar*)
{
    return kResultFalse;
}

tresult PLUGIN_API Vst3AttributeList::getString(AttrID, TChar*, uint32)
{
    return kResultFalse;
}

tresult PLUGIN_API Vst3AttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes)
{
    // Refuses a null id, null data with a non-zero size, and data longer than kMaxDataSize.
    if (id == nullptr || (data == nullptr && sizeInBytes > 0) || sizeInBytes > Vst3Attribute::kMaxDataSize)
        return kResultFalse;
    const size_t idLength = BoundedLength(id, Vst3Attribute::kIdBufferSize);
    // A length equal to the buffer size means no terminator fits, so such an id is refused.
    if (idLength >= Vst3Attribute::kIdBufferSize)
        return kResultFalse;
    // Takes the first free slot and never replaces an existing id. A repeated id fills another
    // slot, and getBinary finds the earlier one in slot order.
    for (Vst3Attribute& attribute : mAttributes)
    {
        if (attribute.mSize != Vst3Attribute::kFree)
            continue;
        std::memcpy(attribute.mId, id, idLength);
        attribute.mId[idLength] = 0;
        if (sizeInBytes > 0)
            std::memcpy(attribute.mData, data, sizeInBytes);
        attribute.mSize = static_cast<int32>(sizeInBytes);
        return kResultOk;
    }
    // Every slot is taken.
    return kResultFalse;
}

tresult PLUGIN_API Vst3AttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes)
{
    if (id == nullptr)
        return kResultFalse;
    for (const Vst3Attribute& attribute : mAttributes)
    {
        if (attribute.mSize == Vst3Attribute::kFree)
            continue;
        // The stored id is terminated inside its buffer, so the comparison stops there.
        if (std::strncmp(attribute.mId, id, Vst3Attribute::kIdBufferSize) == 0)
        {
            // The pointer refers into the list's own storage and stays valid only while the list
            // lives.
            data = attribute.mData;
            sizeInBytes = static_cast<uint32>(attribute.mSize);
            return kResultOk;
        }
    }
    return kResultFalse;
}

tresult PLUGIN_API Vst3Message::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IMessage::iid))
    {
        addRef();
        *obj = static_cast<IMessage*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API Vst3Message::addRef()
{
    return static_cast<uint32>(++mRefCount);
}

uint32 PLUGIN_API Vst3Message::release()
{
    const int32 count = --mRefCount;
    if (count == 0)
        delete this;
    return static_cast<uint32>(count);
}

void PLUGIN_API Vst3Message::setMessageID(FIDString id)
{
    if (id == nullptr)
        return;
    // An id of kIdBufferSize characters or more is ignored, and the previous id stays.
    const size_t length = BoundedLength(id, kIdBufferSize);
    if (length >= kIdBufferSize)
        return;
    std::memcpy(mId, id, length);
    mId[length] = 0;
}
} // namespace Sylo
