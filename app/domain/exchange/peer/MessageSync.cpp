/*
 * Turns a sync message into the bytes of a packet and back. packet() puts the message under one
 * root key of a keyed archive, and fromPacket() reads it again under limits on size and on the
 * classes the archive may name, which come from peerArchiveClassNames(). The AnyCoder pair carries
 * the five fields, so its keys and kinds must match on both sides.
 */
#include "app/domain/exchange/peer/MessageSync.h"

#include "app/core/journal/SyncLogic.h"
#include "app/core/model/archive/AnyCoder.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

namespace orv {

std::shared_ptr<MessageSync> MessageSync::withType(int32_t type) {
    auto message = create();
    message->setType(type);
    return message;
}

void MessageSync::encodeWithAnyCoder(AnyCoder& coder) const {
    coder.encodeInt32(type_, "type");
    // Our keyed archive has no null form: without a payload "data" is absent.
    coder.encodeObject(data_, "data");
    coder.encodeInt32(number_, "number");
    coder.encodeInt32(count_, "count");
    // Wrapped as a value, so an empty name is still written, unlike a missing payload.
    coder.encodeObject(fnd::Value(name_), "name");
}

void MessageSync::initWithAnyCoder(AnyCoder& coder) {
    type_ = coder.decodeInt32ForKey("type");
    // The payload is taken as it comes, with no check that it suits the type; whoever uses it has
    // to look at its kind.
    data_ = coder.decodeObjectForKey("data");
    number_ = coder.decodeInt32ForKey("number");
    count_ = coder.decodeInt32ForKey("count");
    const fnd::ArchiveValue name = coder.decodeObjectForKey("name");
    // A name that is missing or is not a string reads as empty and does not fail the message.
    const std::string* text = name.isValue() ? name.value().string() : nullptr;
    name_ = text != nullptr ? *text : std::string();
}

// A new type needs a case here and, if it is above kMessageTypeCancel, a wider range check in
// fromPacket.
std::string MessageSync::typeName(int32_t type) {
    switch (type) {
        case kMessageDone:
            return "MessageDone";
        case kMessageSystemInfo:
            return "MessageSystemInfo";
        case kMessageData:
            return "MessageData";
        case kMessageComplete:
            return "MessageComplete";
        case kMessageError:
            return "MessageError";
        case kMessageTypeBackup:
            return "MessageTypeBackup";
        case kMessageTypeMerge:
            return "MessageTypeMerge";
        case kMessageTypeLastSync:
            return "MessageTypeLastSync";
        case kMessageTypeCategory:
            return "MessageTypeCategory";
        case kMessageTypeSendNext:
            return "MessageTypeSendNext";
        case kMessageTypeCancel:
            return "MessageTypeCancel";
        default:
            return "";
    }
}

// The message must already be owned by a shared pointer, as one from create() is; otherwise
// shared_from_this throws. The const is cast away only to fit the archive value's pointer type.
fnd::Result<fnd::Data> MessageSync::packet() const {
    fnd::KeyedArchiver archiver;
    archiver.encodeObject(fnd::ArchiveValue(std::const_pointer_cast<fnd::Object>(shared_from_this())),
                          kPacketRootKey);
    return archiver.finishEncoding();
}

// There are three outcomes to tell apart: an error, a success holding null for a packet to ignore,
// and a message. Callers must test the pointer as well as the result.
fnd::Result<std::shared_ptr<MessageSync>> MessageSync::fromPacket(const fnd::Data& packet) {
    if (packet.empty()) return std::shared_ptr<MessageSync>();
    // Made once: the allowed names are the same for every packet.
    static const fnd::UnarchiveLimits limits = [] {
        fnd::UnarchiveLimits made;
        made.allowedClassNames = peerArchiveClassNames();
        made.maxBytes = kMaxPacketBytes;
        return made;
    }();
    auto unarchiver = fnd::KeyedUnarchiver::unarchiverWithData(packet, limits);
    if (!unarchiver) return unarchiver.error();
    const fnd::ArchiveValue root = unarchiver->decodeObject(kPacketRootKey);
    // Checked before the root is used, since a failure met while decoding would otherwise look
    // like a packet without a message.
    if (const fnd::Error* failure = unarchiver->error()) return *failure;
    auto message = root.objectAs<MessageSync>();
    // The types are numbered 1 to 11 without gaps, so two comparisons are enough: 0 and 12 both
    // give null.
    if (!message || message->type() < kMessageDone || message->type() > kMessageTypeCancel) {
        return std::shared_ptr<MessageSync>();
    }
    return message;
}

const std::set<std::string, std::less<>>& peerArchiveClassNames() {
    static const std::set<std::string, std::less<>> names = [] {
        std::set<std::string, std::less<>> allowed = {"MessageSync", "DeviceSync", "Sync",
                                                      // Values the journaled records hold.
                                                      "Periodicity", "TransactionType", "Currency",
                                                      // A transaction's split lines, and the
                                                      // pictures a record embeds for a peer.
                                                      "SplitTransaction", "ImageAttachment"};
        // A class added to the journal is allowed here by itself, but a new value class held by
        // its records must be added to the list above, or packets that contain it are refused.
        for (const std::string& className : SyncLogic::syncableClasses()) allowed.insert(className);
        return allowed;
    }();
    return names;
}

}  // namespace orv
