/*
 * Turns a tree of Values into a compact tagged byte string and back. Writer walks the tree
 * recursively and appends to one growing buffer; Reader goes through the same layout with a single
 * moving position, so both must agree on the order and size of every field. Reader gives up on bad
 * input by throwing Corrupt from any depth, and propertyListFromBytes catches it and returns an
 * ordinary error. A change to a tag or field on one side needs the same change on the other.
 */
#include "platform/foundation/KeyedArchiveFormat.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "platform/foundation/KeyedArchiver.h"

namespace fnd::keyed_archive {

namespace {

// The format byte is compared together with the letters, so data of another format number is
// refused just like foreign data.
constexpr uint8_t kMagic[] = {'O', 'V', 'K', 'A', 1};

// Tags of the binary form. Integers carry their width in the low nibble.
enum Tag : uint8_t {
    // These values are stored in archives: renumbering one would make existing data unreadable. A
    // two-byte signed integer, for example, has the tag 0x10 | 2 = 0x12.
    kNull = 0x00,
    kFalse = 0x01,
    kTrue = 0x02,
    kInt = 0x10,       // | width in bytes (1, 2, 4, 8)
    kUnsigned = 0x20,  // | width in bytes
    // The low nibble is again the width, 4 here and 8 for kDouble, but the reader matches these
    // two as whole tags.
    kFloat = 0x34,
    kDouble = 0x38,
    kString = 0x40,
    kData = 0x50,
    kDate = 0x60,
    kArray = 0x70,
    kDictionary = 0x80,
};

class Writer {
public:
    // Public so that the caller can put the header in first and move the finished buffer out.
    std::vector<uint8_t> bytes;

    // Appends the value with its lowest byte first on every machine: the 16-bit 0x0102 becomes 02
    // 01. Only trivially copyable types fit, as the raw bytes are copied.
    template <typename T>
    void put(T value) {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        if constexpr (std::endian::native == std::endian::big) {
            std::reverse(raw, raw + sizeof(T));
        }
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
    }

    // The length comes first as four bytes, so "ab" takes six in all and the content may hold zero
    // bytes.
    void putBytes(const void* data, size_t length) {
        put(static_cast<uint32_t>(length));
        const auto* begin = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), begin, begin + length);
    }

    void value(const Value& v) {
        switch (v.type()) {
            case Value::Type::Null:
                bytes.push_back(kNull);
                return;
            case Value::Type::Bool:
                bytes.push_back(v.boolValue() ? kTrue : kFalse);
                return;
            case Value::Type::Integer:
                // The cast keeps the two's complement bits, and narrowing later keeps the low
                // ones: -2 at width 1 is written as 0xFE, which the reader turns back by way of
                // int8_t.
                integer(kInt, static_cast<uint64_t>(v.integerValue()), v.storageWidth());
                return;
            case Value::Type::Unsigned:
                integer(kUnsigned, v.unsignedValue(), v.storageWidth());
                return;
            case Value::Type::Real:
                if (v.storageWidth() == 4) {
                    bytes.push_back(kFloat);
                    put(static_cast<float>(v.doubleValue()));
                } else {
                    bytes.push_back(kDouble);
                    put(v.doubleValue());
                }
                return;
            case Value::Type::String:
                bytes.push_back(kString);
                putBytes(v.string()->data(), v.string()->size());
                return;
            case Value::Type::Data:
                bytes.push_back(kData);
                putBytes(v.data()->bytes(), v.data()->length());
                return;
            case Value::Type::Date:
                bytes.push_back(kDate);
                put(v.date()->timeIntervalSince1970());
                return;
            case Value::Type::Array:
                bytes.push_back(kArray);
                put(static_cast<uint32_t>(v.array()->size()));
                for (const auto& element : *v.array()) {
                    value(element);
                }
                return;
            case Value::Type::Dictionary:
                bytes.push_back(kDictionary);
                put(static_cast<uint32_t>(v.dictionary()->size()));
                for (const auto& [key, entry] : *v.dictionary()) {
                    // A key is always a string, so it gets no tag, only length and bytes; the
                    // entry after it is a full tagged value.
                    putBytes(key.data(), key.size());
                    value(entry);
                }
                return;
        }
    }

private:
    // The tag and the number of bytes after it both come from width, so the reader knows from the
    // tag alone how much to take.
    void integer(uint8_t base, uint64_t raw, int width) {
        bytes.push_back(static_cast<uint8_t>(base | width));
        switch (width) {
            case 1:
                put(static_cast<uint8_t>(raw));
                return;
            case 2:
                put(static_cast<uint16_t>(raw));
                return;
            case 4:
                put(static_cast<uint32_t>(raw));
                return;
            default:
                put(raw);
                return;
        }
    }
};

// Carries no detail, since every kind of damage ends in the same error. It must not leave
// propertyListFromBytes.
struct Corrupt {};

// The most elements of a list given room before they are read.
constexpr uint32_t kElementsReservedAhead = 64;

// Reads from memory it doesn't own, which must outlive it. position_ never passes length_, because
// every advance is checked first; the subtractions below depend on that.
class Reader {
public:
    Reader(const uint8_t* bytes, size_t length) : bytes_(bytes), length_(length) {}

