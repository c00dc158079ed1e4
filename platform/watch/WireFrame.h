#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace wc {

// One frame of the link between the application's session and the watch end: a 4-byte
// big-endian length, then that many bytes of an XML property list {kind, id, payload}. The
// property list keeps strings, numbers, dates and bytes as they were sent.
struct Frame {
    std::string kind;
    int64_t id = 0;
    fnd::Value payload;
};

// The largest frame body either end accepts; a longer one ends the connection.
inline constexpr size_t kMaximumFrameLength = 32 * 1024 * 1024;

// The bytes of `frame` on the wire; an error when its payload holds a null value.
fnd::Result<fnd::Data> encodeFrame(const Frame& frame);

// Reads frames out of the bytes of a stream as they come, in pieces of any size. A frame
// whose length is above kMaximumFrameLength, whose body is no property list, or whose kind
// is missing, makes the reader fail for good: the connection cannot be trusted to be in step.
class FrameReader {
public:
    // Takes the next bytes of the stream; false once the stream is broken.
    bool append(const uint8_t* bytes, size_t length);
    // The next whole frame, when one has arrived.
    std::optional<Frame> next();
    bool failed() const { return failed_; }
    const std::string& failure() const { return failure_; }
    // Bytes that arrived but do not make a whole frame yet.
    size_t pendingBytes() const { return buffer_.size() - start_; }

private:
    void fail(std::string why);

    std::vector<uint8_t> buffer_;
    size_t start_ = 0;
    std::vector<Frame> ready_;
    size_t nextReady_ = 0;
    bool failed_ = false;
    std::string failure_;
};

}  // namespace wc
