#pragma once

#include <cstdint>

#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"

namespace orv {

// Errors of gunzip carry zlib's status as their code and no user information.
inline constexpr const char* kGunzipErrorDomain = "com.kestrix.Gunzip";

// The largest output gunzip trusts a trailer for: 256 MiB, and never more
// than zlib's best compression ratio allows for the input's size.
inline constexpr uint64_t kGunzipMaximumLength = 256ull * 1024 * 1024;
inline constexpr uint64_t kGunzipMaximumRatio = 1032;

// Decompresses a gzip buffer into the length its trailer states. Fails with
// -3 (data error) for 17 bytes or fewer or damaged data, and with -5 (buffer
// error) when the content does not fit the stated length or the stated length
// is beyond the limits above.
fnd::Result<fnd::Data> gunzip(const fnd::Data& data);

}  // namespace orv
