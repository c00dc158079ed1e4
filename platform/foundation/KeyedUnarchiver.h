#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/foundation/ArchiveValue.h"
#include "platform/foundation/Coding.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Result.h"

namespace fnd {

// Reads archives written by KeyedArchiver. Objects are made through the class
// registry by archive name and filled by initWithCoder (or their property
// table); an object referenced twice comes back as one object, and a cycle
// finds the object already made.
//
// The archive is outside input: a reference to an object that does not
// exist, an unknown class or a value of the wrong kind reads as none or the
// neutral value of the call (false, 0, an empty text), never as a failure of
// the whole archive. Bytes that are not an archive at all fail to open, and a
// graph nested deeper than kMaxArchiveNesting fails the whole archive (error()).
class KeyedUnarchiver {
public:
    KeyedUnarchiver(KeyedUnarchiver&&) noexcept;
    KeyedUnarchiver& operator=(KeyedUnarchiver&&) noexcept;
    ~KeyedUnarchiver();

    // An unarchiver over the bytes; an error when they are not an archive.
    static Result<KeyedUnarchiver> unarchiverWithData(const Data& data);
    // The root stored by KeyedArchiver::archivedDataWithRootObject; none for
    // empty data, an error for bytes that are not an archive.
    static Result<ArchiveValue> unarchiveObjectWithData(const Data& data);

    // Values of the object being read (the top level outside any object).
    bool containsValue(std::string_view key) const;
    bool decodeBool(std::string_view key) const;
    int32_t decodeInt(std::string_view key) const;
    int32_t decodeInt32(std::string_view key) const;
    int64_t decodeInt64(std::string_view key) const;
    int64_t decodeInteger(std::string_view key) const;
    float decodeFloat(std::string_view key) const;
    double decodeDouble(std::string_view key) const;
    // The value with its objects rebuilt; none when absent, and once the
    // archive has failed.
    ArchiveValue decodeObject(std::string_view key);

    // Why the archive failed while being read (kCoderReadCorruptError for a
    // graph nested too deeply), or null.
    const Error* error() const;

private:
    struct State;
    explicit KeyedUnarchiver(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace fnd
