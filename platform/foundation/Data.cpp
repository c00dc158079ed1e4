/*
 * Copies bytes into the buffer; the constructor and fromString() both go through append().
 */
#include "platform/foundation/Data.h"

namespace fnd {

Data::Data(const void* bytes, size_t length) {
    append(bytes, length);
}

Data Data::fromString(std::string_view text) {
    return Data(text.data(), text.size());
}

void Data::append(const void* bytes, size_t length) {
    // A null pointer is therefore fine when the length is zero.
    if (length == 0) {
        return;
    }
    const auto* p = static_cast<const uint8_t*>(bytes);
    bytes_.insert(bytes_.end(), p, p + length);
}

}  // namespace fnd
