#pragma once

// The declarations a model class makes in its body: one line a field, and the archive steps
// the class writes by hand beside them. See app/core/model/README.md ("Adding a model class").
//
//     class Payee : public BaseGuideObject {
//         ORV_MODEL(Payee, BaseGuideObject);
//     public:
//         ORV_FIELD(std::string, email, setEmail, asText().json().column());
//         ORV_FIELD(bool, isHidden, setIsHidden, asBool().jsonIntBool());
//         ORV_REFERENCE(Balance, defaultAccount, setDefaultAccount, keyAsText().json());
//     };
//
// A field's line gives its type, getter and setter names, and its declaration (FieldDeclaration):
// how it is archived (the coder call, the key, written and read only when present), whether
// it is copied, compared, mapped to JSON, the column it is stored in, and its value in
// create(). From it come the getter, the setter (which announces the change to key-value
// observers), the member `name_`, the entry of the class's property table, both archive forms
// (written and read in declaration order, the base classes' fields first), copying, equality,
// creation defaults, the JSON mapping and the stored row (StoredColumns). The class itself is
// declared once, with its table and logic class, in its library's start-up function
// (declareModelClass, ModelClassDeclaration.h).
//
// Every macro below leaves the class body in its public section.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <typeindex>
#include <utility>

#include "app/core/model/LazyReference.h"
#include "platform/foundation/KeyValueObserving.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/PropertyTable.h"
#include "platform/foundation/PropertyValue.h"

namespace orv {

class AnyCoder;

// The coder call that writes and reads a field (the archive's width of the value).
enum class ArchiveForm : uint8_t {
    None,        // not archived
    Bool,        // encodeBool / decodeBoolForKey
    Int32,       // encodeInt32 / decodeInt32ForKey (a flag as 1 or 0; any non-zero reads true)
    Integer,     // encodeInteger / decodeIntegerForKey (64 bits)
    Float,       // encodeFloat / decodeFloatForKey
    Double,      // encodeDouble / decodeDoubleForKey
    Text,        // encodeString / decodeStringForKey (absent: "")
    TextObject,  // a text written with encodeObject, read with decodeObjectForKey (absent: none)
    Object,      // encodeObject / decodeObjectForKey: records, dates, values (absent: none)
    Array,       // encodeArray / decodeArrayForKey: lists of records (absent: empty)
};

// What a field's declaration says besides its name and type; made with the helpers of
// namespace fielddecl and tuned by chaining:
//     asObject().whenPresent()         asInt32("isCleared").byDefault(true)
//     asText().notCopied().json()      asObject().compared(&Sync::wholeSeconds)
class FieldDeclaration {
public:
    FieldDeclaration() = default;
    explicit FieldDeclaration(ArchiveForm form, std::string key = {})
        : archiveForm(form), archiveKey(std::move(key)) {}

    // Archive.
    // Written only when the value is not none, and read only when the archive holds the key
    // (the field keeps its value otherwise).
    FieldDeclaration& whenPresent() {
        writeOnlyWhenPresent = true;
        readOnlyWhenPresent = true;
        return *this;
    }
    // Always written, read only when the archive holds the key.
    FieldDeclaration& readWhenPresent() {
        readOnlyWhenPresent = true;
        return *this;
    }
    // A failure while this field is written or read skips only this field.
    FieldDeclaration& guarded() {
        guardedStep = true;
        return *this;
    }
    // References: the record is archived too (after the key, under `key` or the reference's
    // name), and a record read back replaces the key.
    FieldDeclaration& withObject(std::string key = {}) {
        archiveForm = ArchiveForm::Object;
        archiveKey = std::move(key);
        return *this;
    }
    // Decoding: the class's step to run when the archive lacks the key (read only when present).
    template <typename C>
    FieldDeclaration& whenAbsent(void (C::*step)()) {
        readOnlyWhenPresent = true;
        absentStep = [step](fnd::Object& object) { (static_cast<C&>(object).*step)(); };
        return *this;
    }