    // The root has depth 0 and each list or dictionary adds one. A depth equal to the limit is
    // still read, one more is refused, which keeps nested input from using up the call stack.
    Value value(int depth) {
        if (depth > kMaxValueDepth) {
            throw Corrupt{};
        }
        const uint8_t tag = take<uint8_t>();
        switch (tag) {
            case kNull:
                return Value();
            case kFalse:
                return Value(false);
            case kTrue:
                return Value(true);
            case kInt | 1:
                // Going through the signed type of the same width extends the sign: 0xFE gives -2,
                // where the unsigned byte would give 254. Widths other than the four listed, such
                // as kInt | 3, fall through to the refusal at the end.
                return Value::integer(static_cast<int8_t>(take<uint8_t>()), Value::IntWidth::W8);
            case kInt | 2:
                return Value::integer(static_cast<int16_t>(take<uint16_t>()), Value::IntWidth::W16);
            case kInt | 4:
                return Value::integer(static_cast<int32_t>(take<uint32_t>()), Value::IntWidth::W32);
            case kInt | 8:
                return Value::integer(static_cast<int64_t>(take<uint64_t>()), Value::IntWidth::W64);
            case kUnsigned | 1:
                return Value::unsignedInteger(take<uint8_t>(), Value::IntWidth::W8);
            case kUnsigned | 2:
                return Value::unsignedInteger(take<uint16_t>(), Value::IntWidth::W16);
            case kUnsigned | 4:
                return Value::unsignedInteger(take<uint32_t>(), Value::IntWidth::W32);
            case kUnsigned | 8:
                return Value::unsignedInteger(take<uint64_t>(), Value::IntWidth::W64);
            case kFloat:
                return Value::real(take<float>(), Value::RealWidth::Float);
            case kDouble:
                return Value::real(take<double>(), Value::RealWidth::Double);
            case kString:
                return Value(text());
            case kData: {
                // Data has the same layout as a string, and std::string holds zero bytes without
                // trouble.
                std::string raw = text();
                return Value(Data(raw.data(), raw.size()));
            }
            case kDate:
                return Value(Date(take<double>()));
            case kArray: {
                // Every element takes at least one byte: a count beyond the
                // remaining bytes is a lie and is refused. A count within
                // them may still be one (and every list nested in the first
                // element may claim the same bytes again), so room is made
                // ahead for a few elements only; the list grows with what is
                // really read.
                const uint32_t count = countOfAtLeast(1);
                Value::Array array;
                array.reserve(std::min<uint32_t>(count, kElementsReservedAhead));
                for (uint32_t i = 0; i < count; ++i) {
                    array.push_back(value(depth + 1));
                }
                return Value(std::move(array));
            }
            case kDictionary: {
                // The smallest entry is five bytes: four for the length of an empty key and one
                // for the tag of its value. With 20 bytes left, a count above 4 is refused.
                const uint32_t count = countOfAtLeast(5);
                Value::Dictionary dictionary;
                for (uint32_t i = 0; i < count; ++i) {
                    // Read in a statement of its own because the order in which call arguments are
                    // evaluated isn't fixed, and the key comes before the value in the bytes. If a
                    // key occurs twice, the later value wins.
                    std::string key = text();
                    dictionary.insert_or_assign(std::move(key), value(depth + 1));
                }
                return Value(std::move(dictionary));
            }
            default:
                throw Corrupt{};
        }
    }

    bool atEnd() const { return position_ == length_; }

    void skip(size_t count) {
        need(count);
        position_ += count;
    }

private:
    void need(size_t count) const {
        // Compares with what is left instead of adding to position_, so a huge count can't wrap
        // around. At position 10 of 12, a count of 3 exceeds 2 and throws.
        if (count > length_ - position_) {
            throw Corrupt{};
        }
    }

    template <typename T>
    T take() {
        need(sizeof(T));
        uint8_t raw[sizeof(T)];
        // Copied because the position may not be aligned for T.
        std::memcpy(raw, bytes_ + position_, sizeof(T));
        if constexpr (std::endian::native == std::endian::big) {
            std::reverse(raw, raw + sizeof(T));
        }
        position_ += sizeof(T);
        T value;
        std::memcpy(&value, raw, sizeof(T));
        return value;
    }

    uint32_t countOfAtLeast(size_t bytesEach) {
        const uint32_t count = take<uint32_t>();
        // Dividing the remaining bytes avoids a product of count and size that could overflow.
        if (count > (length_ - position_) / bytesEach) {
            throw Corrupt{};
        }
        return count;
    }

    std::string text() {
        const uint32_t length = take<uint32_t>();
        // Checked before the string is built, so a false length is refused without allocating for
        // it.
        need(length);
        std::string result(reinterpret_cast<const char*>(bytes_ + position_), length);
        position_ += length;
        return result;
    }

    const uint8_t* bytes_;
    size_t length_;
    size_t position_ = 0;
};

}  // namespace

Data bytesFromPropertyList(const Value& root) {
    Writer writer;
    writer.bytes.assign(std::begin(kMagic), std::end(kMagic));
    writer.value(root);
    return Data(std::move(writer.bytes));
}

Result<Value> propertyListFromBytes(const Data& data) {
    const Error corrupt(kKeyedArchiveErrorDomain, kCoderReadCorruptError,
                        {{kLocalizedDescriptionKey, "The data isn't in the correct format."}});
    // The length is tested first, so that memcmp never reads past the end of short input.
    if (data.length() < sizeof(kMagic) || std::memcmp(data.bytes(), kMagic, sizeof(kMagic)) != 0) {
        return corrupt;
    }
    Reader reader(data.bytes(), data.length());
    try {
        reader.skip(sizeof(kMagic));
        Value root = reader.value(0);
        // The root must use up the input exactly; bytes left over mean the data is refused.
        if (!reader.atEnd()) {
            return corrupt;
        }
        return root;
    } catch (const Corrupt&) {
        return corrupt;
    }
}

}  // namespace fnd::keyed_archive
