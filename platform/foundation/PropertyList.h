#pragma once

#include <filesystem>

#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace fnd {

inline constexpr const char* kPropertyListErrorDomain = "NSCocoaErrorDomain";
// Codes of the platform for property-list failures.
inline constexpr int64_t kPropertyListReadCorruptError = 3840;
inline constexpr int64_t kPropertyListWriteInvalidError = 3852;

// XML property lists (the platform's "plist" files).
class PropertyList {
public:
    // Parses an XML property list. A null value cannot be written, so it
    // never comes back from reading.
    static Result<Value> read(const Data& data);
    static Result<Value> readFile(const std::filesystem::path& path);

    // Serialises `value` as an XML property list. Fails for null values
    // anywhere inside.
    static Result<Data> write(const Value& value);
    // Writes atomically (temporary file, then rename).
    static Status writeFile(const Value& value, const std::filesystem::path& path);
};

}  // namespace fnd