    // Copying (copyObject / copyPropertyFromObject) and equality.
    FieldDeclaration& notCopied() {
        copiedField = false;
        return *this;
    }
    // Part of the class's equality (and hash): the records compare by these fields.
    FieldDeclaration& compared() {
        comparedField = true;
        return *this;
    }
    // Compared through a projection of the value (a date in whole seconds, ...).
    template <typename R, typename A>
    FieldDeclaration& compared(R (*projection)(const A&)) {
        comparedField = true;
        projectionType = &typeid(A);
        comparedProjection = [projection](const void* member) {
            return propertyValueOf(projection(*static_cast<const A*>(member)));
        };
        return *this;
    }

    // The value create() gives the field: a constant, or a function called each time
    // (fnd::Date::now, ...). Without one, create() gives the type's plain value.
    template <typename V>
    FieldDeclaration& byDefault(V value) {
        if constexpr (std::is_invocable_v<V>) {
            creationDefault = [value] { return propertyValueOf(value()); };
        } else {
            fnd::PropertyValue made = propertyValueOf(value);
            creationDefault = [made] { return made; };
        }
        return *this;
    }

    // JSON: mapped under `key` (the property's name when empty; for a reference the property
    // is its key, `namePrimaryKey`), through the named value transformer when given.
    FieldDeclaration& json(std::string key = {}) {
        jsonMapped = true;
        jsonKey = std::move(key);
        return *this;
    }
    FieldDeclaration& jsonVia(std::string transformerName, std::string key = {}) {
        json(std::move(key));
        jsonTransformer = std::move(transformerName);
        return *this;
    }
    // As seconds since 1970 (none is 0 both ways).
    FieldDeclaration& jsonSeconds(std::string key = {});
    // As the integer 0 or 1.
    FieldDeclaration& jsonIntBool(std::string key = {});
    // Left out of the JSON while the text is empty.
    FieldDeclaration& jsonOmitsEmpty() {
        jsonOmitEmpty = true;
        return *this;
    }

    // Storage: the column of the record's table that holds the field (the field's name when
    // empty; for a reference, its key, under "namePrimaryKey"). A record's logic makes its column
    // list, row reading, row values and INSERT and UPDATE statements from these (StoredColumns).
    FieldDeclaration& column(std::string name = {}) {
        storedColumn = true;
        columnName = std::move(name);
        return *this;
    }
    // The column that names the row: an UPDATE finds its row by it.
    FieldDeclaration& keyColumn(std::string name = {}) {
        column(std::move(name));
        rowKeyColumn = true;
        return *this;
    }
    // A date column read as a real number of seconds, a fraction kept (0 and a number that is
    // no number read as none). Dates are otherwise read as whole seconds, 0 for none; both are
    // written as whole seconds, rounded down, 0 for none.
    FieldDeclaration& columnReadsFraction() {
        columnFraction = true;
        return *this;
    }

    // A value of any field type (or a text constant) as a property value.
    template <typename V>
    static fnd::PropertyValue propertyValueOf(const V& value) {
        if constexpr (std::is_convertible_v<const V&, std::string_view> &&
                      !std::is_same_v<V, std::string>) {
            return fnd::Value(std::string(std::string_view(value)));
        } else {
            return fnd::PropertyTraits<std::decay_t<V>>::get(value);
        }
    }

