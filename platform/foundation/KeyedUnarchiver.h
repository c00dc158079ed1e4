#pragma once

#include <cstdint>
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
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
//
// Archives from another process (a peer, a file handed over) are read with
// limits: only the archive names listed may appear, and the bytes and the
// number of objects are capped. An archive that names another class or passes
// a cap fails to open as a whole (kCoderReadCorruptError), before any object
// is made.
struct UnarchiveLimits {
    // The archive names an object may have; any name when absent.
    std::optional<std::set<std::string, std::less<>>> allowedClassNames;
    // The largest archive, in bytes; no cap when 0.
    size_t maxBytes = 0;
    // The most objects the archive may hold; no cap when 0.
    size_t maxObjects = 0;
};

class KeyedUnarchiver {
public:
    KeyedUnarchiver(KeyedUnarchiver&&) noexcept;
    KeyedUnarchiver& operator=(KeyedUnarchiver&&) noexcept;
    ~KeyedUnarchiver();

    // An unarchiver over the bytes; an error when they are not an archive.
    static Result<KeyedUnarchiver> unarchiverWithData(const Data& data);
    // The same within limits: an error when the archive passes one.
    static Result<KeyedUnarchiver> unarchiverWithData(const Data& data,
                                                      const UnarchiveLimits& limits);
    // The root stored by KeyedArchiver::archivedDataWithRootObject; none for
    // empty data, an error for bytes that are not an archive.
    static Result<ArchiveValue> unarchiveObjectWithData(const Data& data);
    static Result<ArchiveValue> unarchiveObjectWithData(const Data& data,
                                                        const UnarchiveLimits& limits);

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
