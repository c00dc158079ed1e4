#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace orv {

// Dictionaries and arrays of plain values to and from BSON documents
// (little-endian, length-prefixed). The element type of a number follows its
// storage width: a boolean or 8-bit integer is a boolean, a 32-bit integer an
// int32, a 64-bit integer an int64, anything else a double. Dates are UTC
// milliseconds; data is binary of subtype 0; ObjectID values are object ids.
//
// Reading checks every length and offset against the input: truncated or
// corrupted data gives an error, never a read outside the buffer. Documents
// (and arrays) nested deeper than fnd::kMaxArchiveNesting, the root counting
// as one, are an error too.
class BSONSerialization {
public:
    static constexpr const char* kErrorDomain = "BSONSerialization";
    // Code 1: an element type the reader does not know ("Unsupported BSON
    // Type"); code 2: lengths or offsets that do not fit the data.
    static constexpr int64_t kUnsupportedTypeError = 1;
    static constexpr int64_t kMalformedDataError = 2;

    static fnd::Data BSONDataFromDictionary(const fnd::Value::Dictionary& dictionary);
    static fnd::Data BSONDataFromArray(const fnd::Value::Array& array);

    // Null for empty data; else the dictionary (or array) read.
    static fnd::Result<fnd::Value> dictionaryFromBSON(const fnd::Data& data);
    static fnd::Result<fnd::Value> arrayFromBSON(const fnd::Data& data);
    static fnd::Result<fnd::Value> dictionaryFromBSONBytes(const uint8_t* bytes, size_t length);
    static fnd::Result<fnd::Value> arrayFromBSONBytes(const uint8_t* bytes, size_t length);
};

// Shortcuts.
inline fnd::Data BSONRepresentation(const fnd::Value::Dictionary& dictionary) {
    return BSONSerialization::BSONDataFromDictionary(dictionary);
}
inline fnd::Data BSONRepresentation(const fnd::Value::Array& array) {
    return BSONSerialization::BSONDataFromArray(array);
}
inline fnd::Result<fnd::Value> dictionaryWithBSON(const fnd::Data& data) {
    return BSONSerialization::dictionaryFromBSON(data);
}
inline fnd::Result<fnd::Value> arrayWithBSON(const fnd::Data& data) {
    return BSONSerialization::arrayFromBSON(data);
}
inline fnd::Result<fnd::Value> BSONValue(const fnd::Data& data) {
    return dictionaryWithBSON(data);
}

}  // namespace orv