    // Read by the declaration machinery.
    ArchiveForm archiveForm = ArchiveForm::None;
    std::string archiveKey;
    // References: how the key is archived (see fielddecl::keyAsText).
    ArchiveForm keyArchiveForm = ArchiveForm::None;
    std::string keyArchiveKey;
    bool writeOnlyWhenPresent = false;
    bool readOnlyWhenPresent = false;
    bool guardedStep = false;
    std::function<void(fnd::Object&)> absentStep;
    bool copiedField = true;
    bool comparedField = false;
    const std::type_info* projectionType = nullptr;
    std::function<fnd::PropertyValue(const void*)> comparedProjection;
    std::function<fnd::PropertyValue()> creationDefault;
    bool jsonMapped = false;
    std::string jsonKey;
    std::string jsonTransformer;
    bool jsonOmitEmpty = false;
    bool storedColumn = false;
    std::string columnName;
    bool rowKeyColumn = false;
    bool columnFraction = false;
};

// The helpers a field's declaration starts from (visible unqualified inside the macros).
// A key left empty is the field's own name.
namespace fielddecl {
inline FieldDeclaration asBool(std::string key = {}) {
    return FieldDeclaration(ArchiveForm::Bool, std::move(key));
}
inline FieldDeclaration asInt32(std::string key = {}) {
    return FieldDeclaration(ArchiveForm::Int32, std::move(key));
}
inline FieldDeclaration asInteger(std::string key = {}) {
    return FieldDeclaration(ArchiveForm::Integer, std::move(key));
}
inline FieldDeclaration asFloat(std::string key = {}) {
    return FieldDeclaration(ArchiveForm::Float, std::move(key));
}
inline FieldDeclaration asDouble(std::string key = {}) {
    return FieldDeclaration(ArchiveForm::Double, std::move(key));
}
inline FieldDeclaration asText(std::string key = {}) {
    return FieldDeclaration(ArchiveForm::Text, std::move(key));
}
inline FieldDeclaration asTextObject(std::string key = {}) {
    return FieldDeclaration(ArchiveForm::TextObject, std::move(key));
}
inline FieldDeclaration asObject(std::string key = {}) {
    return FieldDeclaration(ArchiveForm::Object, std::move(key));
}
inline FieldDeclaration asArray(std::string key = {}) {
    return FieldDeclaration(ArchiveForm::Array, std::move(key));
}
// A field the archives do not carry (it may still be copied, compared or mapped to JSON).
inline FieldDeclaration notArchived() {
    return FieldDeclaration();
}
// References: the key archived as text (under `key`, or the reference's name + "PrimaryKey").
inline FieldDeclaration keyAsText(std::string key = {}) {
    FieldDeclaration decl;
    decl.keyArchiveForm = ArchiveForm::Text;
    decl.keyArchiveKey = std::move(key);
    return decl;
}
}  // namespace fielddecl

// What a generated getter returns: scalars by value, anything else by reference.
template <typename T>
using FieldGet = std::conditional_t<std::is_scalar_v<T>, T, const T&>;

// The logic class of a declared model class (empty when none), by type or by name.
std::string modelClassLogic(std::type_index type);
std::string modelClassLogic(const std::string& className);

namespace detail {

// Counts a class's declaration entries while its body is read: each entry asks for the
// highest count declared so far (the overload of the nearest rank), then declares the next.
template <int N>
struct FieldRank : FieldRank<N - 1> {};
template <>
struct FieldRank<0> {};
inline constexpr int kMaxModelEntries = 200;

// Reaches the declaration entries of a model class (they are private to it).
struct ModelAccess {
    template <typename T>
    using Self = typename T::OrvSelf;
    template <typename T>
    using Super = typename T::OrvSuper;
    template <typename T>
    static constexpr int entryCount() {
        return decltype(T::orvFieldCount(FieldRank<kMaxModelEntries>{}))::value;
    }
    template <typename T, int I, typename B>
    static void declareEntry(B& builder) {
        T::orvField(std::integral_constant<int, I>{}, builder);
    }
};

// The record a reference names; a template of the caller's, so that the referenced class need
// only be complete where the record is read.
template <typename Target, typename T, ReferenceHold H>
std::shared_ptr<Target> resolveReference(const LazyReference<T, H>& reference) {
    return reference.get();
}

// A reference's setters announce their change (the record, or the key) when observed.
template <typename Owner, typename T, ReferenceHold H>
void setObservedReference(Owner& owner, const char* key, LazyReference<T, H>& reference,
                          std::shared_ptr<T> value) {
    const fnd::PropertyValue old = fnd::PropertyValue(reference.cached());
    owner.willChangeValueForKey(key, old);
    reference.set(std::move(value));
    owner.didChangeValueForKey(key, old, fnd::PropertyValue(reference.cached()));
}
template <typename Owner, typename T, ReferenceHold H>
void setObservedReferenceKey(Owner& owner, const char* key, LazyReference<T, H>& reference,
                             std::string value) {
    const fnd::PropertyValue old = fnd::Value(reference.key());
    owner.willChangeValueForKey(key, old);
    reference.setKey(std::move(value));
    owner.didChangeValueForKey(key, old, fnd::Value(reference.key()));
}

}  // namespace detail
}  // namespace orv

