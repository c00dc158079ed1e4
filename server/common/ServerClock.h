#pragma once

// The server's time: the system clock moved by an offset the control endpoint sets
// (POST /control/v1/clock), so that tests reach expiry and signature skew without waiting.

#include <atomic>
#include <cstdint>

namespace orvc {

class ServerClock {
public:
    // Seconds since 1970 on the server's time.
    std::int64_t nowSeconds() const;
    // Milliseconds since 1970 on the server's time.
    std::int64_t nowMillis() const;
    void setOffsetSeconds(std::int64_t offset) { offset_.store(offset); }
    std::int64_t offsetSeconds() const { return offset_.load(); }

private:
    std::atomic<std::int64_t> offset_{0};
};

}  // namespace orvc
