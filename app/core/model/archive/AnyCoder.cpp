/*
 * Writes records to a compact BSON document and reads them back, or passes the same calls on to a
 * keyed archiver or unarchiver. In the document form the typed calls leave out zeros, false, empty
 * texts and empty lists, and tables shorten keys and class names. Each full record gets a nested
 * coder; the coders of one archive share an object table that numbers the records, so that a
 * repeated or cyclic one becomes a reference by index. Failures are noted in that table while the
 * walk goes on, so a result counts only once error() has been asked.
 */
#include "app/core/model/archive/AnyCoder.h"

#include <mutex>
#include <unordered_map>
#include <utility>

#include "app/core/foundation/mapping/BSONSerialization.h"
#include "platform/foundation/ArchiveNesting.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/KeyValueCoding.h"
#include "platform/foundation/PropertyTable.h"

namespace orv {

namespace {

// Keys that a record's dictionary reserves for itself: "1" the class code, "2" its index in the
// archive, "3" the identifier in the short form. A field whose short key were one of these would
// overwrite the entry on writing and be taken for it on reading.
constexpr const char* kClassNameKey = "1";
constexpr const char* kIndexKey = "2";
constexpr const char* kIdentifierKey = "3";
// Marks a document whose root is a list; without this key the whole document is read as one
// record.
constexpr const char* kRootArrayKey = "0";
constexpr const char* kTransactionTypeClassName = "TransactionType";

// Built on first use, so the order in which source files initialise their statics does not matter.
// The lock guards the slot and not what the resolver does.
std::mutex& resolverMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<TransactionTypeResolver>& resolverSlot() {
    static std::shared_ptr<TransactionTypeResolver> resolver;
    return resolver;
}

// Returns a shared pointer copied under the lock, so a resolver that another thread replaces
// meanwhile stays alive until this caller is done with it.
std::shared_ptr<TransactionTypeResolver> currentResolver() {
    std::lock_guard lock(resolverMutex());
    return resolverSlot();
}

// A text as the document stores it: up to an embedded zero character.
std::string cutAtZero(std::string_view text) {
    // Without a zero, find gives npos and substr takes the whole text. With one, "ab\0cd" becomes
    // "ab".
    return std::string(text.substr(0, text.find('\0')));
}

// A plain value as stored: texts (and dictionary keys) cut at an embedded
// zero, everything else unchanged. None when its lists and dictionaries nest
// deeper than `room` levels.
std::optional<fnd::Value> storedPlain(const fnd::Value& value, int room) {
    if (const auto* text = value.string()) {
        return text->find('\0') == std::string::npos ? value : fnd::Value(cutAtZero(*text));
    }
    const auto* array = value.array();
    const auto* dictionary = value.dictionary();
    if (array == nullptr && dictionary == nullptr) {
        return value;
    }
    // Room is spent by containers and not by plain values: with room 1 a list of numbers passes,
    // since its elements are returned before this test, while a list inside that list arrives with
    // room 0 and fails.
    if (room <= 0) {
        return std::nullopt;
    }
    if (array != nullptr) {
        fnd::Value::Array elements;
        elements.reserve(array->size());
        for (const auto& element : *array) {
            std::optional<fnd::Value> stored = storedPlain(element, room - 1);
            // One part that is too deep gives up the whole value, so a list or dictionary is never
            // stored with a piece missing.
            if (!stored) {
                return std::nullopt;
            }
            elements.push_back(std::move(*stored));
        }
        return fnd::Value(std::move(elements));
    }
    fnd::Value::Dictionary entries;
    for (const auto& [key, entry] : *dictionary) {
        std::optional<fnd::Value> stored = storedPlain(entry, room - 1);
        if (!stored) {
            return std::nullopt;
        }
        // Two keys that differ only after an embedded zero become the same key here, and the entry
        // met last replaces the earlier one.
        entries.insert_or_assign(cutAtZero(key), std::move(*stored));
    }
    return fnd::Value(std::move(entries));
}

fnd::Value index64(size_t index) {
    return fnd::Value::integer(static_cast<int64_t>(index));
}

// The first object met in a value, for naming it in a failure.
std::string classNameInside(const fnd::ArchiveValue& value) {
    // Searches depth first, list elements before dictionary entries, and gives an empty text when
    // no record is inside.
    if (value.isObject()) {
        return value.object()->className();
    }
    for (const auto& element : value.elements()) {
        if (std::string name = classNameInside(element); !name.empty()) {
            return name;
        }
    }
    for (const auto& [key, entry] : value.entries()) {
        if (std::string name = classNameInside(entry); !name.empty()) {
            return name;
        }
    }
    return {};
}

// The coder call a property's type asks for (see encodeProperties).
enum class PropertyCall { Bool, Int32, Integer, Float, Double, String, Array, Object };

// Both encodeProperty and decodeProperty choose their coder call here, so a type is read by the
// counterpart of the call that wrote it. Moving a type to another case changes how existing
// archives of it are read.
PropertyCall propertyCall(const fnd::PropertyDefinition& property) {
    const std::string& type = property.type;
    if (type == "B") {
        return PropertyCall::Bool;
    }
    // The size test comes first because type[0] needs a character and because a longer type may
    // begin with one of these letters.
    if (type.size() == 1 && std::string_view("cCsSiI").find(type[0]) != std::string_view::npos) {
        return PropertyCall::Int32;
    }
    if (type == "q" || type == "Q" || type == "l" || type == "L") {
        return PropertyCall::Integer;
    }
    if (type == "f") {
        return PropertyCall::Float;
    }
    if (type == "d") {
        return PropertyCall::Double;
    }
    if (type == fnd::kStringTypeCode) {
        return PropertyCall::String;
    }
    // Sets share the list form, and so does a property that names a class for its elements,
    // whatever its own type says.
    if (type == fnd::kArrayTypeCode || type == fnd::kSetTypeCode ||
        !property.elementClassName.empty()) {
        return PropertyCall::Array;
    }
    return PropertyCall::Object;
}

}  // namespace

// The object table of one archive, shared by the coders of its nested records.
struct AnyCoder::Archive {
    // Writing: the records in the order they took their indexes, kept alive so that the
    // identity index never meets a reused address, and found again by identity or, for a
    // record equal to one written before, through its hash.
    std::vector<fnd::ObjectPtr> written;
    // Raw pointers are enough as keys, because `written` holds the records for as long as the
    // table lives.
    std::unordered_map<const fnd::Object*, size_t> byIdentity;
    // From a hash to an index in `written`. Unequal records can share a hash, so a hit still has
    // to pass isEqual.
    std::unordered_multimap<size_t, size_t> byHash;
    // Reading: each record under the index its archive gave it ("2"), so that a record read
    // as a raw dictionary, or read in another order than written, moves no later index.
    std::unordered_map<int64_t, fnd::ArchiveValue> readByIndex;
    // The first failure of any coder on this archive; later ones do not replace it.
    std::optional<fnd::Error> failure;
    // Containers (records, lists, dictionaries) open on the current path, as
    // the BSON document counts them; past the limit the archive fails.
    int nesting = 0;
    bool tooDeep = false;

