/*
 * Builds the run-time description of a model class from its compile-time entries.
 * declareModelClass() walks the entries of T through a ModelLevelBuilder, which turns members,
 * getters and setters into functions on plain fnd::Object and stores them in a ModelLevel. The
 * level goes to the class registry as the extension of the class, and its facts go on to the class
 * table. Those functions cast their object to C without a check, so they may only be given objects
 * of C or of a class derived from it. A faulty declaration fails to compile or ends the process.
 */
#pragma once

// Declaring a model class: declareModelClass<T>(facts), called once in its library's start-up
// function (registerModelClasses() for the model's own classes). Included only where classes
// are declared; model headers include ModelFields.h alone.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "app/core/model/ModelFields.h"
#include "app/core/model/ModelJSONMapping.h"
#include "app/core/model/ModelLevel.h"
#include "app/core/model/StoredColumnTraits.h"
#include "platform/foundation/ClassRegistry.h"

namespace orv {

// Fills the class's row of the model's class table and its logic class in the LogicFactory
// (for a class that names a logic class).
void registerModelClassFacts(const fnd::ClassInfo& info, const ModelClassFacts& facts);

namespace detail {

// Finds the type a setter takes, without const or reference: a setter taking const std::string&
// gives std::string, which can be a local variable and be moved from. The general form has no
// body, so a setter that is not a void member function with one argument does not compile.
template <typename S>
struct SetterArgument;
template <typename X, typename A>
struct SetterArgument<void (X::*)(A)> {
    using type = std::decay_t<A>;
};
// noexcept is part of a function's type, so such setters need a match of their own.
template <typename X, typename A>
struct SetterArgument<void (X::*)(A) noexcept> {
    using type = std::decay_t<A>;
};

// An enum counts by its underlying type, because std::is_unsigned is false for the enum itself.
// bool is left out by name, since the standard trait calls it unsigned.
template <typename M>
constexpr bool isUnsignedMember() {
    if constexpr (std::is_enum_v<M>) {
        return std::is_unsigned_v<std::underlying_type_t<M>>;
    } else {
        return std::is_integral_v<M> && std::is_unsigned_v<M> && !std::is_same_v<M, bool>;
    }
}

// Ends the process, so callers need no path for going on after a fault.
[[noreturn]] inline void declarationFault(const char* field, const char* what) {
    std::fprintf(stderr, "Model declaration of \"%s\": %s\n", field, what);
    std::abort();
}

}  // namespace detail

// Turns the entries of class C's declaration into its ModelLevel (called from the entries the
// declaration macros made).
template <typename C>
class ModelLevelBuilder {
public:
    explicit ModelLevelBuilder(ModelLevel& level) : level_(level) {}

    // Three types can differ here: M is the stored member, R what the getter returns and A what
    // the setter takes. Reading converts from R and writing converts to A, while the plain value,
    // the type code and the comparison go by M.
    template <typename M, typename G, typename S>
    void field(const char* name, M C::*member, G getter, S setter, FieldDeclaration decl) {
        using R = std::decay_t<std::invoke_result_t<G, const C&>>;
        using A = typename detail::SetterArgument<S>::type;
        ModelLevel::Field field;
        field.name = name;
        field.get = [getter](const fnd::Object& object) {
            return fnd::PropertyTraits<R>::get(std::invoke(getter, static_cast<const C&>(object)));
        };
        field.set = [setter](fnd::Object& object, const fnd::PropertyValue& value) {
            // The value is converted into a local first, so one that does not fit returns false
            // before the setter runs and the object keeps its old value.
            A item{};
            if (!fnd::PropertyTraits<A>::set(item, value)) {
                return false;
            }
            std::invoke(setter, static_cast<C&>(object), std::move(item));
            return true;
        };
        // The plain value is that of an empty M, not of a new C: an int member that the class
        // initialises to 5 still has the plain value 0.
        field.plainValue = fnd::PropertyTraits<M>::get(M{});
        field.isUnsigned = detail::isUnsignedMember<M>();
        field.typeCode = &fnd::PropertyTraits<M>::typeCode;
        if constexpr (fnd::detail::HasElementClass<M>::value) {
            field.elementClassName = &fnd::PropertyTraits<M>::elementClassName;
        }
        if (decl.comparedField) {
            field.compareValue = compareValue(name, member, decl);
        }
        // A plain field has no key to archive, so this option is accepted on references only.
        if (decl.keyArchiveForm != ArchiveForm::None) {
            detail::declarationFault(name, "keyAsText() declares a reference's key");
        }
        // Whether a field has a column is known only at run time, but whether its types can be
        // stored is known at compile time. The constexpr test keeps addColumn() from being
        // compiled for types without a column form, and the fault is raised only if such a field
        // asks for a column.
        if (decl.storedColumn) {
            if constexpr (StoredColumnTraits<A>::kStored && StoredColumnTraits<R>::kStored) {
                addColumn<A, R>(field, getter, setter, decl.columnFraction);
            } else {
                detail::declarationFault(name, "column() on a field no column can hold");
            }
        }
        // The declaration is moved away last, because the steps above still read it.
        field.decl = std::move(decl);
        level_.addField(std::move(field));
    }