// Opens a model class's body: names the class and its superclass (which must be a declared
// model class, or fnd::Object for the root) and gives the class operation getClassLogic()
// (and getClassLogic(className) for any class, by name).
#define ORV_MODEL(Class, Super)                                                             \
private:                                                                                    \
    friend struct ::orv::detail::ModelAccess;                                               \
    friend struct ::fnd::PropertyAccess;                                                    \
    using OrvSelf = Class;                                                                  \
    using OrvSuper = Super;                                                                 \
    static auto orvFieldCount(::orv::detail::FieldRank<0>)->std::integral_constant<int, 0>; \
                                                                                            \
public:                                                                                     \
    static std::string getClassLogic() {                                                    \
        return ::orv::modelClassLogic(typeid(Class));                                       \
    }                                                                                       \
    static std::string getClassLogic(const std::string& className) {                        \
        return ::orv::modelClassLogic(className);                                           \
    }                                                                                       \
    static_assert(true, "")

// One entry of the declaration: takes the next index and declares what it adds.
#define ORV_MODEL_ENTRY_(id, ...)                                                             \
    using OrvIndex_##id =                                                                     \
        decltype(orvFieldCount(::orv::detail::FieldRank<::orv::detail::kMaxModelEntries>{})); \
    static auto orvFieldCount(::orv::detail::FieldRank<OrvIndex_##id::value + 1>)             \
        ->std::integral_constant<int, OrvIndex_##id::value + 1>;                              \
    template <typename OrvBuilder>                                                            \
    static void orvField(std::integral_constant<int, OrvIndex_##id::value>,                   \
                         [[maybe_unused]] OrvBuilder& b) {                                    \
        using namespace ::orv::fielddecl;                                                     \
        __VA_ARGS__;                                                                          \
    }

// A field with a generated getter `getter()`, setter `setter(value)` and member `getter_`.
// (A type with a comma in it needs an alias.)
#define ORV_FIELD(Type, getter, setter, ...)                                         \
public:                                                                              \
    ::orv::FieldGet<Type> getter() const {                                           \
        return getter##_;                                                            \
    }                                                                                \
    void setter(Type value) {                                                        \
        this->changeObservedValue(#getter, getter##_, std::move(value));             \
    }                                                                                \
                                                                                     \
private:                                                                             \
    Type getter##_{};                                                                \
    ORV_MODEL_ENTRY_(getter, b.field(#getter, &OrvSelf::getter##_, &OrvSelf::getter, \
                                     &OrvSelf::setter, __VA_ARGS__))                 \
                                                                                     \
public:                                                                              \
    static_assert(true, "")

// A field whose getter and setter the class writes itself (an interface's override, a setter
// with side effects); only the member `getter_` is made. Every read and write by name goes
// through those accessors, and the setter announces its change with ORV_SET.
#define ORV_FIELD_CUSTOM(Type, getter, setter, ...)                                  \
private:                                                                             \
    Type getter##_{};                                                                \
    ORV_MODEL_ENTRY_(getter, b.field(#getter, &OrvSelf::getter##_, &OrvSelf::getter, \
                                     &OrvSelf::setter, __VA_ARGS__))                 \
                                                                                     \
public:                                                                              \
    static_assert(true, "")

// Inside a hand-written setter of a declared field: sets the member and announces the change.
#define ORV_SET(field, value) this->changeObservedValue(#field, field##_, value)

// A lazy reference to a record of class Type (LazyReference.h): the record `getter()` (looked
// up by key on first read) and `setter(record)`, and its key `getterPrimaryKey()` and
// `setterPrimaryKey(key)`. Both appear in the property table; copying copies the record (so a
// record that cannot be looked up leaves the copy without one), equality compares keys, JSON
// maps the key. The target class may be incomplete where the class is defined.
#define ORV_REFERENCE(Type, getter, setter, ...) \
    ORV_REFERENCE_HELD_(::orv::LazyReference<Type>, Type, getter, setter, __VA_ARGS__)
// The same for a back link to a record that holds this one (held weakly, see BackReference).
#define ORV_BACK_REFERENCE(Type, getter, setter, ...) \
    ORV_REFERENCE_HELD_(::orv::BackReference<Type>, Type, getter, setter, __VA_ARGS__)

#define ORV_REFERENCE_HELD_(Holder, Type, getter, setter, ...)                                   \
public:                                                                                          \
    template <typename OrvTarget = Type>                                                         \
    std::shared_ptr<OrvTarget> getter() const {                                                  \
        return ::orv::detail::resolveReference<OrvTarget>(getter##_);                            \
    }                                                                                            \
    template <typename OrvTarget = Type>                                                         \
    void setter(std::type_identity_t<std::shared_ptr<OrvTarget>> record) {                       \
        if (!this->isObserved()) {                                                               \
            getter##_.set(std::move(record));                                                    \
            return;                                                                              \
        }                                                                                        \
        ::orv::detail::setObservedReference(*this, #getter, getter##_, std::move(record));       \
    }                                                                                            \
    const std::string& getter##PrimaryKey() const {                                              \
        return getter##_.key();                                                                  \
    }                                                                                            \
    void setter##PrimaryKey(std::string key) {                                                   \
        if (!this->isObserved()) {                                                               \
            getter##_.setKey(std::move(key));                                                    \
            return;                                                                              \
        }                                                                                        \
        ::orv::detail::setObservedReferenceKey(*this, #getter "PrimaryKey", getter##_,           \
                                               std::move(key));                                  \
    }                                                                                            \
                                                                                                 \
private:                                                                                         \
    Holder getter##_;                                                                            \
    ORV_MODEL_ENTRY_(                                                                            \
        getter,                                                                                  \
        b.reference(                                                                             \
            #getter, &OrvSelf::getter##_,                                                        \
            [](OrvSelf& o, std::shared_ptr<Type> r) { o.setter(std::move(r)); },                 \
            [](OrvSelf& o, std::string k) { o.setter##PrimaryKey(std::move(k)); }, __VA_ARGS__)) \
                                                                                                 \
public:                                                                                          \
    static_assert(true, "")

// Archive steps the class writes by hand, run at their place among the fields: a computed key,
// a legacy key that is only read, a step after reading. Declares the member function(s), which
// the class defines in its .cpp file.
#define ORV_ENCODE_STEP(step)                            \
private:                                                 \
    void step(::orv::AnyCoder& coder) const;             \
    ORV_MODEL_ENTRY_(step, b.encodeStep(&OrvSelf::step)) \
                                                         \
public:                                                  \
    static_assert(true, "")
#define ORV_DECODE_STEP(step)                            \
private:                                                 \
    void step(::orv::AnyCoder& coder);                   \
    ORV_MODEL_ENTRY_(step, b.decodeStep(&OrvSelf::step)) \
                                                         \
public:                                                  \
    static_assert(true, "")
