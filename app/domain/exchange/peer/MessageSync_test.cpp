/*
 * Pins down the packet form of a peer message: what packet() writes must come back through
 * fromPacket(), and the archive layout underneath must keep its keys. The tests look at the bytes
 * from two sides, through MessageSync itself and through the archive's property list, which lets
 * them inspect or build packets directly. A table of cases separates packets that read as a null
 * message, and so are ignored, from packets whose reading fails. The last tests hold the type
 * names and the set of class names that a peer may archive.
 */
#include "app/domain/exchange/peer/MessageSync.h"

#include <gtest/gtest.h>

#include "app/core/model/DeviceSync.h"
#include "app/core/model/Sync.h"
#include "platform/foundation/KeyedArchiveFormat.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

namespace orv {
namespace {

TEST(MessageSyncTest, AFreshMessageIsTypeZeroWithoutPayload) {
    auto message = MessageSync::create();
    EXPECT_EQ(message->type(), 0);
    EXPECT_TRUE(message->data().isNone());
    EXPECT_EQ(message->number(), 0);
    EXPECT_EQ(message->count(), 0);
    EXPECT_EQ(message->name(), "");
}

// The packet read back by the plain keyed unarchiver: the keys as written, nothing shortened.
TEST(MessageSyncTest, PacketsKeepEveryFieldUnderItsFullKeyZeroValuesIncluded) {
    auto record = DeviceSync::create();
    record->setDeviceId("device-1profile-1");
    record->setSyncCount(7);
    record->setDeviceSyncCount(9);
    record->setDeviceName("Pad");
    record->setAccountPrimaryKey("profile-1");
    record->setVersion(3);
    auto info = MessageSync::withType(MessageSync::kMessageSystemInfo);
    info->setCount(1);
    // The record goes in as an archived object, so it is read back with objectAs; a file's bytes,
    // further down, go in as a plain value and are read with isValue() and value().
    info->setData(fnd::ArchiveValue(record));
    auto packet = info->packet();
    ASSERT_TRUE(packet.ok());

    auto read = MessageSync::fromPacket(packet.value());
    ASSERT_TRUE(read.ok());
    ASSERT_NE(read.value(), nullptr);
    EXPECT_EQ(read.value()->type(), MessageSync::kMessageSystemInfo);
    EXPECT_EQ(read.value()->count(), 1);
    auto payload = read.value()->data().objectAs<DeviceSync>();
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->deviceId(), "device-1profile-1");
    EXPECT_EQ(payload->syncCount(), 7);
    EXPECT_EQ(payload->deviceSyncCount(), 9);
    EXPECT_EQ(payload->version(), 3);

    // The archive's own layout: the message's values under their full keys, zeros included.
    auto done = MessageSync::withType(MessageSync::kMessageDone)->packet();
    ASSERT_TRUE(done.ok());
    auto layout = fnd::keyed_archive::propertyListFromBytes(done.value());
    ASSERT_TRUE(layout.ok());
    const fnd::Value* objects = layout->find(fnd::keyed_archive::kObjectsKey);
    // A message without a payload is the archive's sole object: its numbers and its name lie
    // inline in its values, so front() is the message itself.
    ASSERT_TRUE(objects != nullptr && objects->isArray() && objects->array()->size() == 1);
    const fnd::Value& stored = objects->array()->front();
    EXPECT_EQ(*stored[fnd::keyed_archive::kClassKey].string(), "MessageSync");
    const auto* values = stored[fnd::keyed_archive::kValuesKey].dictionary();
    ASSERT_NE(values, nullptr);
    // withType(kMessageDone) leaves number, count and name at their defaults, so finding these
    // keys shows that default values are written rather than left out.
    for (const char* key : {"type", "number", "count", "name"}) EXPECT_TRUE(values->contains(key)) << key;
    EXPECT_EQ(values->at("number"), fnd::Value(int32_t{0}));

