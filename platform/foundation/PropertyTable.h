#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/PropertyValue.h"

namespace fnd {

class ClassInfo;

// Type codes of the scalar kinds: bool, signed and unsigned char, short, int,
// long, long long, float and double. Object kinds are "@" followed by the
// quoted class name ("@\"String\"", "@\"Payee\""); a bare "@" is any value.
inline constexpr std::string_view kScalarTypeCodes = "BbcCsSiIlLqQfd";
inline constexpr const char* kStringTypeCode = "@\"String\"";
inline constexpr const char* kNumberTypeCode = "@\"Number\"";
inline constexpr const char* kDateTypeCode = "@\"Date\"";
inline constexpr const char* kDataTypeCode = "@\"Data\"";
inline constexpr const char* kArrayTypeCode = "@\"Array\"";
inline constexpr const char* kDictionaryTypeCode = "@\"Dictionary\"";
inline constexpr const char* kSetTypeCode = "@\"Set\"";
inline constexpr const char* kAnyTypeCode = "@";

// True for a single character among kScalarTypeCodes.
bool isScalarTypeCode(std::string_view type);
// "set" + the name with its first character upper-cased + ":".
std::string setterNameForProperty(std::string_view name);
// The registered name of a class (see ClassRegistry), else its demangled name
// without namespaces.
std::string classNameForType(std::type_index type);

using PropertyGetter = std::function<PropertyValue(const Object&)>;
// Answers false when the value does not fit the property (it is left as it was).
using PropertySetter = std::function<bool(Object&, const PropertyValue&)>;

// What a class declares about one property.
struct PropertyDefinition {
    std::string name;
    std::string type;
    bool isReadOnly = false;
    std::string customGetter;
    std::string customSetter;
    // For lists of objects: the class of the elements.
    std::string elementClassName;
    PropertyGetter getter;
    PropertySetter setter;  // empty when read-only
    // The setter announces its change to observers itself (a setter made from a field
    // declaration); key-value setting announces the others' changes.
    bool notifiesObservers = false;

