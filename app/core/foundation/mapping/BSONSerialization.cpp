/*
 * Turns dictionaries and arrays into BSON bytes and back. The writing half appends to one growing
 * byte vector, recursing for nested containers and filling in each document's length once its
 * content is known. The reading half walks the bytes by absolute offsets, passing a position along
 * by reference, and throws Failure at the first thing that does not fit. The function `read`
 * catches Failure and turns it into an fnd::Error, so the public reading functions report bad
 * input through their Result. Arrays travel as documents keyed "0", "1", "2" and are put back in
 * place by index after reading.
 */
#include "app/core/foundation/mapping/BSONSerialization.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "app/core/foundation/mapping/ObjectID.h"
#include "platform/foundation/ArchiveNesting.h"

namespace orv {

namespace {

// The one-byte tags that precede each element's key, as BSON defines them. Writer and Reader share
// them, so a tag added here needs a case in Reader::value, or the reader reports the type as
// unsupported. Tag 0 cannot be used, as that byte ends a document.
enum ElementType : uint8_t {
    kDouble = 0x01,
    kString = 0x02,
    kDocument = 0x03,
    kArray = 0x04,
    kBinary = 0x05,
    kObjectId = 0x07,
    kBoolean = 0x08,
    kDateTime = 0x09,
    kNull = 0x0A,
    kInt32 = 0x10,
    kInt64 = 0x12,
};

// MARK: Writing

class Writer {
public:
    // The finished output. Positions in it are kept as offsets, not pointers, because growing the
    // vector can move its storage.
    std::vector<uint8_t> bytes;

    // Copies the object's bytes instead of shifting, so one template serves both integers and
    // doubles; only a big-endian host has to reverse them.
    template <typename T>
    void putLittleEndian(T value) {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        if constexpr (std::endian::native == std::endian::big) {
            std::reverse(raw, raw + sizeof(T));
        }
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
    }

    void putCString(const std::string& text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
    }

    // Nested dictionaries come back here through element, so the inner document is complete, with
    // its length filled in, before endDocument closes the outer one.
    void document(const fnd::Value::Dictionary& dictionary) {
        size_t start = beginDocument();
        for (const auto& [key, value] : dictionary) {
            element(key, value);
        }
        endDocument(start);
    }

    // Uses the decimal index as the key, so the third item is written under "2". The reader places
    // items by these keys, not by the order in which its dictionary yields them.
    void array(const fnd::Value::Array& array) {
        size_t start = beginDocument();
        for (size_t i = 0; i < array.size(); ++i) {
            element(std::to_string(i), array[i]);
        }
        endDocument(start);
    }

private:
    // Reserves four bytes for the length, which is not known yet, and returns their offset. The
    // same offset must go to endDocument, and nested documents have to be closed before it is.
    size_t beginDocument() {
        size_t start = bytes.size();
        putLittleEndian<int32_t>(0);
        return start;
    }

    // The length counts its own four bytes and the terminator, so the terminator is pushed first.
    // An empty document has 4 + 1 = 5 bytes and is written as 05 00 00 00 00.
    void endDocument(size_t start) {
        bytes.push_back(0);
        int32_t length = static_cast<int32_t>(bytes.size() - start);
        uint8_t raw[4];
        for (int i = 0; i < 4; ++i) {
            // Shifting out the low byte first gives little-endian order on any host, so no
            // reversal is needed here: a length of 14 becomes 0E 00 00 00.
            raw[i] = static_cast<uint8_t>((static_cast<uint32_t>(length) >> (8 * i)) & 0xFF);
        }
        std::memcpy(bytes.data() + start, raw, 4);
    }

    void header(uint8_t type, const std::string& key) {
        bytes.push_back(type);
        putCString(key);
    }

    // Picks the tag from how the number is stored, not from its size: a 5 held in 64 bits stays an
    // int64. The narrow case comes first, so an 8-bit integer is reduced to true or false and its
    // exact value is not kept.
    void number(const std::string& key, const fnd::Value& value) {
        const int width = value.storageWidth();
        if (value.isBool() || (value.isInteger() && width == 1)) {
            header(kBoolean, key);
            bytes.push_back(value.boolValue() ? 1 : 0);
        } else if (value.isInteger() && width == 4) {
            header(kInt32, key);
            putLittleEndian(static_cast<int32_t>(value.integerValue()));
        } else if (value.isInteger() && width == 8) {
            header(kInt64, key);
            putLittleEndian(value.integerValue());
        } else {
            // Takes whatever the cases above left over, including real numbers, 16-bit integers
            // and unsigned values.
            header(kDouble, key);
            putLittleEndian(value.doubleValue());
        }
    }

