#pragma once

#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace orv {

// Reads the elements of one list of a document as the parser meets them, so that the caller
// makes its records from the text without a value for every element (see OVJSONListReading).
class OVJSONListReader {
public:
    virtual ~OVJSONListReader() = default;
    // The list opens. A list met again (its key written twice) starts the reading over: the
    // document keeps the last value of a key.
    virtual void listOpens() = 0;
    // Each element of the list comes between these two, as one plain value or as a container
    // with everything inside it.
    virtual void elementOpens() = 0;
    virtual void elementCloses() = 0;
    virtual void containerOpens(bool isArray) = 0;
    virtual void containerCloses() = 0;
    virtual void key(const std::string& key) = 0;
    // Null, a boolean, a number or a text, as the document would hold it. The reader may take
    // the value unless the document keeps it too.
    virtual void plainValue(fnd::Value& value, bool keptInDocument) = 0;
};

// A list of a document read by an OVJSONListReader: the list under `path` (the keys of the
// dictionaries leading to it from the top-level one). The document still holds the list; of
// an element that is a dictionary it keeps only the keys in `keptKeys` (with their values
// whole), any other element whole.
struct OVJSONListReading {
    std::vector<std::string> path;
    std::vector<std::string> keptKeys;
    OVJSONListReader* reader = nullptr;
};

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

    // The same reading of data (read where it lies), with one list handed to a reader: the
    // answer and its errors are those of JSONObjectWithData, but for the elements the reading
    // leaves out of the document.
    static fnd::Result<fnd::Value> JSONObjectWithData(const fnd::Data& data, int options,
                                                      const OVJSONListReading& reading);
};

}  // namespace orv
