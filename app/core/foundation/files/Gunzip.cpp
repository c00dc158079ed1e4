#include "app/core/foundation/files/Gunzip.h"

#include <algorithm>
#include <climits>
#include <vector>

#include <zlib.h>

namespace orv {

namespace {

// The gzip header and trailer alone take 18 bytes.
constexpr size_t kMinimumGzipLength = 18;
// Window bits 16: a gzip wrapper is required, the window size comes from the
// stream.
constexpr int kGzipOnlyWindowBits = 16;

fnd::Error gunzipError(int status) {
    return fnd::Error(kGunzipErrorDomain, status);
}

}  // namespace

fnd::Result<fnd::Data> gunzip(const fnd::Data& data) {
    if (data.length() < kMinimumGzipLength) {
        return gunzipError(Z_DATA_ERROR);
    }
    // The trailer's length (modulo 2^32) is outside input: it is trusted only
    // as far as a real stream of this size could expand.
    const uint8_t* trailer = data.bytes() + data.length() - 4;
    const uint64_t statedLength = uint64_t{trailer[0]} | uint64_t{trailer[1]} << 8 |
                                  uint64_t{trailer[2]} << 16 | uint64_t{trailer[3]} << 24;
    const uint64_t limit =
        std::min<uint64_t>(kGunzipMaximumLength, kGunzipMaximumRatio * data.length());
    if (statedLength > limit || data.length() > UINT_MAX) {
        return gunzipError(Z_BUF_ERROR);
    }

    z_stream stream{};
    if (int status = inflateInit2(&stream, kGzipOnlyWindowBits); status != Z_OK) {
        return gunzipError(status);
    }
    std::vector<uint8_t> output(static_cast<size_t>(statedLength));
    uint8_t none = 0;  // zlib wants an output pointer even for no room
    stream.next_in = const_cast<Bytef*>(data.bytes());
    stream.avail_in = static_cast<uInt>(data.length());
    stream.next_out = output.empty() ? &none : output.data();
    stream.avail_out = static_cast<uInt>(output.size());

    const int status = inflate(&stream, Z_FINISH);
    const uLong produced = stream.total_out;
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
        return gunzipError(status);
    }
    output.resize(produced);
    return fnd::Data(std::move(output));
}

}  // namespace orv