    // A reference has two faces, the record and its key, each with a getter and a setter. The
    // setters are callables that take the object as their first argument, unlike the member
    // functions field() takes.
    template <typename T, ReferenceHold H, typename SetRecord, typename SetKey>
    void reference(const char* name, LazyReference<T, H> C::*member, SetRecord setRecord,
                   SetKey setKey, FieldDeclaration decl) {
        ModelLevel::Field field;
        field.name = name;
        field.isReference = true;
        field.get = [member](const fnd::Object& object) {
            return fnd::PropertyValue(
                fnd::ObjectPtr((static_cast<const C&>(object).*member).get()));
        };
        field.set = [setRecord](fnd::Object& object, const fnd::PropertyValue& value) {
            std::shared_ptr<T> record;
            if (!fnd::PropertyTraits<std::shared_ptr<T>>::set(record, value)) {
                return false;
            }
            setRecord(static_cast<C&>(object), std::move(record));
            return true;
        };
        // Reads the key through key() alone, without asking the reference for its record.
        field.getKey = [member](const fnd::Object& object) {
            return fnd::PropertyValue(fnd::Value((static_cast<const C&>(object).*member).key()));
        };
        field.setKey = [setKey](fnd::Object& object, const fnd::PropertyValue& value) {
            std::string key;
            if (!fnd::PropertyTraits<std::string>::set(key, value)) {
                return false;
            }
            setKey(static_cast<C&>(object), std::move(key));
            return true;
        };
        field.plainValue = fnd::PropertyValue(fnd::ObjectPtr());
        field.referenceTypeCode = &fnd::PropertyTraits<std::shared_ptr<T>>::typeCode;
        if (decl.storedColumn) {
            // The column holds the key.
            using SetKeyFunction = void (*)(C&, std::string);
            // The conversion to a plain function pointer gives columnReader() something small and
            // trivially copyable to store, so setKey must be convertible to one, as a lambda
            // without captures is.
            field.readColumn = columnReader<std::string>(SetKeyFunction(setKey), false);
            field.readColumnAlone = [setKey](fnd::Object& object, const StatementPtr& statement,
                                             int column) {
                setKey(static_cast<C&>(object),
                       StoredColumnTraits<std::string>::read(statement, column, false));
            };
            field.columnValue = [member](const fnd::Object& object) {
                return fnd::Value((static_cast<const C&>(object).*member).key());
            };
        }
        if (decl.comparedField) {
            // References compare by key.
            field.compareValue = [member](const fnd::Object& object) {
                return fnd::PropertyValue(
                    fnd::Value((static_cast<const C&>(object).*member).key()));
            };
        }
        field.decl = std::move(decl);
        level_.addField(std::move(field));
    }

    // Fills only the encode half of a step; decodeStep() makes a separate step for the other
    // direction.
    void encodeStep(void (C::*step)(AnyCoder&) const) {
        ModelLevel::Step made;
        made.encode = [step](const fnd::Object& object, AnyCoder& coder) {
            (static_cast<const C&>(object).*step)(coder);
        };
        level_.addStep(std::move(made));
    }

    void decodeStep(void (C::*step)(AnyCoder&)) {
        ModelLevel::Step made;
        made.decode = [step](fnd::Object& object, AnyCoder& coder) {
            (static_cast<C&>(object).*step)(coder);
        };
        level_.addStep(std::move(made));
    }

private:
    // A column reader that reads a value of type A and hands it to the setter S.
    template <typename A, typename S>
    static ModelLevel::ColumnReader columnReader(S setter, bool fraction) {
        // The setter is kept as raw bytes in the reader's fixed storage. That works only for a
        // type that may be copied bytewise and that fits, so any other setter is refused at
        // compile time.
        static_assert(std::is_trivially_copyable_v<S> &&
                      sizeof(S) <= sizeof(ModelLevel::ColumnReader::setter));
        ModelLevel::ColumnReader reader;
        std::memcpy(reader.setter, &setter, sizeof(S));
        reader.fraction = fraction;
        // The lambda captures nothing: the reader is handed back to it as self, and S and A are
        // fixed by the template. S must be the type whose bytes were stored above, or the copy
        // would yield a broken setter.
        reader.read = [](const ModelLevel::ColumnReader& self, fnd::Object& record,
                         const StatementRow& row, int column) {
            S held;
            std::memcpy(&held, self.setter, sizeof(S));
            std::invoke(held, static_cast<C&>(record),
                        StoredColumnTraits<A>::read(row, column, self.fraction));
        };
        return reader;
    }

    // The typed column accessors of a field read into its setter's type A and written from its
    // getter's type R.
    template <typename A, typename R, typename G, typename S>
    static void addColumn(ModelLevel::Field& field, G getter, S setter, bool fraction) {
        // Both read paths convert to A and end in the setter, one from a row and one from a
        // statement; writing starts from the getter's R. Setter and getter therefore have to agree
        // on the meaning of the value, or it changes on its way through the column.
        field.readColumn = columnReader<A>(setter, fraction);
        field.readColumnAlone = [setter, fraction](fnd::Object& object,
                                                   const StatementPtr& statement, int column) {
            std::invoke(setter, static_cast<C&>(object),
                        StoredColumnTraits<A>::read(statement, column, fraction));
        };
        field.columnValue = [getter](const fnd::Object& object) {
            return StoredColumnTraits<R>::value(std::invoke(getter, static_cast<const C&>(object)));
        };
    }