    // Opens one container on the current path, or fails the archive (once
    // failed, nothing deeper is read or written).
    bool enter() {
        // The flag is tested beside the count because the count falls again as levels close.
        // Without the flag, a failed archive would go on with the next branch that is shallow
        // enough.
        if (tooDeep || nesting >= fnd::kMaxArchiveNesting) {
            failTooDeep();
            return false;
        }
        ++nesting;
        return true;
    }

    void failTooDeep() {
        if (tooDeep) {
            return;
        }
        tooDeep = true;
        // The first failure is the one reported.
        if (!failure) {
            failure = fnd::Error(kErrorDomain, kNestingTooDeepError,
                                 {{fnd::kLocalizedDescriptionKey,
                                   "The archive nests deeper than " +
                                       std::to_string(fnd::kMaxArchiveNesting) + " levels"}});
        }
    }

    // One container open for the life of the level.
    class Level {
    public:
        // The outcome of enter() is kept, so a refused level does not lower a count it never
        // raised. Every container must ask the level whether it is open before it reads or writes
        // anything inside.
        explicit Level(Archive& archive) : archive_(archive), open_(archive.enter()) {}
        ~Level() {
            if (open_) {
                --archive_.nesting;
            }
        }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;
        explicit operator bool() const { return open_; }

    private:
        Archive& archive_;
        bool open_;
    };

    // The index of the record, or of a record equal to it, already written.
    std::optional<size_t> indexOfWritten(const fnd::ObjectPtr& object) const {
        // Identity comes first: it costs one look-up and finds the record even if its fields, and
        // so its hash, have changed since it was written.
        if (auto found = byIdentity.find(object.get()); found != byIdentity.end()) {
            return found->second;
        }
        std::optional<size_t> first;
        auto [begin, end] = byHash.equal_range(object->hash());
        for (auto it = begin; it != end; ++it) {
            // Entries with equal hashes come in no promised order, so the lowest matching index is
            // kept: if 5 and then 2 both match, the answer is 2. Testing the index first also
            // saves a comparison that could not improve the answer.
            if ((!first || it->second < *first) && written[it->second]->isEqual(*object)) {
                first = it->second;
            }
        }
        return first;
    }

