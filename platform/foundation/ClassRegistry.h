#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/PropertyTable.h"

namespace fnd {

// What a layer above keeps about a class beside its registration (the model's field tables,
// ...): given when the class registers, owned by the class's entry, never changed afterwards.
class ClassExtension {
public:
    virtual ~ClassExtension() = default;
};

// A registered class: its archive name, its superclass, a factory for new
// instances and its property table. The table is built on first use, so a
// declaring block may name classes registered in other files.
//
// Look-ups are made for speed: the whole property list of a class (inherited
// ones included) and a hashed index by name are computed once, on first use,
// so a class's superclasses register before the class is first used.
class ClassInfo {
public:
    using Factory = std::function<ObjectPtr()>;
    using Declarer = std::function<void(ClassInfo&)>;

    ClassInfo(std::string name, std::type_index type, std::optional<std::type_index> superType,
              Factory factory, Declarer declarer,
              std::shared_ptr<const ClassExtension> extension = nullptr);
    ~ClassInfo();
    ClassInfo(const ClassInfo&) = delete;
    ClassInfo& operator=(const ClassInfo&) = delete;

    const std::string& name() const { return name_; }
    std::type_index type() const { return type_; }
    // The registered superclass, or null at the root of the chain.
    const ClassInfo* superclass() const;
    // Whether this class or one of its superclasses has the name.
    bool isSubclassOf(std::string_view name) const;

    // A new instance made with the plain initialiser; null for classes that
    // cannot be made (abstract, or without a plain initialiser).
    ObjectPtr makeObject() const;
    bool canMakeObjects() const { return static_cast<bool>(factory_); }

    // The properties this class declares itself, in declaration order.
    const std::vector<PropertyDefinition>& declaredProperties() const;
    // Every property, the superclasses' first; a redeclared name keeps the
    // subclass's entry (in the place of the superclass's).
    const std::vector<const PropertyDefinition*>& properties() const;
    // The property of the name declared by this class or a superclass.
    const PropertyDefinition* propertyNamed(std::string_view name) const;
    // The setter of the name ("setFoo:"), of a declared property or a plain one.
    const PropertySetter* setterNamed(std::string_view setterName) const;

    // What the layer that declared the class keeps about it; null when none.
    const ClassExtension* extension() const { return extension_.get(); }
    template <typename E>
    const E* extensionAs() const {
        return dynamic_cast<const E*>(extension_.get());
    }

private:
    friend class PropertyTableBuilderBase;
    void build() const;
    // The inherited list and the hashed indexes, made once.
    struct Index;
    const Index& index() const;

    std::string name_;
    std::type_index type_;
    std::optional<std::type_index> superType_;
    Factory factory_;
    Declarer declarer_;
    std::shared_ptr<const ClassExtension> extension_;
    // The superclass once found (registration is permanent, so it never changes).
    mutable std::atomic<const ClassInfo*> superclass_{nullptr};
    mutable std::once_flag built_;
    mutable std::vector<PropertyDefinition> properties_;
    mutable std::map<std::string, PropertySetter, std::less<>> setters_;
    mutable std::once_flag indexed_;
    mutable std::unique_ptr<Index> index_;
};

// The process-wide registry from class name (and C++ type) to class.
//
// A library's classes register through its start-up function (registerModelClasses(), ...),
// which the program's main and the test programs call before anything is read by name. A
// static initialiser inside a static library is not enough: the linker leaves out an object
// file that nothing refers to, and its registration with it, so a class reached only by name
// (unarchiving, makeObject) would silently be missing. Lookups may come from any thread.
class ClassRegistry {
public:
    static ClassRegistry& shared();

    // Registers a class. Registering the same class under the same name again answers the
    // first registration; two classes under one name, or one class under two names, abort the
    // program with a message naming both.
    const ClassInfo& registerClass(std::string name, std::type_index type,
                                   std::optional<std::type_index> superType,
                                   ClassInfo::Factory factory, ClassInfo::Declarer declarer,
                                   std::shared_ptr<const ClassExtension> extension = nullptr);

    // Every registered class, in the order of registration.
    std::vector<const ClassInfo*> allClasses() const;