    // Comparison reads the member itself, not the getter, so whatever a getter computes or
    // replaces plays no part in it.
    template <typename M>
    static std::function<fnd::PropertyValue(const fnd::Object&)> compareValue(
        const char* name, M C::*member, const FieldDeclaration& decl) {
        if (decl.projectionType == nullptr) {
            return [member](const fnd::Object& object) {
                return fnd::PropertyTraits<M>::get(static_cast<const C&>(object).*member);
            };
        }
        // The projection receives only the member's address, so its type must be exactly M; one
        // made for int on a 64-bit member would read the wrong bytes. The mismatch stops the
        // process when the class is declared, not at the first comparison.
        if (*decl.projectionType != typeid(M)) {
            detail::declarationFault(name, "the comparison's projection takes another type");
        }
        // The projection is copied into the function, since the caller moves the declaration away
        // afterwards.
        return [member, projection = decl.comparedProjection](const fnd::Object& object) {
            return projection(&(static_cast<const C&>(object).*member));
        };
    }

    // Must outlive the builder. The stored functions hold copies of the getters, setters and
    // member pointers and nothing of the builder, which can go once the entries are declared.
    ModelLevel& level_;
};

namespace detail {
// The comma fold runs from left to right, so with three entries 0, 1 and 2 are declared in that
// order. A class without entries declares nothing.
template <typename T, int... I>
void declareEntries(ModelLevelBuilder<T>& builder, std::integer_sequence<int, I...>) {
    (ModelAccess::declareEntry<T, I>(builder), ...);
}
}  // namespace detail

// Declares model class T once: registers it with the class registry under its archive name
// (so archives and makeObject find it), keeps its field declarations for every operation that
// reads them, fills its row of the model's class table and names its logic class to the
// LogicFactory. Declaring it again answers the first declaration.
template <typename T>
const fnd::ClassInfo& declareModelClass(ModelClassFacts facts = {}) {
    static_assert(std::is_same_v<detail::ModelAccess::Self<T>, T>,
                  "a model class opens its body with ORV_MODEL(Class, Superclass)");
    using Super = detail::ModelAccess::Super<T>;
    static_assert(std::is_base_of_v<Super, T>);
    fnd::ClassRegistry& registry = fnd::ClassRegistry::shared();
    // On a repeated call the new facts are dropped unread, even if they differ from the first
    // ones.
    if (const fnd::ClassInfo* known = registry.classOf<T>()) {
        return *known;
    }
    // Hooks named in the facts win; otherwise deriving from ModelJSONMapping decides. This has to
    // be settled before the facts move into the level.
    if (!facts.json) {
        facts.json = std::is_base_of_v<ModelJSONMapping, T> ? ModelClassInfo::JSONHooks::Full
                                                            : ModelClassInfo::JSONHooks::None;
    }
    // Taken before the next statement moves the facts away.
    std::string name =
        facts.archiveName.empty() ? fnd::demangledTypeName(typeid(T)) : facts.archiveName;
    auto level = std::make_shared<ModelLevel>(typeid(T), std::move(facts));
    ModelLevelBuilder<T> builder(*level);
    detail::declareEntries<T>(
        builder, std::make_integer_sequence<int, detail::ModelAccess::entryCount<T>()>{});

    // Stays empty for an abstract class or one without a default constructor: such a class is
    // registered but brings no way to make an instance.
    fnd::ClassInfo::Factory factory;
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
        factory = [] { return std::static_pointer_cast<fnd::Object>(std::make_shared<T>()); };
    }
    // The declarer holds a bare pointer and relies on the registry keeping the level it is given
    // below. The shared pointer is passed as a copy, so the level also lives to the end of this
    // function, where its address is compared once more.
    const ModelLevel* declared = level.get();
    fnd::ClassInfo::Declarer declarer = [declared](fnd::ClassInfo& info) {
        fnd::PropertyTableBuilder<T> table(info);
        declared->declareProperties(table);
        // Properties the class adds by hand (computed, read-only ones).
        fnd::PropertyAccess::declare<T>(table, 0);
    };
    // A class directly below fnd::Object is registered without a superclass.
    std::optional<std::type_index> superType;
    if constexpr (!std::is_same_v<Super, fnd::Object>) {
        superType = std::type_index(typeid(Super));
    }
    const fnd::ClassInfo& info = registry.registerClass(
        std::move(name), typeid(T), superType, std::move(factory), std::move(declarer), level);
    // If another declaration of T got in first, the registry answers with that one's level. The
    // facts are then left alone, so that they are recorded only by the declaration that counts.
    if (info.extension() == declared) {
        registerModelClassFacts(info, declared->facts());
    }
    return info;
}

}  // namespace orv
