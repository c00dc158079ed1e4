/*
 * Turns frames into length-prefixed bytes and back. encodeFrame() builds one frame's bytes in a
 * single step, while FrameReader gathers stream pieces in buffer_, parses each complete frame into
 * ready_, and lets next() hand them out in arrival order. Both directions apply the same limit to
 * the body, not counting the 4 header bytes.
 */
#include "platform/watch/WireFrame.h"

#include <cstring>

#include "platform/foundation/PropertyList.h"

namespace wc {

fnd::Result<fnd::Data> encodeFrame(const Frame& frame) {
    fnd::Value::Dictionary body{{"kind", frame.kind},
                                {"id", fnd::Value::integer(frame.id)},
                                {"payload", frame.payload.isNull() ? fnd::Value(fnd::Value::Dictionary{})
                                                                   : frame.payload}};
    auto written = fnd::PropertyList::write(fnd::Value(std::move(body)));
    if (!written) {
        return written.error();
    }
    const size_t length = written->length();
    if (length > kMaximumFrameLength) {
        return fnd::Error("WCErrorDomain", 7008, {{"NSLocalizedDescription", "the frame is too large"}});
    }
    // Most significant byte first: a body of 300 bytes gives 0, 0, 1, 44, since 1 * 256 + 44 =
    // 300.
    const uint8_t header[4] = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8),
                               uint8_t(length)};
    fnd::Data bytes(header, sizeof header);
    bytes.append(*written);
    return bytes;
}

// Drops the unread bytes, so pendingBytes() becomes 0. Frames parsed before the failure stay in
// ready_ and can still be fetched.
void FrameReader::fail(std::string why) {
    failed_ = true;
    failure_ = std::move(why);
    buffer_.clear();
    start_ = 0;
}

bool FrameReader::append(const uint8_t* bytes, size_t length) {
    if (failed_) {
        return false;
    }
    buffer_.insert(buffer_.end(), bytes, bytes + length);
    while (!failed_ && buffer_.size() - start_ >= 4) {
        const uint8_t* head = buffer_.data() + start_;
        const size_t body = (size_t(head[0]) << 24) | (size_t(head[1]) << 16) |
                            (size_t(head[2]) << 8) | size_t(head[3]);
        if (body > kMaximumFrameLength) {
            fail("a frame of " + std::to_string(body) + " bytes is above the limit");
            break;
        }
        // The loop condition guarantees 4 unread bytes, so this subtraction cannot wrap. An
        // incomplete body leaves start_ at its header, which is read again on the next call.
        if (buffer_.size() - start_ - 4 < body) {
            break;
        }
        auto read = fnd::PropertyList::read(fnd::Data(head + 4, body));
        start_ += 4 + body;
        if (!read || !read->isDictionary()) {
            fail("a frame's body is no property list");
            break;
        }
        const auto* kind = (*read)["kind"].string();
        const auto& id = (*read)["id"];
        if (!kind || kind->empty() || !(id.isInteger() || id.isUnsigned())) {
            fail("a frame without kind or id");
            break;
        }
        ready_.push_back(Frame{*kind, id.integerValue(), (*read)["payload"]});
    }
    // Keep the buffer small once most of it has been read.
    if (start_ > 0 && start_ * 2 >= buffer_.size()) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    return !failed_;
}

std::optional<Frame> FrameReader::next() {
    if (nextReady_ >= ready_.size()) {
        // Slots are reused only once all frames are handed out; until then nextReady_ steps past
        // the moved-from ones.
        ready_.clear();
        nextReady_ = 0;
        return std::nullopt;
    }
    return std::move(ready_[nextReady_++]);
}

}  // namespace wc
