#pragma once

#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace orv {

// The JSON serializer: JSON text and data to and from fnd::Value.
// A JSON value is null, a boolean, a number, a string, an array or a
// dictionary; dates and data are not JSON. Numbers read from text keep their
// kind: integers as 64-bit integers, others as doubles.
class OVJSONSerialization {
public:
    // Writing options.
    static constexpr int kWritingPrettyPrinted = 1;
    // Reading options: a top level other than an array or dictionary is read
    // only with this flag.
    static constexpr int kReadingAllowFragments = 4;

    // Errors of reading and writing carry this domain and code.
    static constexpr const char* kErrorDomain = "NSCocoaErrorDomain";
    static constexpr int64_t kErrorCode = 3840;

    // Whether the value is an array or dictionary made only of JSON values,
    // with finite numbers: what the writer accepts at the top level.
    static bool isValidJSONObject(const fnd::Value& value);
    // Whether the value (of any kind) is made only of JSON values.
    static bool isJSONValue(const fnd::Value& value);

    static fnd::Result<fnd::Data> dataWithJSONObject(const fnd::Value& value, int options = 0);
    static fnd::Result<fnd::Value> JSONObjectWithData(const fnd::Data& data, int options = 0);

    // The text forms: the written bytes as UTF-8 text, and the text's bytes read.
    static fnd::Result<std::string> stringWithJSONObject(const fnd::Value& value, int options = 0);
    static fnd::Result<fnd::Value> JSONObjectWithString(const std::string& text, int options = 0);
};

}  // namespace orv
