#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/model/archive/AnyCoderConstants.h"
#include "app/core/model/archive/AnyCoding.h"
#include "app/core/model/archive/TransactionTypeResolver.h"
#include "platform/foundation/ArchiveValue.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace orv {

// The archive container of records. It has two forms:
//
// - Keyed form (made over a fnd::KeyedArchiver or fnd::KeyedUnarchiver):
//   every call is passed to that coder under the full key, nothing shortened
//   or skipped. Absent lists read as none.
// - Dictionary form (made with the plain constructor or over a dictionary):
//   builds or reads one dictionary. Keys are replaced by their two-character
//   codes (AnyCoderConstants), empty values are not written, nested records
//   become dictionaries holding their class code under "1" and their index in
//   the archive's object table under "2" (a record met again: only "2"), a
//   transaction type is stored as "1", "2" and its identifier under "3".
//   Absent lists read as empty lists. archivedDataWithRootObject turns a
//   record or a list of records into one BSON document.
//
// Reading never trusts the archive: an unknown class, a reference to a record
// not yet decoded or a value of the wrong kind reads as none or the call's
// neutral value. Nesting past fnd::kMaxArchiveNesting fails the whole archive,
// writing or reading (error()). A coder belongs to one thread.
class AnyCoder {
public:
    static constexpr const char* kErrorDomain = "AnyCoder";
    // "Unsupported BSON Type": a value that the document cannot hold, or an
    // element type the reader does not know.
    static constexpr int64_t kUnsupportedTypeError = 1;
    // The data is not a readable document (lengths that do not fit, ...).
    static constexpr int64_t kUnreadableDataError = 2;
    // The root is neither a record nor a list.
    static constexpr int64_t kUnsupportedRootError = 3;
    // Records, lists and dictionaries nest deeper than fnd::kMaxArchiveNesting
    // (writing or reading); no partial archive or graph is given then.
    static constexpr int64_t kNestingTooDeepError = 4;

    // Dictionary form over a new empty dictionary (`init`).
    AnyCoder();
    // Dictionary form over the given entries (`initWithDictionary:`).
    explicit AnyCoder(fnd::Value::Dictionary dictionary);
    // Keyed form, writing or reading (`initWithNSCoder:`). The coder must
    // outlive this container.
    explicit AnyCoder(fnd::KeyedArchiver& archiver);
    explicit AnyCoder(fnd::KeyedUnarchiver& unarchiver);
    ~AnyCoder();
    AnyCoder(const AnyCoder&) = delete;
    AnyCoder& operator=(const AnyCoder&) = delete;

    // MARK: Whole archives (dictionary form)

    // A record as its dictionary, a list as {"0": [elements]}, as BSON bytes.
    // Fails for any other root, for a value the document cannot hold
    // ("Cannot serialize class: %@") and for nesting past
    // fnd::kMaxArchiveNesting; no partial data then.
    static fnd::Result<fnd::Data> archivedDataWithRootObject(const fnd::ArchiveValue& root);
    // None for empty data; a list for a document with "0"; else the record
    // the document describes, or its raw dictionary when it names no record
    // class. Fails for bytes that are not a readable document and for nesting
    // past fnd::kMaxArchiveNesting.
    static fnd::Result<fnd::ArchiveValue> unarchiveObjectWithData(const fnd::Data& data);

    // The resolver of transaction types (see TransactionTypeResolver); null
    // unregisters it. Without one, a transaction type's identifier is read
    // through its "identifier" property and a read one is made new through
    // the class registry with that identifier.
    static void setTransactionTypeResolver(std::shared_ptr<TransactionTypeResolver> resolver);

    // MARK: Form and contents

    // True in keyed form.
    bool isKeyed() const;
    // The entries of the dictionary form (empty in keyed form).
    const fnd::Value::Dictionary& dictionary() const;
    // The first failure of this coder's archive: a value it could not write
    // ("Cannot serialize class: %@"), or nesting past fnd::kMaxArchiveNesting
    // while writing or reading; null when none. A keyed-form coder reports its
    // archiver's failures through fnd::KeyedArchiver::finishEncoding (and its
    // unarchiver's through fnd::KeyedUnarchiver::error) instead.
    const fnd::Error* error() const;

    // MARK: Writing (key: the full property name)

    // Dictionary form: stored only when true.
    void encodeBool(bool value, std::string_view key);
    // Dictionary form: 32-bit integer, stored only when non-zero.
    void encodeInt(int32_t value, std::string_view key);
    void encodeInt32(int32_t value, std::string_view key);
    // Dictionary form: 64-bit integer, stored only when non-zero.
    void encodeInt64(int64_t value, std::string_view key);
    void encodeInteger(int64_t value, std::string_view key);
    // Dictionary form: a double holding the single-precision value, only
    // when non-zero.
    void encodeFloat(float value, std::string_view key);
    void encodeDouble(double value, std::string_view key);
    // Dictionary form: stored only when not empty.
    void encodeString(std::string_view value, std::string_view key);
    // Dictionary form: stored only when a list with at least one element.
    // Accepts a plain array, a std::vector of records, or an ArchiveValue
    // array.
    void encodeArray(const fnd::ArchiveValue& list, std::string_view key);
    // Any value but none: records, lists, texts, numbers, dates, data,
    // dictionaries of plain values.
    void encodeObject(const fnd::ArchiveValue& value, std::string_view key);

    // MARK: Reading (key: the full property name)

