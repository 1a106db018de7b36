// The message and attribute-list objects the host makes for the plug-in.
#include "standalonevst3/src/Vst3Host.h"
#include "standalonevst3/src/Vst3HostMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
// Each test gets a fresh host. The destructor calls release() instead of delete because the host
// is reference counted, and release() drops the one reference that new gave it.
struct HostObjects : ::testing::Test
{
    Sylo::Vst3Host* mHost = new Sylo::Vst3Host();
    ~HostObjects() override { mHost->release(); }

    // Both the class id and the interface id are set to the IMessage id, the only pairing the host
    // accepts for messages. EXPECT_EQ is used rather than ASSERT_EQ so the helper can still return
    // a value; callers check the result for null.
    IMessage* NewMessage()
    {
        void* object = nullptr;
        TUID iid;
        // TUID is an array type, so it is copied with memcpy rather than assigned.
        std::memcpy(iid, IMessage::iid, sizeof(TUID));
        EXPECT_EQ(mHost->createInstance(iid, iid, &object), kResultOk);
        return static_cast<IMessage*>(object);
    }
};

// Produces a repeatable byte pattern so that a shifted or truncated copy fails memcmp. The values
// wrap modulo 256: index 0 gives 3, index 36 gives 255, and index 37 gives 262, stored as 6.
std::vector<unsigned char> Pattern(size_t size)
{
    std::vector<unsigned char> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    return bytes;
}
} // namespace

// The host creates exactly two kinds of object, and only when the class id and interface id match.
// Every other request is refused, and the output pointer is cleared.
TEST_F(HostObjects, HostMakesMessagesAndAttributeListsOnly)
{
    TUID messageId, listId, otherId;
    std::memcpy(messageId, IMessage::iid, sizeof(TUID));
    std::memcpy(listId, IAttributeList::iid, sizeof(TUID));
    std::memcpy(otherId, IConnectionPoint::iid, sizeof(TUID));

    void* object = nullptr;
    ASSERT_EQ(mHost->createInstance(listId, listId, &object), kResultOk);
    auto* list = static_cast<IAttributeList*>(object);
    // createInstance already handed out one reference, so addRef reports 2. The two releases bring
    // the count to 1 and then 0, which frees the list.
    EXPECT_EQ(list->addRef(), 2u); // the caller's one reference, and ours
    EXPECT_EQ(list->release(), 1u);
    EXPECT_EQ(list->release(), 0u);

    for (auto [cid, iid] : {std::pair{messageId, listId}, std::pair{otherId, otherId}, std::pair{listId, messageId}})
    {
        // Presetting the output to a non-null value shows that the host actively writes nullptr on
        // refusal, rather than leaving the pointer alone.
        object = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(mHost->createInstance(cid, iid, &object), kResultFalse);
        EXPECT_EQ(object, nullptr);
    }

    // Zero-filled so the buffer is terminated even if getName writes fewer characters than it
    // holds.
    String128 name = {};
    ASSERT_EQ(mHost->getName(name), kResultOk);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name)), u"Vst3Host Melvora");

    IHostApplication* face = nullptr;
    // queryInterface adds a reference. Releasing it back to 1 shows that only the fixture's own
    // reference remains.
    ASSERT_EQ(mHost->queryInterface(IHostApplication::iid, reinterpret_cast<void**>(&face)), kResultOk);
    EXPECT_EQ(face->release(), 1u);
    IMessage* notAHost = nullptr;
    // A message can be created through createInstance, but the host object itself never answers
    // for IMessage.
    EXPECT_EQ(mHost->queryInterface(IMessage::iid, reinterpret_cast<void**>(&notAHost)), kNoInterface);
    EXPECT_EQ(notAHost, nullptr);
}

TEST_F(HostObjects, MessageIdIsEmptyUntilSetAndLongIdsAreRefused)
{
    IMessage* message = NewMessage();
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message->getMessageID(), "");

    message->setMessageID("WrapperLib Message");
    EXPECT_STREQ(message->getMessageID(), "WrapperLib Message");

    // 31 characters is the longest id kept. The following 32-character id is refused, and the
    // 31-character id stays in place.
    const std::string longest(31, 'x');
    message->setMessageID(longest.c_str());
    EXPECT_EQ(std::string(message->getMessageID()), longest);

    // One character too many, or no text: the previous id stays.
    message->setMessageID(std::string(32, 'y').c_str());
    EXPECT_EQ(std::string(message->getMessageID()), longest);
    message->setMessageID(nullptr);
    EXPECT_EQ(std::string(message->getMessageID()), longest);

    // The embedded list lives and dies with the message: a reference taken on it keeps both.
    IAttributeList* list = message->getAttributes();
    ASSERT_NE(list, nullptr);
    // The list shares the message's reference count. That is why addRef reports 2, why the
    // message's release only brings it to 1, and why the list's release to 0 ends both objects.
    EXPECT_EQ(list->addRef(), 2u);
    EXPECT_EQ(message->release(), 1u);
    // Writing to the list after the message's own reference is gone shows that the storage is
    // still alive.
    EXPECT_EQ(list->setBinary("id", "x", 1), kResultOk);
    EXPECT_EQ(list->release(), 0u);
}