    size_t addWritten(const fnd::ObjectPtr& object) {
        // The index is the size before the record is added, so numbering starts at 0 and
        // `written[index]` is the record. The hash is stored as it is at this moment.
        const size_t index = written.size();
        written.push_back(object);
        byIdentity.emplace(object.get(), index);
        byHash.emplace(object->hash(), index);
        return index;
    }
};

AnyCoder::AnyCoder() = default;

AnyCoder::AnyCoder(fnd::Value::Dictionary dictionary) : dictionary_(std::move(dictionary)) {}

AnyCoder::AnyCoder(fnd::KeyedArchiver& archiver) : archiver_(&archiver) {}

AnyCoder::AnyCoder(fnd::KeyedUnarchiver& unarchiver) : unarchiver_(&unarchiver) {}

// Used for a record being read. The dictionary is pointed to and not copied, so it has to outlive
// the coder; the table is the one of the enclosing archive.
AnyCoder::AnyCoder(const fnd::Value::Dictionary& reading, std::shared_ptr<Archive> archive)
    : reading_(&reading), archive_(std::move(archive)) {}

AnyCoder::AnyCoder(std::shared_ptr<Archive> archive) : archive_(std::move(archive)) {}

AnyCoder::~AnyCoder() = default;

// The table is made when first needed, and a coder that was given one keeps it. Callers hold the
// shared pointer, so nested coders and their parent work on the same numbering and failure.
std::shared_ptr<AnyCoder::Archive> AnyCoder::archive() {
    if (!archive_) {
        archive_ = std::make_shared<Archive>();
    }
    return archive_;
}

// Notes the failure and returns, so the caller has to supply a harmless value and go on. A failure
// already noted is kept, since it is nearest to the cause.
void AnyCoder::fail(std::string reason) {
    auto shared = archive();
    if (shared->failure) {
        return;
    }
    shared->failure = fnd::Error(kErrorDomain, kUnsupportedTypeError,
                                 {{fnd::kLocalizedDescriptionKey, "Unsupported BSON Type"},
                                  {"NSLocalizedFailureReason", std::move(reason)}});
}

void AnyCoder::setTransactionTypeResolver(std::shared_ptr<TransactionTypeResolver> resolver) {
    std::lock_guard lock(resolverMutex());
    resolverSlot() = std::move(resolver);
}

// MARK: Whole archives

fnd::Result<fnd::Data> AnyCoder::archivedDataWithRootObject(const fnd::ArchiveValue& root) {
    AnyCoder coder;
    fnd::Value::Dictionary document;
    // A record becomes the document itself, with its class code and index at the top level; a list
    // needs a key to stand under, since a document is a dictionary.
    if (root.isObject()) {
        document = coder.encodeAppObject(root.object());
    } else if (root.isArray()) {
        // The document that holds the list is a level of its own.
        Archive::Level wrapper(*coder.archive());
        document.emplace(kRootArrayKey, fnd::Value(coder.encodeArray(root)));
    } else {
        return fnd::Error(kErrorDomain, kUnsupportedRootError,
                          {{fnd::kLocalizedDescriptionKey,
                            "Only a record or a list of records can be archived"}});
    }
    // Asked once after the whole walk, because the encoding steps answer a failure with an empty
    // or null value that looks like any other.
    if (const fnd::Error* failure = coder.error()) {
        return *failure;
    }
    return BSONSerialization::BSONDataFromDictionary(document);
}

fnd::Result<fnd::ArchiveValue> AnyCoder::unarchiveObjectWithData(const fnd::Data& data) {
    // No data means nothing was archived: the answer is none, without an error.
    if (data.empty()) {
        return fnd::ArchiveValue();
    }
    fnd::Result<fnd::Value> document = BSONSerialization::dictionaryFromBSON(data);
    if (!document) {
        const fnd::Error& cause = document.error();
        // An unknown BSON type is kept apart from plain damage, so a caller can tell the two by
        // code. The details of the cause are passed on, with the description replaced.
        const bool unknownType = cause.code == BSONSerialization::kUnsupportedTypeError;
        fnd::Value::Dictionary userInfo = cause.userInfo;
        userInfo[fnd::kLocalizedDescriptionKey] =
            unknownType ? "Unsupported BSON Type" : "The data is not a readable archive";
        return fnd::Error(kErrorDomain, unknownType ? kUnsupportedTypeError : kUnreadableDataError,
                          std::move(userInfo));
    }
    const fnd::Value::Dictionary* dictionary = document->dictionary();
    if (dictionary == nullptr) {
        return fnd::Error(kErrorDomain, kUnreadableDataError,
                          {{fnd::kLocalizedDescriptionKey, "The data is not a readable archive"}});
    }
    // The coder reads from the dictionary inside `document`, which lives to the end of this
    // function; a null table makes the coder create its own.
    AnyCoder coder(*dictionary, nullptr);
    fnd::ArchiveValue root = dictionary->contains(kRootArrayKey)
                                 ? coder.decodeMutableArrayForKey(kRootArrayKey)
                                 : coder.decodeDictionary(*dictionary);
    if (const fnd::Error* failure = coder.error()) {
        return *failure;
    }
    return root;
}

// MARK: Form and contents

bool AnyCoder::isKeyed() const {
    return archiver_ != nullptr || unarchiver_ != nullptr;
}

const fnd::Value::Dictionary& AnyCoder::dictionary() const {
    return *reading_;
}

// Does not create a table: a coder that has none yet has not failed either. The pointer leads into
// the table, so it is good for as long as that lives.
const fnd::Error* AnyCoder::error() const {
    return archive_ && archive_->failure ? &*archive_->failure : nullptr;
}

// MARK: Writing

void AnyCoder::store(std::string_view key, fnd::Value value) {
    // Writing a key again replaces its value, so the last write counts.
    dictionary_.insert_or_assign(shortKey(key), std::move(value));
}

// A false is left out, since decodeBoolForKey gives false for a missing key. A coder that was made
// for reading a keyed archive ignores the call, as do the other writing calls below.
void AnyCoder::encodeBool(bool value, std::string_view key) {
    if (isKeyed()) {
        if (archiver_) {
            archiver_->encodeBool(value, key);
        }
        return;
    }
    if (value) {
        store(key, fnd::Value(true));
    }
}

void AnyCoder::encodeInt(int32_t value, std::string_view key) {
    encodeInt32(value, key);
}

void AnyCoder::encodeInt32(int32_t value, std::string_view key) {
    if (isKeyed()) {
        if (archiver_) {
            archiver_->encodeInt32(value, key);
        }
        return;
    }
    // Zero is what a missing key reads as, so it takes no space. The consequence is that
    // containsValueForKey cannot tell a written 0 from a field that was never written.
    if (value != 0) {
        store(key, fnd::Value::integer(value, fnd::Value::IntWidth::W32));
    }
}

void AnyCoder::encodeInt64(int64_t value, std::string_view key) {
    if (isKeyed()) {
        if (archiver_) {
            archiver_->encodeInt64(value, key);
        }
        return;
    }
    if (value != 0) {
        store(key, fnd::Value::integer(value, fnd::Value::IntWidth::W64));
    }
}

// A keyed archiver has a call of its own for this kind of integer; otherwise it goes the 64-bit
// way, which also deals with a coder that is reading.
void AnyCoder::encodeInteger(int64_t value, std::string_view key) {
    if (archiver_) {
        archiver_->encodeInteger(value, key);
        return;
    }
    encodeInt64(value, key);
}

void AnyCoder::encodeFloat(float value, std::string_view key) {
    if (isKeyed()) {
        if (archiver_) {
            archiver_->encodeFloat(value, key);
        }
        return;
    }
    if (value != 0) {
        // Widening a float to double is exact, so the narrowing in decodeFloatForKey gives the
        // same float back.
        store(key, fnd::Value::real(static_cast<double>(value)));
    }
}

void AnyCoder::encodeDouble(double value, std::string_view key) {
    if (isKeyed()) {
        if (archiver_) {
            archiver_->encodeDouble(value, key);
        }
        return;
    }
    if (value != 0) {
        store(key, fnd::Value::real(value));
    }
}

void AnyCoder::encodeString(std::string_view value, std::string_view key) {
    if (isKeyed()) {
        if (archiver_) {
            archiver_->encodeObject(fnd::Value(value), key);
        }
        return;
    }
    // Cut before the test for empty: a text that begins with a zero character becomes empty and is
    // left out, as an empty one is. A keyed archiver above receives the text uncut.
    std::string stored = cutAtZero(value);
    if (!stored.empty()) {
        store(key, fnd::Value(std::move(stored)));
    }
}

void AnyCoder::encodeArray(const fnd::ArchiveValue& list, std::string_view key) {
    if (isKeyed()) {
        if (archiver_) {
            archiver_->encodeObject(list, key);
        }
        return;
    }
    // An empty list is left out, and decodeArrayForKey answers the missing key with an empty list.
    if (list.isArray() && list.count() > 0) {
        store(key, fnd::Value(encodeArray(list)));
    }
}

void AnyCoder::encodeObject(const fnd::ArchiveValue& value, std::string_view key) {
    if (isKeyed()) {
        if (archiver_) {
            archiver_->encodeObject(value, key);
        }
        return;
    }
    if (value.isNone()) {
        return;
    }
    fnd::Value stored = encodeObject(value);
    // A null comes from a value that failed to encode as well as from one that was null; either
    // way no entry is written under the key.
    if (!stored.isNull()) {
        store(key, std::move(stored));
    }
}

// MARK: Conversion steps

fnd::Value AnyCoder::encodeObject(const fnd::ArchiveValue& value) {
    switch (value.kind()) {
        case fnd::ArchiveValue::Kind::Value: {
            auto shared = archive();
            // The levels already open are taken off the limit, so a plain value deep inside nested
            // records may itself nest less than one near the root.
            std::optional<fnd::Value> stored =
                storedPlain(value.value(), fnd::kMaxArchiveNesting - shared->nesting);
            if (!stored) {
                shared->failTooDeep();
                return fnd::Value();
            }
            return std::move(*stored);
        }
        // A null record pointer becomes a null value. Testing it here keeps it apart from a real
        // record, which gives a dictionary.
        case fnd::ArchiveValue::Kind::Object:
            return value.object() ? fnd::Value(encodeAppObject(value.object())) : fnd::Value();
        case fnd::ArchiveValue::Kind::Array:
            return fnd::Value(encodeArray(value));
        case fnd::ArchiveValue::Kind::Dictionary:
            // A dictionary is stored with its entries unchanged, so it cannot
            // carry records.
            fail("Cannot serialize class: " + classNameInside(value));
            return fnd::Value();
    }
    return fnd::Value();
}

fnd::Value::Array AnyCoder::encodeArray(const fnd::ArchiveValue& list) {
    Archive::Level level(*archive());
    if (!level) {
        return {};
    }
    fnd::Value::Array stored;
    for (const auto& element : list.elements()) {
        // An element that cannot be encoded still takes its place as a null or an empty container,
        // so the positions of the others do not shift.
        stored.push_back(encodeObject(element));
    }
    return stored;
}

fnd::Value::Dictionary AnyCoder::encodeAppObject(const fnd::ObjectPtr& object) {
    if (!object) {
        return {};
    }
    auto shared = archive();
    // A back-reference or short form is a document of its own, and counts.
    Archive::Level level(*shared);
    if (!level) {
        return {};
    }
    // If record A holds B and B points back to A, A has index 0, B has 1, and the inner A is
    // written as {"2": 0}. An equal but separate record is also written as a reference, so reading
    // gives one shared object where there were two.
    if (std::optional<size_t> index = shared->indexOfWritten(object)) {
        return {{kIndexKey, index64(*index)}};
    }
    const std::string className = object->className();
    // Tried before the cast to AnyCoding, so a transaction type is shortened whether or not it
    // could write itself in full.
    if (auto shortForm = encodeAppObjectWithFullObjectOptimization(object, className)) {
        return std::move(*shortForm);
    }
    const auto* coding = dynamic_cast<const AnyCoding*>(object.get());
    if (coding == nullptr) {
        fail("Cannot serialize class: " + className);
        return {};
    }
    // Pre-order numbering: the record takes its index before its own values
    // are written, so a cycle back to it becomes a back-reference.
    AnyCoder nested(shared);
    nested.dictionary_.emplace(kClassNameKey, fnd::Value(shortClassName(className)));
    nested.dictionary_.emplace(kIndexKey, index64(shared->addWritten(object)));
    // The level opened above stays open during this call, so containers written by the record
    // count on top of its own. The call may come back into encodeAppObject through the nested
    // coder's fields.
    coding->encodeWithAnyCoder(nested);
    return std::move(nested.dictionary_);
}

// Writes a transaction type as its identifier, class code and index, such as {"1": code, "2": 4,
// "3": 12}, and answers none for other classes so that the caller goes on in full. It takes an
// index like a full record, which lets later occurrences refer to it.
std::optional<fnd::Value::Dictionary> AnyCoder::encodeAppObjectWithFullObjectOptimization(
    const fnd::ObjectPtr& object, std::string_view className) {
    if (!object || className != kTransactionTypeClassName) {
        return std::nullopt;
    }
    int64_t identifier = 0;
    // An installed resolver decides alone. Without one the record's "identifier" property is used,
    // and 0 is written when it has none.
    if (auto resolver = currentResolver()) {
        identifier = resolver->identifierOfTransactionType(*object);
    } else if (auto value = fnd::valueForKey(*object, "identifier")) {
        identifier = value->value().integerValue();
    }
    return fnd::Value::Dictionary{
        {kIdentifierKey, fnd::Value::integer(identifier)},
        {kClassNameKey, fnd::Value(shortClassName(className))},
        {kIndexKey, index64(archive()->addWritten(object))},
    };
}

// The stored form alone decides: a dictionary may turn into a record, a list is read element by
// element, and anything else is passed on as it is.
fnd::ArchiveValue AnyCoder::decodeObject(const fnd::Value& stored) {
    if (const auto* dictionary = stored.dictionary()) {
        return decodeDictionary(*dictionary);
    }
    if (const auto* array = stored.array()) {
        return decodeArray(*array);
    }
    return fnd::ArchiveValue(stored);
}

fnd::ArchiveValue AnyCoder::decodeArray(const fnd::Value::Array& array) {
    auto shared = archive();
    fnd::ArchiveValue read;
    // The level lives in the if statement and is closed before the line that calls outermost. The
    // outermost call therefore sees a count of 0 there, while inner calls still see their parents'
    // levels.
    if (Archive::Level level(*shared); level) {
        fnd::ArchiveValue::Array elements;
        elements.reserve(array.size());
        for (const auto& element : array) {
            elements.push_back(decodeObject(element));
        }
        read = fnd::ArchiveValue::array(std::move(elements));
    }
    return outermost(*shared, std::move(read));
}

namespace {

// The index a record dictionary declares ("2"), when it is a number.
std::optional<int64_t> declaredIndex(const fnd::Value::Dictionary& dictionary) {
    const auto entry = dictionary.find(kIndexKey);
    // A bool answers isNumber as well, so it is ruled out by name; otherwise a stored true could
    // pass for an index.
    if (entry == dictionary.end() || !entry->second.isNumber() || entry->second.isBool()) {
        return std::nullopt;
    }
    return entry->second.integerValue();
}

}  // namespace

fnd::ArchiveValue AnyCoder::decodeDictionary(const fnd::Value::Dictionary& dictionary) {
    auto shared = archive();
    fnd::ArchiveValue read;
    // Closed before outermost is asked, as in decodeArray. When the level is refused, `read` stays
    // none.
    if (Archive::Level level(*shared); level) {
        read = decodeRecord(dictionary);
    }
    return outermost(*shared, std::move(read));
}

// Inner calls may return partly filled results after the limit is hit; they are dropped here as a
// whole. Other failures do not pass through this test and are found through error().
fnd::ArchiveValue AnyCoder::outermost(const Archive& archive, fnd::ArchiveValue read) {
    // A failed archive gives none at the outermost level, never part of its graph.
    return archive.tooDeep && archive.nesting == 0 ? fnd::ArchiveValue() : std::move(read);
}

fnd::ArchiveValue AnyCoder::decodeRecord(const fnd::Value::Dictionary& dictionary) {
    auto shared = archive();
    const std::optional<int64_t> index = declaredIndex(dictionary);
    if (index) {
        // An index already known gives the record it first stood for, so references share one
        // object. The same holds for a full dictionary that repeats an index: its contents are not
        // read and the first record wins.
        if (auto found = shared->readByIndex.find(*index); found != shared->readByIndex.end()) {
            return found->second;
        }
        // A bare back-reference to a record not decoded (yet): the archive is
        // damaged, and guessing would hand out the wrong record.
        if (dictionary.size() == 1) {
            return fnd::ArchiveValue();
        }
    }
    const auto nameEntry = dictionary.find(kClassNameKey);
    const std::string* code = nameEntry != dictionary.end() ? nameEntry->second.string() : nullptr;
    // A transaction type is never read in full, even when its identifier is
    // damaged or names no type.
    if (code != nullptr && dictionary.contains(kIdentifierKey) &&
        classNameFromShort(*code) == kTransactionTypeClassName) {
        return decodeAppObjectWithFullObjectOptimization(dictionary);
    }
    if (code != nullptr) {
        // Three cases end in the raw dictionary below: the code names no registered class, the
        // class makes no object, or the object does not implement AnyCoding.
        const fnd::ClassInfo* info =
            fnd::ClassRegistry::shared().classNamed(classNameFromShort(*code));
        fnd::ObjectPtr object = info != nullptr ? info->makeObject() : nullptr;
        if (auto* coding = dynamic_cast<AnyCoding*>(object.get())) {
            // Registered before it is filled, so that back-references inside
            // it find it.
            if (index) {
                shared->readByIndex.emplace(*index, object);
            }
            // The nested coder reads this dictionary and shares the table, so records inside it
            // can refer to those read before, and to this one.
            AnyCoder nested(dictionary, shared);
            coding->initWithAnyCoder(nested);
            return object;
        }
    }
    // A dictionary without both a class code and an index is plain data and is returned without a
    // look inside. The copy made here keeps its entries exactly as stored.
    fnd::ArchiveValue raw{fnd::Value(dictionary)};
    if (nameEntry != dictionary.end() && index) {
        // A record of a class this build does not know (a newer device's) keeps its index,
        // and the records written inside it take theirs, so that every later reference
        // still finds the record it names.
        shared->readByIndex.emplace(*index, raw);
        for (const auto& [key, entry] : dictionary) {
            if (key != kClassNameKey && key != kIndexKey) {
                takeIndexesInside(entry);
            }
        }
    }
    return raw;
}

// Walks through a value that is kept raw and files the records in it under their declared indexes.
// If an unknown record holds a known one with index 7, a later {"2": 7} gives that record's raw
// dictionary and not none. Lists and dictionaries open levels here too, so the nesting limit holds
// for raw parts as well.
void AnyCoder::takeIndexesInside(const fnd::Value& value) {
    auto shared = archive();
    if (const auto* array = value.array()) {
        if (Archive::Level level(*shared); level) {
            for (const auto& element : *array) {
                takeIndexesInside(element);
            }
        }
        return;
    }
    const auto* dictionary = value.dictionary();
    if (dictionary == nullptr) {
        return;
    }
    Archive::Level level(*shared);
    if (!level) {
        return;
    }
    // A bare reference has an index but no class code, so it is not filed: that would put the
    // reference in the place of the record it means. Emplace also leaves an index that is already
    // taken as it was.
    const std::optional<int64_t> index = declaredIndex(*dictionary);
    if (index && dictionary->contains(kClassNameKey)) {
        // Read no further than the record that holds it: as its raw dictionary, made into
        // no object (nothing of an unreadable record runs).
        shared->readByIndex.emplace(*index, fnd::ArchiveValue(value));
    }
    for (const auto& [key, entry] : *dictionary) {
        if (key != kClassNameKey && key != kIndexKey) {
            takeIndexesInside(entry);
        }
    }
}

// Reads the short form back. The entries are checked here again so that the method can be called
// by itself; a missing or non-numeric identifier gives no record.
fnd::ObjectPtr AnyCoder::decodeAppObjectWithFullObjectOptimization(
    const fnd::Value::Dictionary& dictionary) {
    const auto identifierEntry = dictionary.find(kIdentifierKey);
    const auto nameEntry = dictionary.find(kClassNameKey);
    if (identifierEntry == dictionary.end() || nameEntry == dictionary.end() ||
        !identifierEntry->second.isNumber() || !nameEntry->second.isString() ||
        classNameFromShort(*nameEntry->second.string()) != kTransactionTypeClassName) {
        return nullptr;
    }
    const int64_t identifier = identifierEntry->second.integerValue();
    fnd::ObjectPtr transactionType;
    // With a resolver its answer is final, even when it is null for an unknown identifier. Without
    // one, a new object is made that carries just the identifier, and its other fields keep their
    // initial values.
    if (auto resolver = currentResolver()) {
        transactionType = resolver->transactionTypeWithIdentifier(identifier);
    } else if ((transactionType =
                    fnd::ClassRegistry::shared().makeObject(kTransactionTypeClassName))) {
        fnd::setValueForKey(*transactionType, "identifier", fnd::Value::integer(identifier));
    }
    // The index is taken even without a record, so that a later reference to
    // it reads as none rather than as another record.
    if (std::optional<int64_t> index = declaredIndex(dictionary)) {
        archive()->readByIndex.emplace(*index, transactionType);
    }
    return transactionType;
}

// MARK: Reading

const fnd::Value* AnyCoder::fromDictionaryForKey(std::string_view key) const {
    if (isKeyed()) {
        return nullptr;
    }
    if (auto found = reading_->find(shortKey(key)); found != reading_->end()) {
        return &found->second;
    }
    auto found = reading_->find(key);
    return found != reading_->end() ? &found->second : nullptr;
}

namespace {
// Filters out a value of another type, so a text such as "5" under a number's key reads as 0 or
// false and is not converted.
const fnd::Value* numberIn(const fnd::Value* value) {
    return value != nullptr && value->isNumber() ? value : nullptr;
}
}  // namespace

bool AnyCoder::decodeBoolForKey(std::string_view key) const {
    if (isKeyed()) {
        return unarchiver_ && unarchiver_->decodeBool(key);
    }
    const fnd::Value* value = numberIn(fromDictionaryForKey(key));
    return value != nullptr && value->boolValue();
}

int32_t AnyCoder::decodeIntForKey(std::string_view key) const {
    return decodeInt32ForKey(key);
}

// A stored number wider than 32 bits keeps its low 32 bits: 4294967297, which is 2^32 + 1, reads
// as 1. No error is noted.
int32_t AnyCoder::decodeInt32ForKey(std::string_view key) const {
    if (isKeyed()) {
        return unarchiver_ ? unarchiver_->decodeInt32(key) : 0;
    }
    const fnd::Value* value = numberIn(fromDictionaryForKey(key));
    return value != nullptr ? static_cast<int32_t>(value->integerValue()) : 0;
}

int64_t AnyCoder::decodeInt64ForKey(std::string_view key) const {
    if (isKeyed()) {
        return unarchiver_ ? unarchiver_->decodeInt64(key) : 0;
    }
    const fnd::Value* value = numberIn(fromDictionaryForKey(key));
    return value != nullptr ? value->integerValue() : 0;
}

int64_t AnyCoder::decodeIntegerForKey(std::string_view key) const {
    return decodeInt64ForKey(key);
}

float AnyCoder::decodeFloatForKey(std::string_view key) const {
    return static_cast<float>(decodeDoubleForKey(key));
}

double AnyCoder::decodeDoubleForKey(std::string_view key) const {
    if (isKeyed()) {
        return unarchiver_ ? unarchiver_->decodeDouble(key) : 0;
    }
    const fnd::Value* value = numberIn(fromDictionaryForKey(key));
    return value != nullptr ? value->doubleValue() : 0;
}

// A missing key, a value that is no text and an empty text all give an empty text. Callers that
// must tell them apart have to ask containsValueForKey first.
std::string AnyCoder::decodeStringForKey(std::string_view key) const {
    if (isKeyed()) {
        if (!unarchiver_) {
            return {};
        }
        fnd::ArchiveValue value = unarchiver_->decodeObject(key);
        return value.value().stringOr({});
    }
    const fnd::Value* value = fromDictionaryForKey(key);
    return value != nullptr ? value->stringOr({}) : std::string();
}

// The two forms answer a missing list differently: a keyed archive gives none, a dictionary gives
// an empty list, because its writer leaves empty lists out.
fnd::ArchiveValue AnyCoder::decodeArrayForKey(std::string_view key) {
    if (isKeyed()) {
        if (!unarchiver_) {
            return {};
        }
        fnd::ArchiveValue value = unarchiver_->decodeObject(key);
        return value.isArray() ? value : fnd::ArchiveValue();
    }
    const fnd::Value* value = fromDictionaryForKey(key);
    if (value == nullptr || !value->isArray()) {
        return fnd::ArchiveValue(fnd::Value(fnd::Value::Array{}));
    }
    return decodeArray(*value->array());
}

fnd::ArchiveValue AnyCoder::decodeMutableArrayForKey(std::string_view key) {
    return decodeArrayForKey(key);
}

// Not const, since decoding a record adds it to the shared table; asking again for a record that
// has an index gives the same object.
fnd::ArchiveValue AnyCoder::decodeObjectForKey(std::string_view key) {
    if (isKeyed()) {
        return unarchiver_ ? unarchiver_->decodeObject(key) : fnd::ArchiveValue();
    }
    const fnd::Value* value = fromDictionaryForKey(key);
    return value != nullptr ? decodeObject(*value) : fnd::ArchiveValue();
}

// In the dictionary form this asks whether an entry was written and not whether the field was
// encoded: 0, false and empty texts leave no entry. A fallback tied to absence therefore has to
// suit those values too.
bool AnyCoder::containsValueForKey(std::string_view key) const {
    if (isKeyed()) {
        return unarchiver_ && unarchiver_->containsValue(key);
    }
    return fromDictionaryForKey(key) != nullptr;
}

// A missing key and a value that is not a date both give no date.
std::optional<fnd::Date> AnyCoder::decodeDateForKey(std::string_view key) {
    fnd::ArchiveValue value = decodeObjectForKey(key);
    if (const fnd::Date* date = value.value().date()) {
        return *date;
    }
    return std::nullopt;
}

// MARK: Property tables

void AnyCoder::encodeProperties(const fnd::Object& object, std::span<const std::string_view> keys) {
    for (std::string_view key : keys) {
        encodeProperty(object, key);
    }
}

void AnyCoder::decodeProperties(fnd::Object& object, std::span<const std::string_view> keys) {
    for (std::string_view key : keys) {
        decodeProperty(object, key);
    }
}

// A key that names no property of the class, or one without a getter, is skipped without a
// failure.
void AnyCoder::encodeProperty(const fnd::Object& object, std::string_view key) {
    const fnd::ClassInfo* info = object.classInfo();
    const fnd::PropertyDefinition* property = info ? info->propertyNamed(key) : nullptr;
    if (property == nullptr || !property->getter) {
        return;
    }
    fnd::PropertyValue value = property->getter(object);
    const fnd::Value& plain = value.value();
    // A date property holds the date 0 for "no date" (see PropertyTraits).
    if (const fnd::Date* date = plain.date(); date && date->timeIntervalSince1970() == 0) {
        // The date becomes none, which encodeObject leaves out of the dictionary form, so 1970
        // itself cannot be stored through a property.
        value = fnd::PropertyValue();
    }
    switch (propertyCall(*property)) {
        case PropertyCall::Bool:
            return encodeBool(plain.boolValue(), key);
        case PropertyCall::Int32:
            return encodeInt32(static_cast<int32_t>(plain.integerValue()), key);
        case PropertyCall::Integer:
            return encodeInteger(plain.integerValue(), key);
        case PropertyCall::Float:
            return encodeFloat(static_cast<float>(plain.doubleValue()), key);
        case PropertyCall::Double:
            return encodeDouble(plain.doubleValue(), key);
        case PropertyCall::String:
            // A property without a text is passed on as an empty one, so none and empty end up the
            // same in the archive.
            return encodeString(plain.stringOr({}), key);
        case PropertyCall::Array:
            return encodeArray(fnd::ArchiveValue(value), key);
        case PropertyCall::Object:
            return encodeObject(fnd::ArchiveValue(value), key);
    }
}

// The setter is called even when the archive lacks the key, with the zero, empty or none that the
// reading call gives. A value the object had before is thus overwritten and does not survive as a
// default.
void AnyCoder::decodeProperty(fnd::Object& object, std::string_view key) {
    const fnd::ClassInfo* info = object.classInfo();
    const fnd::PropertyDefinition* property = info ? info->propertyNamed(key) : nullptr;
    if (property == nullptr || !property->setter) {
        return;
    }
    fnd::PropertyValue value;
    switch (propertyCall(*property)) {
        case PropertyCall::Bool:
            value = fnd::Value(decodeBoolForKey(key));
            break;
        case PropertyCall::Int32:
            value = fnd::Value(decodeInt32ForKey(key));
            break;
        case PropertyCall::Integer:
            value = fnd::Value::integer(decodeIntegerForKey(key));
            break;
        case PropertyCall::Float:
            value = fnd::Value(decodeFloatForKey(key));
            break;
        case PropertyCall::Double:
            value = fnd::Value(decodeDoubleForKey(key));
            break;
        case PropertyCall::String:
            value = fnd::Value(decodeStringForKey(key));
            break;
        case PropertyCall::Array:
            // A set was written as a list and comes back as one; turning it into the property's
            // own type is left to the setter.
            value = decodeArrayForKey(key).toPropertyValue();
            break;
        case PropertyCall::Object:
            value = decodeObjectForKey(key).toPropertyValue();
            break;
    }
    property->setter(object, value);
}

// MARK: Table look-ups

std::string AnyCoder::shortKey(std::string_view key) {
    const auto& table = AnyCoderConstants::getShortKeysDictionary();
    auto found = table.find(key);
    return found != table.end() ? found->second : std::string(key);
}

// A class without a code is written under its full name, which classNameFromShort passes through
// unchanged when reading.
std::string AnyCoder::shortClassName(std::string_view className) {
    const auto& table = AnyCoderConstants::getShortClassNameDictionary();
    auto found = table.find(className);
    return found != table.end() ? found->second : std::string(className);
}

// The way back uses a table of its own, so a new class code has to be entered in both tables;
// otherwise the code itself is taken for a class name and the record is likely to stay a raw
// dictionary.
std::string AnyCoder::classNameFromShort(std::string_view code) {
    const auto& table = AnyCoderConstants::getLongClassNameDictionary();
    auto found = table.find(code);
    return found != table.end() ? found->second : std::string(code);
}

}  // namespace orv