    const ClassInfo* classNamed(std::string_view name) const;
    const ClassInfo* classForType(std::type_index type) const;
    template <typename T>
    const ClassInfo* classOf() const {
        return classForType(typeid(T));
    }
    // A new instance of the named class, or null.
    ObjectPtr makeObject(std::string_view name) const;

private:
    mutable std::shared_mutex mutex_;
    // Every class ever registered stays alive, so references handed out stay valid.
    std::vector<std::unique_ptr<ClassInfo>> all_;
    std::map<std::string, const ClassInfo*, std::less<>> byName_;
    std::map<std::type_index, const ClassInfo*> byType_;
};

// The demangled C++ name of a type without namespaces (made once a type).
std::string demangledTypeName(std::type_index type);

// Reaches a class's declaring function even when it is private (the class
// befriends this through ORV_DECLARE_PROPERTIES).
struct PropertyAccess {
    template <typename T>
    static auto declare(PropertyTableBuilder<T>& builder, int)
        -> decltype(T::declareProperties(builder), bool()) {
        T::declareProperties(builder);
        return true;
    }
    template <typename T>
    static bool declare(PropertyTableBuilder<T>&, long) {
        return false;
    }
};

// Registers T as a subclass of Super (fnd::Object for a root class) under
// `name` (its demangled name when empty, which is also what className() gives).
template <typename T, typename Super>
const ClassInfo& registerClass(std::string name = {}) {
    static_assert(std::is_base_of_v<Object, T> && std::is_base_of_v<Super, T>);
    ClassInfo::Factory factory;
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
        factory = [] { return std::static_pointer_cast<Object>(std::make_shared<T>()); };
    }
    ClassInfo::Declarer declarer = [](ClassInfo& info) {
        PropertyTableBuilder<T> builder(info);
        PropertyAccess::declare<T>(builder, 0);
    };
    std::optional<std::type_index> superType;
    if constexpr (!std::is_same_v<Super, Object>) {
        superType = std::type_index(typeid(Super));
    }
    if (name.empty()) {
        name = demangledTypeName(typeid(T));
    }
    return ClassRegistry::shared().registerClass(std::move(name), typeid(T), superType,
                                                 std::move(factory), std::move(declarer));
}

}  // namespace fnd

#define ORV_CONCAT_INNER(a, b) a##b
#define ORV_CONCAT(a, b) ORV_CONCAT_INNER(a, b)

// In the class body (in a public section): declares the function that fills the class's
// table and the one that registers the class (defined by ORV_CLASS).
#define ORV_DECLARE_PROPERTIES(Class)                   \
    static const ::fnd::ClassInfo& registerClassInfo(); \
    friend struct ::fnd::PropertyAccess;                \
    static void declareProperties(::fnd::PropertyTableBuilder<Class>& p)

// In the class's .cpp file of a library: defines Class::registerClassInfo(), which registers
// the class as a subclass of Super, and opens the block that declares its properties, once,
// for every mapping, archive and key-value access (model classes declare their fields with the
// model's declarations instead, app/core/model/ModelFields.h):
//     ORV_CLASS(Payee, BaseObject) {
//         p.add("name", &Payee::name_);
//         p.add("sum", &Payee::sum, &Payee::setSum);
//     }
// Nothing registers by itself: the library's start-up function calls
// Payee::registerClassInfo() (see ClassRegistry).
#define ORV_CLASS(Class, Super) ORV_CLASS_NAMED(Class, Super, "")

// The same for a class whose className() is overridden with another name.
#define ORV_CLASS_NAMED(Class, Super, Name)              \
    const ::fnd::ClassInfo& Class::registerClassInfo() { \
        return ::fnd::registerClass<Class, Super>(Name); \
    }                                                    \
    void Class::declareProperties([[maybe_unused]] ::fnd::PropertyTableBuilder<Class>& p)

// For classes of a test program only: registers the class while the program loads and opens
// its property block. A test's own object files are always linked, so the registration cannot
// be lost there; never use these inside a library (see ClassRegistry).
#define ORV_PROPERTIES(Class, Super) ORV_PROPERTIES_NAMED(Class, Super, "")
#define ORV_PROPERTIES_NAMED(Class, Super, Name)                                             \
    [[maybe_unused]] static const ::fnd::ClassInfo& ORV_CONCAT(orvClassInfo_, __COUNTER__) = \
        ::fnd::registerClass<Class, Super>(Name);                                            \
    void Class::declareProperties([[maybe_unused]] ::fnd::PropertyTableBuilder<Class>& p)

// Registers a class of a test program that declares no properties (factory and chain only).
#define ORV_REGISTER_CLASS(Class, Super) ORV_REGISTER_CLASS_NAMED(Class, Super, "")
#define ORV_REGISTER_CLASS_NAMED(Class, Super, Name)                                         \
    [[maybe_unused]] static const ::fnd::ClassInfo& ORV_CONCAT(orvClassInfo_, __COUNTER__) = \
        ::fnd::registerClass<Class, Super>(Name)