    // Any stored number serves any numeric call; absent or not a number: 0.
    bool decodeBoolForKey(std::string_view key) const;
    int32_t decodeIntForKey(std::string_view key) const;
    int32_t decodeInt32ForKey(std::string_view key) const;
    int64_t decodeInt64ForKey(std::string_view key) const;
    int64_t decodeIntegerForKey(std::string_view key) const;
    float decodeFloatForKey(std::string_view key) const;
    double decodeDoubleForKey(std::string_view key) const;
    // The text; the empty text when absent or not a text.
    std::string decodeStringForKey(std::string_view key) const;
    // The list with its records rebuilt. Dictionary form: an empty list when
    // absent or not a list. Keyed form: the value as stored (none when
    // absent, and when it is not a list).
    fnd::ArchiveValue decodeArrayForKey(std::string_view key);
    // The same list (C++ lists are all mutable): an empty one when absent in
    // the dictionary form, none when absent in the keyed form.
    fnd::ArchiveValue decodeMutableArrayForKey(std::string_view key);
    // The value with its records rebuilt; none when absent.
    fnd::ArchiveValue decodeObjectForKey(std::string_view key);
    // True when a value is stored under the key's code or its full name.
    bool containsValueForKey(std::string_view key) const;

    // Typed conveniences over the calls above.
    template <typename T>
    std::shared_ptr<T> decodeObjectOfClass(std::string_view key) {
        return decodeObjectForKey(key).objectAs<T>();
    }
    template <typename T>
    std::vector<std::shared_ptr<T>> decodeObjectsOfClass(std::string_view key) {
        return decodeArrayForKey(key).objectsOf<T>();
    }
    // The date stored under the key; none when absent or not a date.
    std::optional<fnd::Date> decodeDateForKey(std::string_view key);

    // MARK: Property tables

    // Writes the named properties of `object`, read through its class's
    // property table, each with the call its type asks for: bool → Bool;
    // 8-, 16- and 32-bit integers → Int32; 64-bit integers → Integer; float →
    // Float; double → Double; text → String; lists → Array; anything else →
    // Object. A name the table does not hold is skipped.
    void encodeProperties(const fnd::Object& object, std::span<const std::string_view> keys);
    // Reads the named properties back into `object` with the matching calls,
    // in the given order. A value that does not fit leaves the property as
    // it was.
    void decodeProperties(fnd::Object& object, std::span<const std::string_view> keys);
    void encodeProperty(const fnd::Object& object, std::string_view key);
    void decodeProperty(fnd::Object& object, std::string_view key);

    // MARK: Conversion steps (dictionary form)

    // A value as it is stored: records to dictionaries, lists element by
    // element, other values unchanged (texts cut at an embedded zero).
    fnd::Value encodeObject(const fnd::ArchiveValue& value);
    // A record as its full dictionary, short form or back-reference.
    fnd::Value::Dictionary encodeAppObject(const fnd::ObjectPtr& object);
    // A list as the array of its stored elements.
    fnd::Value::Array encodeArray(const fnd::ArchiveValue& list);
    // The short form of a transaction type; none for every other class.
    std::optional<fnd::Value::Dictionary> encodeAppObjectWithFullObjectOptimization(
        const fnd::ObjectPtr& object, std::string_view className);
    // A stored value back: dictionaries through decodeDictionary, arrays
    // element by element, anything else as stored.
    fnd::ArchiveValue decodeObject(const fnd::Value& stored);
    fnd::ArchiveValue decodeDictionary(const fnd::Value::Dictionary& dictionary);
    fnd::ArchiveValue decodeArray(const fnd::Value::Array& array);
    // The transaction type of a short-form dictionary; null for anything else.
    fnd::ObjectPtr decodeAppObjectWithFullObjectOptimization(
        const fnd::Value::Dictionary& dictionary);

    // MARK: Table look-ups

    // The code of a property name, or the name itself.
    static std::string shortKey(std::string_view key);
    // The class code of a class name, or the name itself.
    static std::string shortClassName(std::string_view className);
    // The class name of a code, or the value itself.
    static std::string classNameFromShort(std::string_view code);
    // The stored value under the key's code, else under its full name; null
    // when neither holds one (and in keyed form).
    const fnd::Value* fromDictionaryForKey(std::string_view key) const;

private:
    struct Archive;
    // A reader of a record inside an archive being read: it borrows the record's dictionary,
    // which outlives it, instead of copying the record with everything nested in it.
    AnyCoder(const fnd::Value::Dictionary& reading, std::shared_ptr<Archive> archive);
    // A writer of a record inside an archive being written.
    explicit AnyCoder(std::shared_ptr<Archive> archive);
    std::shared_ptr<Archive> archive();
    // Gives the records inside a value of a record of an unknown class their indexes, each
    // as its raw dictionary.
    void takeIndexesInside(const fnd::Value& value);
    // decodeDictionary within its level.
    fnd::ArchiveValue decodeRecord(const fnd::Value::Dictionary& dictionary);
    static fnd::ArchiveValue outermost(const Archive& archive, fnd::ArchiveValue read);
    void store(std::string_view key, fnd::Value value);
    void fail(std::string reason);

    fnd::Value::Dictionary dictionary_;
    // What the reading calls read: the dictionary given to a reader, or dictionary_.
    const fnd::Value::Dictionary* reading_ = &dictionary_;
    fnd::KeyedArchiver* archiver_ = nullptr;
    fnd::KeyedUnarchiver* unarchiver_ = nullptr;
    // The object table (and first failure) shared by every coder of one
    // archive; made on first use.
    std::shared_ptr<Archive> archive_;
};

}  // namespace orv