    void element(const std::string& key, const fnd::Value& value) {
        switch (value.type()) {
            case fnd::Value::Type::String: {
                header(kString, key);
                const std::string& text = *value.string();
                // The stored length includes the final 0 byte but not the four length bytes: "b"
                // is written with length 2, then 62 00.
                putLittleEndian(static_cast<int32_t>(text.size() + 1));
                putCString(text);
                return;
            }
            case fnd::Value::Type::Bool:
            case fnd::Value::Type::Integer:
            case fnd::Value::Type::Unsigned:
            case fnd::Value::Type::Real:
                number(key, value);
                return;
            case fnd::Value::Type::Data: {
                header(kBinary, key);
                const fnd::Data& data = *value.data();
                putLittleEndian(static_cast<int32_t>(data.length()));
                // The subtype byte sits between the length and the data and is not counted in the
                // length. The reader skips it together with the length, as five bytes.
                bytes.push_back(0x00);
                bytes.insert(bytes.end(), data.bytes(), data.bytes() + data.length());
                return;
            }
            case fnd::Value::Type::Date: {
                header(kDateTime, key);
                // Seconds become whole milliseconds, with the fraction cut off toward zero: 1.5 s
                // gives 1500, and -0.0015 s gives -1.
                double ms = std::trunc(value.date()->timeIntervalSince1970() * 1000);
                constexpr double kLimit = 9.2e18;
                // Converting a double that is outside the int64_t range is undefined behaviour, so
                // infinities and huge values are pulled to plus or minus 9.2e18, just inside the
                // limit of about 9.22e18, and NaN becomes 0.
                if (!std::isfinite(ms) || std::fabs(ms) > kLimit) {
                    ms = std::isnan(ms) ? 0 : std::copysign(kLimit, ms);
                }
                putLittleEndian(static_cast<int64_t>(ms));
                return;
            }
            case fnd::Value::Type::Dictionary:
                // Object ids are held as dictionaries of a special shape, so this test has to come
                // before the general case; otherwise they would be written as ordinary nested
                // documents. A dictionary that ObjectID does not recognise falls through to that
                // case.
                if (auto oid = ObjectID::fromValue(value)) {
                    header(kObjectId, key);
                    fnd::Data id = oid->id();
                    bytes.insert(bytes.end(), id.bytes(), id.bytes() + id.length());
                    return;
                }
                header(kDocument, key);
                document(*value.dictionary());
                return;
            case fnd::Value::Type::Array:
                header(kArray, key);
                array(*value.array());
                return;
            case fnd::Value::Type::Null:
                header(kNull, key);
                return;
        }
    }
};

// MARK: Reading

struct Failure {
    // One of BSONSerialization's two error codes; failureError uses it to decide whether the
    // "name" entry is added.
    int64_t code;
    std::string reason;
};

// Reads from a buffer it does not own, which must outlive it. Offsets count from the start of the
// whole input, even in nested documents.
class Reader {
public:
    Reader(const uint8_t* bytes, size_t length) : bytes_(bytes), length_(length) {}

    // Reads the document at `offset`, `depth` documents deep (the root is 1);
    // `end` receives the offset after it. Documents nest no deeper than the
    // archives they carry may (fnd::kMaxArchiveNesting), so that hostile input
    // cannot exhaust the stack.
    fnd::Value::Dictionary document(size_t offset, size_t& end, int depth) {
        if (depth > fnd::kMaxArchiveNesting) {
            throw Failure{BSONSerialization::kMalformedDataError, "Documents nested too deeply"};
        }
        int32_t declared = int32At(offset);
        // Five bytes is the smallest document: the length and the terminator. Testing for less
        // than 5 first also removes negative lengths, which the cast to size_t would turn into
        // huge ones. The subtraction cannot wrap, because int32At has already checked that offset
        // is within length_.
        if (declared < 5 || static_cast<size_t>(declared) > length_ - offset) {
            throw Failure{BSONSerialization::kMalformedDataError, "Bad document length"};
        }
        const size_t last = offset + static_cast<size_t>(declared) - 1;  // the terminator
        size_t position = offset + 4;
        fnd::Value::Dictionary dictionary;
        while (true) {
            // Keeps the type byte inside the document. For 05 00 00 00 00, last is 4 and position
            // starts at 4, so the terminator is read there and position ends at 5.
            if (position > last) {
                throw Failure{BSONSerialization::kMalformedDataError,
                              "Document overruns its length"};
            }
            uint8_t type = bytes_[position++];
            if (type == 0) {
                break;
            }
            std::string key = cString(position, last);
            // value moves position past the element, which is what advances the loop. If a key
            // occurs twice, the later element replaces the earlier one.
            dictionary[key] = value(type, position, last, depth);
        }
        // The 0 that ended the loop must be the document's last byte. One found sooner means the
        // declared length covers bytes that belong to no element.
        if (position != last + 1) {
            throw Failure{BSONSerialization::kMalformedDataError, "Document ends early"};
        }
        end = position;
        return dictionary;
    }

private:
    // Checks that count bytes starting at position end no later than last. It compares against the
    // room left instead of adding position and count, so a large count cannot wrap around. It must
    // run before each fixed-size read in value, since littleEndianAt does no checking itself.
    void need(size_t position, size_t count, size_t last) const {
        if (position > last || count > last + 1 - position) {
            throw Failure{BSONSerialization::kMalformedDataError, "Element overruns its document"};
        }
    }