    bool isScalarType() const { return isScalarTypeCode(type); }
    bool definesCustomGetter() const { return !customGetter.empty(); }
    bool definesCustomSetter() const { return !customSetter.empty(); }
    // The class named by an object type ("@\"Payee\"" gives "Payee", "@" gives
    // "id"); any other code as it stands.
    std::string declaredClassName() const;
    // The custom setter's name, or the one formed from the property name.
    std::string setterName() const;
};

// Conversions between a member's C++ type and PropertyValue.
template <typename M, typename = void>
struct PropertyTraits;

namespace detail {
template <typename T>
struct IsSharedObject : std::false_type {};
template <typename T>
struct IsSharedObject<std::shared_ptr<T>> : std::is_base_of<Object, T> {};
template <typename T>
struct IsObjectList : std::false_type {};
template <typename T>
struct IsObjectList<std::vector<std::shared_ptr<T>>> : std::is_base_of<Object, T> {};
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
constexpr char scalarCode() {
    if constexpr (std::is_same_v<T, bool>) {
        return 'B';
    } else if constexpr (std::is_floating_point_v<T>) {
        return sizeof(T) == 4 ? 'f' : 'd';
    } else if constexpr (std::is_signed_v<T>) {
        return sizeof(T) == 1 ? 'c' : sizeof(T) == 2 ? 's' : sizeof(T) == 4 ? 'i' : 'q';
    } else {
        return sizeof(T) == 1 ? 'C' : sizeof(T) == 2 ? 'S' : sizeof(T) == 4 ? 'I' : 'Q';
    }
}
}  // namespace detail

// Numbers, booleans and enumerations: scalar properties. Numbers and numeric
// texts are accepted; none leaves the member as it was.
template <typename M>
struct PropertyTraits<M, std::enable_if_t<std::is_arithmetic_v<M> || std::is_enum_v<M>>> {
    using Raw = typename std::conditional_t<std::is_enum_v<M>, std::underlying_type<M>,
                                            std::type_identity<M>>::type;
    static std::string typeCode() { return std::string(1, detail::scalarCode<Raw>()); }
    static PropertyValue get(const M& member) {
        Raw raw = static_cast<Raw>(member);
        if constexpr (std::is_same_v<Raw, bool>) {
            return Value(raw);
        } else if constexpr (std::is_floating_point_v<Raw>) {
            return Value::real(
                raw, sizeof(Raw) == 4 ? Value::RealWidth::Float : Value::RealWidth::Double);
        } else if constexpr (std::is_signed_v<Raw>) {
            return Value::integer(raw, static_cast<Value::IntWidth>(sizeof(Raw)));
        } else {
            return Value::unsignedInteger(raw, static_cast<Value::IntWidth>(sizeof(Raw)));
        }
    }
    static bool set(M& member, const PropertyValue& value) {
        const Value& v = value.value();
        if (!value.isValue() || !(v.isNumber() || v.isString())) {
            return false;
        }
        if constexpr (std::is_same_v<Raw, bool>) {
            member = static_cast<M>(v.boolValue());
        } else if constexpr (std::is_floating_point_v<Raw>) {
            member = static_cast<M>(v.doubleValue());
        } else if constexpr (std::is_signed_v<Raw>) {
            member = static_cast<M>(static_cast<Raw>(v.integerValue()));
        } else {
            member = static_cast<M>(static_cast<Raw>(v.unsignedValue()));
        }
        return true;
    }
};

// Plain values held by the object kinds: none clears them.
template <typename M>
struct ValueMemberTraits {
    static PropertyValue get(const M& member) { return Value(member); }
    static bool set(M& member, const PropertyValue& value, bool (Value::*is)() const,
                    const M* (Value::*typed)() const) {
        if (value.isNone()) {
            member = M();
            return true;
        }
        if (!value.isValue() || !(value.value().*is)()) {
            return false;
        }
        member = *(value.value().*typed)();
        return true;
    }
};

template <>
struct PropertyTraits<std::string> {
    static std::string typeCode() { return kStringTypeCode; }
    static PropertyValue get(const std::string& m) { return Value(m); }
    static bool set(std::string& m, const PropertyValue& v) {
        return ValueMemberTraits<std::string>::set(m, v, &Value::isString, &Value::string);
    }
};

// A date member: none is the date 0, which stands for "no date".
template <>
struct PropertyTraits<Date> {
    static std::string typeCode() { return kDateTypeCode; }
    static PropertyValue get(const Date& m) { return Value(m); }
    static bool set(Date& m, const PropertyValue& v) {
        return ValueMemberTraits<Date>::set(m, v, &Value::isDate, &Value::date);
    }
};

template <>
struct PropertyTraits<Data> {
    static std::string typeCode() { return kDataTypeCode; }
    static PropertyValue get(const Data& m) { return Value(m); }
    static bool set(Data& m, const PropertyValue& v) {
        return ValueMemberTraits<Data>::set(m, v, &Value::isData, &Value::data);
    }
};

template <>
struct PropertyTraits<Value::Array> {
    static std::string typeCode() { return kArrayTypeCode; }
    static PropertyValue get(const Value::Array& m) { return Value(m); }
    static bool set(Value::Array& m, const PropertyValue& v) {
        return ValueMemberTraits<Value::Array>::set(m, v, &Value::isArray, &Value::array);
    }
};

template <>
struct PropertyTraits<Value::Dictionary> {
    static std::string typeCode() { return kDictionaryTypeCode; }
    static PropertyValue get(const Value::Dictionary& m) { return Value(m); }
    static bool set(Value::Dictionary& m, const PropertyValue& v) {
        return ValueMemberTraits<Value::Dictionary>::set(m, v, &Value::isDictionary,
                                                         &Value::dictionary);
    }
};

// A value of open shape takes any plain value, none included.
template <>
struct PropertyTraits<Value> {
    static std::string typeCode() { return kAnyTypeCode; }
    static PropertyValue get(const Value& m) { return m; }
    static bool set(Value& m, const PropertyValue& v) {
        if (!v.isValue()) {
            return false;
        }
        m = v.value();
        return true;
    }
};

// An optional member is an object kind: none resets it. Optional numbers are
// number objects, not scalars.
template <typename T>
struct PropertyTraits<std::optional<T>> {
    static std::string typeCode() {
        if constexpr (std::is_arithmetic_v<T>) {
            return kNumberTypeCode;
        } else {
            return PropertyTraits<T>::typeCode();
        }
    }
    static PropertyValue get(const std::optional<T>& m) {
        return m ? PropertyTraits<T>::get(*m) : PropertyValue();
    }
    static bool set(std::optional<T>& m, const PropertyValue& v) {
        if (v.isNone()) {
            m.reset();
            return true;
        }
        T item{};
        if (!PropertyTraits<T>::set(item, v)) {
            return false;
        }
        m = std::move(item);
        return true;
    }
};

// A related object: the object itself passes; another class is refused.
template <typename T>
struct PropertyTraits<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<Object, T>>> {
    static std::string typeCode() { return "@\"" + classNameForType(typeid(T)) + "\""; }
    static PropertyValue get(const std::shared_ptr<T>& m) { return PropertyValue(ObjectPtr(m)); }
    static bool set(std::shared_ptr<T>& m, const PropertyValue& v) {
        if (v.isNone()) {
            m.reset();
            return true;
        }
        if (!v.isObject()) {
            return false;
        }
        auto typed = std::dynamic_pointer_cast<T>(v.object());
        if (!typed) {
            return false;
        }
        m = std::move(typed);
        return true;
    }
};

// A list of related objects; elements of another class are left out.
template <typename T>
struct PropertyTraits<std::vector<std::shared_ptr<T>>,
                      std::enable_if_t<std::is_base_of_v<Object, T>>> {
    static std::string typeCode() { return kArrayTypeCode; }
    static std::string elementClassName() { return classNameForType(typeid(T)); }
    static PropertyValue get(const std::vector<std::shared_ptr<T>>& m) {
        return PropertyValue::objectList(m);
    }
    static bool set(std::vector<std::shared_ptr<T>>& m, const PropertyValue& v) {
        if (v.isNone() || (v.isValue() && v.value().isArray() && v.value().count() == 0)) {
            m.clear();
            return true;
        }
        if (!v.isObjects()) {
            return false;
        }
        std::vector<std::shared_ptr<T>> list;
        list.reserve(v.objects().size());
        for (const auto& object : v.objects()) {
            if (auto typed = std::dynamic_pointer_cast<T>(object)) {
                list.push_back(std::move(typed));
            }
        }
        m = std::move(list);
        return true;
    }
};

// A set of related objects: each object once.
template <typename T>
struct PropertyTraits<std::set<std::shared_ptr<T>>,
                      std::enable_if_t<std::is_base_of_v<Object, T>>> {
    static std::string typeCode() { return kSetTypeCode; }
    static std::string elementClassName() { return classNameForType(typeid(T)); }
    static PropertyValue get(const std::set<std::shared_ptr<T>>& m) {
        return PropertyValue(std::vector<ObjectPtr>(m.begin(), m.end()));
    }
    static bool set(std::set<std::shared_ptr<T>>& m, const PropertyValue& v) {
        std::vector<std::shared_ptr<T>> list;
        if (!PropertyTraits<std::vector<std::shared_ptr<T>>>::set(list, v)) {
            return false;
        }
        m = std::set<std::shared_ptr<T>>(list.begin(), list.end());
        return true;
    }
};

namespace detail {
template <typename M, typename = void>
struct HasElementClass : std::false_type {};
template <typename M>
struct HasElementClass<M, std::void_t<decltype(PropertyTraits<M>::elementClassName())>>
    : std::true_type {};
}  // namespace detail

// Tunes the property just declared: `p.add("active", &T::active_).getter("isActive")`.
class PropertyDeclaration {
public:
    PropertyDeclaration(std::vector<PropertyDefinition>& table, size_t index)
        : table_(&table), index_(index) {}
    PropertyDeclaration& readOnly();
    // The setter announces its changes itself (see PropertyDefinition::notifiesObservers).
    PropertyDeclaration& announcesChanges();
    PropertyDeclaration& getter(std::string name);
    PropertyDeclaration& setter(std::string name);
    PropertyDefinition& definition() { return (*table_)[index_]; }

private:
    std::vector<PropertyDefinition>* table_;
    size_t index_;
};

// The untyped half of the builder: appends entries to a class's table.
class PropertyTableBuilderBase {
public:
    explicit PropertyTableBuilderBase(ClassInfo& info) : info_(info) {}
    PropertyDeclaration add(PropertyDefinition definition);
    // A setter that is not a declared property, found by its name ("setFoo:").
    void addSetter(std::string setterName, PropertySetter setter);

private:
    ClassInfo& info_;
};

// Declares the properties of class T; used inside ORV_CLASS (or, in tests, ORV_PROPERTIES) blocks
// and by the model's class declarations.
template <typename T>
class PropertyTableBuilder : public PropertyTableBuilderBase {
public:
    using PropertyTableBuilderBase::PropertyTableBuilderBase;

