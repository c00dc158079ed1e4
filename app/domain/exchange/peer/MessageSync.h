#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "app/core/model/Object.h"
#include "platform/foundation/ArchiveValue.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"

namespace orv {

// One message of device-to-device sync: a type, an optional payload (a DeviceSync record for
// types 2 and 8, the bytes of one transfer file for type 3) and three small fields. Archived
// through AnyCoder under "type", "data", "number", "count", "name", in that order.
class MessageSync : public Object {
    ORV_MODEL(MessageSync, Object);

public:
    static constexpr int32_t kMessageDone = 1;
    static constexpr int32_t kMessageSystemInfo = 2;
    static constexpr int32_t kMessageData = 3;
    static constexpr int32_t kMessageComplete = 4;
    static constexpr int32_t kMessageError = 5;
    static constexpr int32_t kMessageTypeBackup = 6;
    static constexpr int32_t kMessageTypeMerge = 7;
    static constexpr int32_t kMessageTypeLastSync = 8;
    static constexpr int32_t kMessageTypeCategory = 9;
    static constexpr int32_t kMessageTypeSendNext = 10;
    static constexpr int32_t kMessageTypeCancel = 11;

    // A packet is at most this large; a larger one fails (the exchange then ends in error).
    static constexpr size_t kMaxPacketBytes = 64 * 1024;
    // The key of the packet's root.
    static constexpr const char* kPacketRootKey = "Data";

    MessageSync() = default;
    // `init`: type 0, no data, number 0, count 0, the empty name.
    static std::shared_ptr<MessageSync> create() { return createInstance<MessageSync>(); }
    static std::shared_ptr<MessageSync> withType(int32_t type);

    int32_t type() const { return type_; }
    void setType(int32_t type) { type_ = type; }
    const fnd::ArchiveValue& data() const { return data_; }
    void setData(fnd::ArchiveValue data) { data_ = std::move(data); }
    int32_t number() const { return number_; }
    void setNumber(int32_t number) { number_ = number; }
    int32_t count() const { return count_; }
    void setCount(int32_t count) { count_ = count; }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    void encodeWithAnyCoder(AnyCoder& coder) const override;
    void initWithAnyCoder(AnyCoder& coder) override;

    // The type's name in log lines ("MessageDone" … "MessageTypeCancel"); "" for another.
    static std::string typeName(int32_t type);

    // The packet: a keyed archive with the message under "Data".
    fnd::Result<fnd::Data> packet() const;
    // The message of a packet; none for a packet to be ignored (empty, without "Data", of
    // type 0 or above 11). An error for a packet over kMaxPacketBytes or one that holds a
    // class outside peerArchiveClassNames().
    static fnd::Result<std::shared_ptr<MessageSync>> fromPacket(const fnd::Data& packet);

private:
    int32_t type_ = 0;
    fnd::ArchiveValue data_;
    int32_t number_ = 0;
    int32_t count_ = 0;
    std::string name_;
};

using MessageSyncPtr = std::shared_ptr<MessageSync>;

// The archive names a peer's packets and transfer files may hold: "MessageSync",
// "DeviceSync", "Sync", the journaled classes and the value classes their records hold.
const std::set<std::string, std::less<>>& peerArchiveClassNames();

}  // namespace orv