TEST_F(HostObjects, BinaryAttributesRoundTripWithinTheirBounds)
{
    IMessage* message = NewMessage();
    ASSERT_NE(message, nullptr);
    IAttributeList* list = message->getAttributes();

    // The plug-in's largest payload: a 512-byte value with its identifier and size.
    const std::vector<unsigned char> payload = Pattern(520);
    // The 520 bytes are the 512-byte value plus 8 bytes for its identifier and size.
    ASSERT_EQ(list->setBinary("setInternalParam to Processor", payload.data(), 520), kResultOk);
    const void* data = nullptr;
    uint32 size = 0;
    ASSERT_EQ(list->getBinary("setInternalParam to Processor", data, size), kResultOk);
    ASSERT_EQ(size, 520u);
    EXPECT_EQ(std::memcmp(data, payload.data(), 520), 0);

    // Too large, or an id that does not fit its 128-byte buffer: refused, nothing stored.
    const std::vector<unsigned char> tooLarge = Pattern(801);
    // 801 bytes is one over the 800-byte limit. A 128-character id needs 129 bytes with its
    // terminator, one more than the buffer holds.
    EXPECT_EQ(list->setBinary("big", tooLarge.data(), 801), kResultFalse);
    const std::string idTooLong(128, 'i');
    EXPECT_EQ(list->setBinary(idTooLong.c_str(), payload.data(), 4), kResultFalse);
    EXPECT_EQ(list->setBinary(nullptr, payload.data(), 4), kResultFalse);
    EXPECT_EQ(list->setBinary("null data", nullptr, 4), kResultFalse);
    // The refused "big" entry cannot be read back, which shows that a refusal stores nothing.
    EXPECT_EQ(list->getBinary("big", data, size), kResultFalse);

    // The limits themselves fit.
    const std::vector<unsigned char> largest = Pattern(800);
    const std::string longestId(127, 'k');
    ASSERT_EQ(list->setBinary(longestId.c_str(), largest.data(), 800), kResultOk);
    ASSERT_EQ(list->getBinary(longestId.c_str(), data, size), kResultOk);
    EXPECT_EQ(size, 800u);
    EXPECT_EQ(std::memcmp(data, largest.data(), 800), 0);

    // A repeated id takes another entry; the first one is found. The fifth entry is refused.
    const int32 first = 1, second = 2;
    ASSERT_EQ(list->setBinary("code", &first, 4), kResultOk);
    ASSERT_EQ(list->setBinary("code", &second, 4), kResultOk);
    ASSERT_EQ(list->getBinary("code", data, size), kResultOk);
    EXPECT_EQ(std::memcmp(data, &first, 4), 0);
    EXPECT_EQ(list->setBinary("fifth", &first, 4), kResultFalse);

    // An unknown id leaves the outputs alone.
    const void* untouched = &first;
    uint32 untouchedSize = 99;
    // On failure, getBinary leaves both the pointer and the size as the caller set them.
    EXPECT_EQ(list->getBinary("never set", untouched, untouchedSize), kResultFalse);
    EXPECT_EQ(untouched, &first);
    EXPECT_EQ(untouchedSize, 99u);
    message->release();
}

TEST_F(HostObjects, TypedAttributesAreRefused)
{
    IMessage* message = NewMessage();
    ASSERT_NE(message, nullptr);
    IAttributeList* list = message->getAttributes();
    int64 i = 5;
    double f = 0.5;
    TChar text[8] = {'a', 0};
    EXPECT_EQ(list->setInt("a", 1), kResultFalse);
    EXPECT_EQ(list->getInt("a", i), kResultFalse);
    EXPECT_EQ(list->setFloat("a", 1.0), kResultFalse);
    EXPECT_EQ(list->getFloat("a", f), kResultFalse);
    EXPECT_EQ(list->setString("a", text), kResultFalse);
    EXPECT_EQ(list->getString("a", text, sizeof(text)), kResultFalse);
    // The refused getters did not overwrite their outputs; i and f still hold their starting
    // values.
    EXPECT_EQ(i, 5);
    EXPECT_EQ(f, 0.5);
    message->release();
}