    // Copies through a byte array because the value may start at any offset, and reading it
    // through a cast pointer could be misaligned.
    template <typename T>
    T littleEndianAt(size_t position) const {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, bytes_ + position, sizeof(T));
        if constexpr (std::endian::native == std::endian::big) {
            std::reverse(raw, raw + sizeof(T));
        }
        T value;
        std::memcpy(&value, raw, sizeof(T));
        return value;
    }

    int32_t int32At(size_t offset) const {
        if (offset > length_ || length_ - offset < 4) {
            throw Failure{BSONSerialization::kMalformedDataError, "Truncated length"};
        }
        return littleEndianAt<int32_t>(offset);
    }

    // Searches for the 0 byte no further than last. If the type byte was the document's final
    // byte, position is last + 1, the search covers no bytes and the key counts as unterminated.
    // On success position is left just after the 0.
    std::string cString(size_t& position, size_t last) const {
        const void* zero = std::memchr(bytes_ + position, 0, last + 1 - position);
        if (zero == nullptr) {
            throw Failure{BSONSerialization::kMalformedDataError, "Unterminated key"};
        }
        size_t size = static_cast<const uint8_t*>(zero) - (bytes_ + position);
        std::string text(reinterpret_cast<const char*>(bytes_ + position), size);
        position += size + 1;
        return text;
    }

