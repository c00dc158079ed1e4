#pragma once

#include "platform/foundation/ArchiveNesting.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace fnd {

// The layout shared by KeyedArchiver and KeyedUnarchiver.
//
// The archive is a property list:
//     {"$version": 1, "$top": {key: value, ...},
//      "$objects": [{"$class": archive name, "$values": {key: value, ...}}, ...]}
// where an object is written as {"$ref": index into "$objects"} and a plain
// dictionary as {"$dict": {...}}, so that the two never meet; arrays hold
// their elements in the same forms; every other value stands as itself.
//
// Its bytes: the magic "OVKA", the format byte 1, then the root value in a
// tagged binary form that keeps every number's kind and width.
namespace keyed_archive {

inline constexpr const char* kVersionKey = "$version";
inline constexpr const char* kTopKey = "$top";
inline constexpr const char* kObjectsKey = "$objects";
inline constexpr const char* kClassKey = "$class";
inline constexpr const char* kValuesKey = "$values";
inline constexpr const char* kReferenceKey = "$ref";
inline constexpr const char* kDictionaryKey = "$dict";
inline constexpr int64_t kVersion = 1;

// Nesting of the layout's values deeper than this is refused when reading. The archive's own
// limit (kMaxArchiveNesting, enforced by the archiver and unarchiver) bounds it: objects are
// flat in "$objects", an object's values sit four levels down, and an archived dictionary takes
// two levels ({"$dict": {...}}), a list one.
inline constexpr int kMaxValueDepth = 2 * kMaxArchiveNesting + 5;

Data bytesFromPropertyList(const Value& root);
// Checks every length against the input; anything that does not fit gives
// kCoderReadCorruptError. A claimed count never reserves memory ahead of the
// elements really read.
Result<Value> propertyListFromBytes(const Data& data);

}  // namespace keyed_archive
}  // namespace fnd