    // A data member.
    template <typename M>
    PropertyDeclaration add(std::string name, M T::*member) {
        using Traits = PropertyTraits<M>;
        PropertyDefinition d = makeDefinition<M>(std::move(name));
        d.getter = [member](const Object& object) {
            return Traits::get(static_cast<const T&>(object).*member);
        };
        d.setter = [member](Object& object, const PropertyValue& value) {
            return Traits::set(static_cast<T&>(object).*member, value);
        };
        return PropertyTableBuilderBase::add(std::move(d));
    }

    // A pair of accessors (or a getter alone: a read-only property).
    template <typename G, typename S>
    PropertyDeclaration add(std::string name, G (T::*get)() const, void (T::*set)(S)) {
        using M = std::decay_t<G>;
        static_assert(std::is_same_v<M, std::decay_t<S>>, "getter and setter types differ");
        using Traits = PropertyTraits<M>;
        PropertyDefinition d = makeDefinition<M>(std::move(name));
        d.getter = [get](const Object& object) {
            return Traits::get((static_cast<const T&>(object).*get)());
        };
        d.setter = [get, set](Object& object, const PropertyValue& value) {
            T& target = static_cast<T&>(object);
            M item = (target.*get)();
            if (!Traits::set(item, value)) {
                return false;
            }
            (target.*set)(std::move(item));
            return true;
        };
        return PropertyTableBuilderBase::add(std::move(d));
    }

    template <typename G>
    PropertyDeclaration add(std::string name, G (T::*get)() const) {
        using M = std::decay_t<G>;
        PropertyDefinition d = makeDefinition<M>(std::move(name));
        d.isReadOnly = true;
        d.getter = [get](const Object& object) {
            return PropertyTraits<M>::get((static_cast<const T&>(object).*get)());
        };
        return PropertyTableBuilderBase::add(std::move(d));
    }

    // A setter that is not backed by a declared property.
    template <typename S>
    void setter(std::string setterName, void (T::*set)(S)) {
        using M = std::decay_t<S>;
        addSetter(std::move(setterName), [set](Object& object, const PropertyValue& value) {
            M item{};
            if (!PropertyTraits<M>::set(item, value)) {
                return false;
            }
            (static_cast<T&>(object).*set)(std::move(item));
            return true;
        });
    }

private:
    template <typename M>
    static PropertyDefinition makeDefinition(std::string name) {
        PropertyDefinition d;
        d.name = std::move(name);
        d.type = PropertyTraits<M>::typeCode();
        if constexpr (detail::HasElementClass<M>::value) {
            d.elementClassName = PropertyTraits<M>::elementClassName();
        }
        return d;
    }
};

}  // namespace fnd
