#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"

namespace fnd {

// Base64 (RFC 4648, with padding) as property lists and JSON carry bytes.
std::string base64EncodedString(const Data& data);
// The bytes of `text`; blanks and line breaks are skipped and missing padding is tolerated.
// None for any other character or a stray quarter.
std::optional<Data> dataWithBase64EncodedString(std::string_view text);

}  // namespace fnd