    // Reads one element's payload, starting right after its key, and leaves position at the next
    // type byte. Each length is checked before the bytes it describes are touched.
    fnd::Value value(uint8_t type, size_t& position, size_t last, int depth) {
        switch (type) {
            case kDouble: {
                need(position, 8, last);
                double d = littleEndianAt<double>(position);
                position += 8;
                return fnd::Value(d);
            }
            case kString: {
                need(position, 4, last);
                int32_t size = littleEndianAt<int32_t>(position);
                position += 4;
                // The length includes the terminator, so even an empty string has length 1.
                // Refusing smaller values also keeps the cast and the subtraction below from
                // producing huge sizes.
                if (size < 1) {
                    throw Failure{BSONSerialization::kMalformedDataError, "Bad string length"};
                }
                need(position, static_cast<size_t>(size), last);
                const char* start = reinterpret_cast<const char*>(bytes_ + position);
                // The text ends at its first 0 byte, within its declared length.
                size_t text = strnlen(start, static_cast<size_t>(size) - 1);
                // Moves on by the declared length, not by the text found. A string holding a, 0, b
                // has length 4 and reads as "a", yet the next element is still found in the right
                // place.
                position += static_cast<size_t>(size);
                return fnd::Value(std::string(start, text));
            }
            case kDocument:
            case kArray: {
                size_t end = 0;
                // The nested document must lie within the enclosing one.
                Reader inner(bytes_, last + 1);
                // The inner reader starts from the same first byte, so position and end mean the
                // same in both. Only its length is shorter, ending where the enclosing document
                // ends.
                fnd::Value::Dictionary nested = inner.document(position, end, depth + 1);
                position = end;
                return type == kDocument ? fnd::Value(std::move(nested))
                                         : fnd::Value(arrayFromDictionary(nested));
            }
            case kBinary: {
                need(position, 5, last);
                int32_t size = littleEndianAt<int32_t>(position);
                position += 5;  // length and subtype
                if (size < 0) {
                    throw Failure{BSONSerialization::kMalformedDataError, "Bad binary length"};
                }
                need(position, static_cast<size_t>(size), last);
                fnd::Data data(bytes_ + position, static_cast<size_t>(size));
                position += static_cast<size_t>(size);
                return fnd::Value(std::move(data));
            }
            case kObjectId: {
                need(position, ObjectID::kLength, last);
                fnd::Data id(bytes_ + position, ObjectID::kLength);
                position += ObjectID::kLength;
                return ObjectID(std::move(id)).toValue();
            }
            case kBoolean: {
                need(position, 1, last);
                return fnd::Value(bytes_[position++] != 0);
            }
            case kDateTime: {
                need(position, 8, last);
                int64_t ms = littleEndianAt<int64_t>(position);
                position += 8;
                // Milliseconds go back to seconds as a double, so 1500 becomes 1.5.
                return fnd::Value(fnd::Date(static_cast<double>(ms) / 1000.0));
            }
            case kNull:
                return fnd::Value();
            case kInt32: {
                need(position, 4, last);
                int32_t i = littleEndianAt<int32_t>(position);
                position += 4;
                // Keeping the 32-bit width means that writing the value again gives an int32, not
                // an int64.
                return fnd::Value::integer(i, fnd::Value::IntWidth::W32);
            }
            case kInt64: {
                need(position, 8, last);
                int64_t i = littleEndianAt<int64_t>(position);
                position += 8;
                return fnd::Value::integer(i, fnd::Value::IntWidth::W64);
            }
            default:
                // An unknown type has an unknown size, so the rest of the document cannot be read
                // past it. The tag is shown as a signed byte: 0x13 prints as 19, 0xFF as -1.
                throw Failure{
                    BSONSerialization::kUnsupportedTypeError,
                    "Cannot deserialize element: " + std::to_string(static_cast<int8_t>(type))};
        }
    }

public:
    // An array has as many places as keys; keys that are not indexes within
    // it are ignored, and their places stay null.
    static fnd::Value::Array arrayFromDictionary(const fnd::Value::Dictionary& dictionary) {
        fnd::Value::Array array(dictionary.size());
        for (const auto& [key, item] : dictionary) {
            // At most nine digits are accepted, so the largest index is 999999999, which fits even
            // a 32-bit unsigned long, and std::stoul cannot throw.
            if (key.empty() || key.size() > 9 ||
                key.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            size_t index = std::stoul(key);
            if (index < array.size()) {
                array[index] = item;
            }
        }
        return array;
    }

private:
    const uint8_t* bytes_;
    size_t length_;
};

// Puts the reason under the description key; the extra "name" entry marks only unsupported types,
// not malformed data.
fnd::Error failureError(const Failure& failure) {
    fnd::Value::Dictionary info{{fnd::kLocalizedDescriptionKey, fnd::Value(failure.reason)}};
    if (failure.code == BSONSerialization::kUnsupportedTypeError) {
        info["name"] = "Unsupported BSON Type";
    }
    return fnd::Error(BSONSerialization::kErrorDomain, failure.code, std::move(info));
}

// Absent or empty input is a null value, not an error, for both kinds. Otherwise the root is read
// as a dictionary at depth 1, and only then turned into an array if one was asked for.
fnd::Result<fnd::Value> read(const uint8_t* bytes, size_t length, bool asArray) {
    if (bytes == nullptr || length == 0) {
        return fnd::Value();
    }
    fnd::Value::Dictionary dictionary;
    try {
        size_t end = 0;
        dictionary = Reader(bytes, length).document(0, end, 1);
    } catch (const Failure& failure) {
        return failureError(failure);
    }
    fnd::Value result = asArray ? fnd::Value(Reader::arrayFromDictionary(dictionary))
                                : fnd::Value(std::move(dictionary));
    return result;
}

}  // namespace

fnd::Data BSONSerialization::BSONDataFromDictionary(const fnd::Value::Dictionary& dictionary) {
    Writer writer;
    writer.document(dictionary);
    // The writer is finished with at this point, so its vector is offered for moving instead of
    // being copied.
    return fnd::Data(std::move(writer.bytes));
}

fnd::Data BSONSerialization::BSONDataFromArray(const fnd::Value::Array& array) {
    Writer writer;
    writer.array(array);
    return fnd::Data(std::move(writer.bytes));
}

fnd::Result<fnd::Value> BSONSerialization::dictionaryFromBSON(const fnd::Data& data) {
    return read(data.bytes(), data.length(), false);
}

fnd::Result<fnd::Value> BSONSerialization::arrayFromBSON(const fnd::Data& data) {
    return read(data.bytes(), data.length(), true);
}

fnd::Result<fnd::Value> BSONSerialization::dictionaryFromBSONBytes(const uint8_t* bytes,
                                                                   size_t length) {
    return read(bytes, length, false);
}

fnd::Result<fnd::Value> BSONSerialization::arrayFromBSONBytes(const uint8_t* bytes, size_t length) {
    return read(bytes, length, true);
}

}  // namespace orv