    auto file = MessageSync::withType(MessageSync::kMessageData);
    file->setData(fnd::ArchiveValue(fnd::Value(fnd::Data::fromString("bytes"))));
    file->setName("transactions_0.plist");
    auto filePacket = file->packet();
    ASSERT_TRUE(filePacket.ok());
    auto fileRead = MessageSync::fromPacket(filePacket.value());
    ASSERT_TRUE(fileRead.ok() && fileRead.value());
    EXPECT_EQ(fileRead.value()->name(), "transactions_0.plist");
    // Zero is a real file number, that of the first file sent, so it must survive the trip like
    // any other.
    EXPECT_EQ(fileRead.value()->number(), 0);
    ASSERT_TRUE(fileRead.value()->data().isValue());
    EXPECT_EQ(fileRead.value()->data().value(), fnd::Value(fnd::Data::fromString("bytes")));
}

// Archives any root under any key without going through MessageSync::packet(), for the cases which
// that method would not produce.
fnd::Data packetWithRoot(const fnd::ArchiveValue& root, const char* key = MessageSync::kPacketRootKey) {
    fnd::KeyedArchiver archiver;
    archiver.encodeObject(root, key);
    auto data = archiver.finishEncoding();
    EXPECT_TRUE(data.ok());
    return data.value();
}

TEST(MessageSyncTest, PacketsToIgnoreReadAsNoneAndHostileOnesFail) {
    // withType() takes numbers outside the known range of 1 to 11 and packet() still writes them;
    // the cases below show that the range is applied on reading.
    auto typed = [](int32_t type) {
        auto message = MessageSync::withType(type);
        return message->packet().value();
    };
    auto foreign = MessageSync::withType(MessageSync::kMessageData);
    foreign->setData(fnd::ArchiveValue(MessageSync::create()));  // allowed: itself
    auto oversized = MessageSync::withType(MessageSync::kMessageData);
    // The payload alone already has kMaxPacketBytes bytes, so the archive around it carries the
    // packet over the limit whatever that archive adds.
    oversized->setData(fnd::ArchiveValue(fnd::Value(fnd::Data(std::vector<uint8_t>(MessageSync::kMaxPacketBytes)))));

    struct PacketCase {
        const char* what;
        fnd::Data packet;
        bool fails;
        bool message;
    };
    // With both flags false, reading succeeds but yields a null message: the receiver has nothing
    // to do and the exchange goes on. `fails` stands for an error result instead, and `message`
    // for a message that is really there.
    const std::vector<PacketCase> cases = {
        {"empty", fnd::Data(), false, false},
        {"type 0", typed(0), false, false},
        {"type 12", typed(12), false, false},
        {"type -1", typed(-1), false, false},
        {"type 1", typed(1), false, true},
        {"type 11", typed(11), false, true},
        {"no Data key", packetWithRoot(fnd::ArchiveValue(MessageSync::withType(1)), "Other"), false, false},
        {"another record under Data", packetWithRoot(fnd::ArchiveValue(DeviceSync::create())), false, false},
        {"a message inside a message", foreign->packet().value(), false, true},
        {"over 64 KiB", oversized->packet().value(), true, false},
        {"a class not allowed", packetWithRoot(fnd::ArchiveValue(std::make_shared<fnd::Object>())), true, false},
        {"not an archive", fnd::Data::fromString("garbage"), true, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        auto read = MessageSync::fromPacket(testCase.packet);
        ASSERT_EQ(!read.ok(), testCase.fails);
        if (read.ok()) {
            EXPECT_EQ(read.value() != nullptr, testCase.message);
        }
    }
}

// Written straight in the archive's layout, as another peer could send it.
TEST(MessageSyncTest, ANameThatIsNoTextReadsAsTheEmptyText) {
    using namespace fnd::keyed_archive;
    // The type is a valid 1, so the packet passes the type check and the integer under "name" is
    // the one thing at odds with what packet() writes.
    const fnd::Value message = fnd::Value::dictionary(
        {{kClassKey, "MessageSync"},
         {kValuesKey, fnd::Value::dictionary({{"type", fnd::Value::integer(1)}, {"name", fnd::Value::integer(5)}})}});
    // The root is a reference to index 0 of the object list, where the message stands as the
    // single entry.
    const fnd::Data packet = bytesFromPropertyList(fnd::Value::dictionary(
        {{kVersionKey, kVersion},
         {kTopKey, fnd::Value::dictionary({{MessageSync::kPacketRootKey,
                                            fnd::Value::dictionary({{kReferenceKey, fnd::Value::integer(0)}})}})},
         {kObjectsKey, fnd::Value(fnd::Value::Array{message})}}));
    auto read = MessageSync::fromPacket(packet);
    ASSERT_TRUE(read.ok() && read.value());
    EXPECT_EQ(read.value()->type(), MessageSync::kMessageDone);
    EXPECT_EQ(read.value()->name(), "");
}

// The numbers 0 and 12 lie just outside the known types on either side and give the empty text.
TEST(MessageSyncTest, TypeNamesAreThoseOfTheLogLines) {
    EXPECT_EQ(MessageSync::typeName(1), "MessageDone");
    EXPECT_EQ(MessageSync::typeName(3), "MessageData");
    EXPECT_EQ(MessageSync::typeName(8), "MessageTypeLastSync");
    EXPECT_EQ(MessageSync::typeName(11), "MessageTypeCancel");
    EXPECT_EQ(MessageSync::typeName(0), "");
    EXPECT_EQ(MessageSync::typeName(12), "");
}

// Reading a packet depends on this set: the table above expects an archived plain Object to fail,
// which matches its absence here.
TEST(MessageSyncTest, PeersMayArchiveTheJournalsClassesAndNoOthers) {
    const auto& allowed = peerArchiveClassNames();
    for (const char* name : {"MessageSync", "DeviceSync", "Sync", "Transaction", "Categories", "PlanItem"}) {
        EXPECT_TRUE(allowed.contains(name)) << name;
    }
    EXPECT_FALSE(allowed.contains("UserAccount"));
    EXPECT_FALSE(allowed.contains("Object"));
}

}  // namespace
}  // namespace orv
