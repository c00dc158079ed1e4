#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/foundation/ArchiveValue.h"
#include "platform/foundation/Coding.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"

namespace fnd {

inline constexpr const char* kKeyedArchiveErrorDomain = "NSCocoaErrorDomain";
// Codes of the platform for coder failures.
inline constexpr int64_t kCoderReadCorruptError = 4864;
inline constexpr int64_t kCoderInvalidValueError = 4866;

// Writes an object graph as a keyed archive: every object once, shared
// objects and cycles as references, each object under its archive name (the
// class registry's name, see ClassRegistry.h), every number with the width it
// was written with.
//
// An object takes part when it implements Coding, or else through its
// property table (every property that is not read-only). The archive is a
// property list of our own layout in a compact binary form; only
// KeyedUnarchiver reads it back.
//
//     KeyedArchiver archiver;
//     archiver.encodeObject(entry, "Data");
//     Result<Data> bytes = archiver.finishEncoding();
class KeyedArchiver {
public:
    // The key under which archivedDataWithRootObject stores its root.
    static constexpr const char* kRootKey = "root";

    KeyedArchiver();
    ~KeyedArchiver();
    KeyedArchiver(const KeyedArchiver&) = delete;
    KeyedArchiver& operator=(const KeyedArchiver&) = delete;

    // The bytes of an archive holding `root` under kRootKey.
    static Result<Data> archivedDataWithRootObject(const ArchiveValue& root);

    // Values of the object being written (the top level outside any object).
    // A later value under the same key replaces the earlier one.
    void encodeBool(bool value, std::string_view key);
    void encodeInt(int32_t value, std::string_view key);
    void encodeInt32(int32_t value, std::string_view key);
    void encodeInt64(int64_t value, std::string_view key);
    void encodeInteger(int64_t value, std::string_view key);
    void encodeFloat(float value, std::string_view key);
    void encodeDouble(double value, std::string_view key);
    // Any value: plain values, objects, arrays and dictionaries of them.
    // None stores nothing.
    void encodeObject(const ArchiveValue& value, std::string_view key);

    // Ends the archive and gives its bytes, or the first failure met while
    // writing (an object of a class the registry does not know, or one that
    // has neither Coding nor a property table, or a graph nested deeper than
    // kMaxArchiveNesting). Further calls give the same.
    Result<Data> finishEncoding();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace fnd
