/*
 * Keeps the process-wide table of classes and answers questions about their names, superclasses,
 * properties and setters. Registration only stores a class's declarer; the first property query
 * runs it, and the first look-up by name merges the result with the superclass's index. Each of
 * these two steps runs under its own once-flag, while the registry's maps are guarded by a shared
 * mutex. The indexes hold views and pointers into the tables of the class and its superclasses, so
 * those tables must not change once built and the classes must stay alive.
 */
#include "platform/foundation/ClassRegistry.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cxxabi.h>
#include <shared_mutex>
#include <unordered_map>

namespace fnd {

namespace class_registry {

// Hashes texts and text views alike, so that look-ups by std::string_view need no copy. In a
// named namespace: ClassInfo::Index holds maps of it, and unity builds include this file.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

}  // namespace class_registry

// Owns no definitions or setters: keys and pointers refer to the `properties_` and `setters_` of
// this class or of a superclass.
struct ClassInfo::Index {
    std::vector<const PropertyDefinition*> all;
    std::unordered_map<std::string_view, const PropertyDefinition*, class_registry::TextHash,
                       std::equal_to<>>
        byName;
    std::unordered_map<std::string_view, const PropertySetter*, class_registry::TextHash,
                       std::equal_to<>>
        setters;
};

ClassInfo::ClassInfo(std::string name, std::type_index type,
                     std::optional<std::type_index> superType, Factory factory, Declarer declarer,
                     std::shared_ptr<const ClassExtension> extension)
    : name_(std::move(name)),
      type_(type),
      superType_(superType),
      factory_(std::move(factory)),
      declarer_(std::move(declarer)),
      extension_(std::move(extension)) {}

// Defined here because destroying `index_` needs the complete Index type, which the header only
// declares.
ClassInfo::~ClassInfo() = default;

const ClassInfo* ClassInfo::superclass() const {
    if (!superType_) {
        return nullptr;
    }
    // The acquire load pairs with the release store below. Threads that miss together all look the
    // class up and store the same pointer, so the race between them is harmless.
    if (const ClassInfo* found = superclass_.load(std::memory_order_acquire)) {
        return found;
    }
    // Not kept while the superclass is unregistered: it may register later.
    const ClassInfo* found = ClassRegistry::shared().classForType(*superType_);
    if (found != nullptr) {
        superclass_.store(found, std::memory_order_release);
    }
    return found;
}

// The walk starts at the class itself, so its own name counts. It ends at a root class or at a
// superclass that is not registered.
bool ClassInfo::isSubclassOf(std::string_view name) const {
    // The chain is short; a cycle cannot form because a class names its C++ base.
    for (const ClassInfo* info = this; info != nullptr; info = info->superclass()) {
        if (info->name_ == name) {
            return true;
        }
    }
    return false;
}

ObjectPtr ClassInfo::makeObject() const {
    return factory_ ? factory_() : nullptr;
}

// Runs the declarer once, however many threads ask. The declarer must not query this same class's
// properties, because call_once would then wait on itself.
void ClassInfo::build() const {
    std::call_once(built_, [this] {
        if (!declarer_) {
            return;
        }
        // The builder appends to the tables; they are only read after this.
        declarer_(const_cast<ClassInfo&>(*this));
        for (const PropertyDefinition& d : properties_) {
            if (d.setter) {
                // emplace keeps an existing entry, so when two properties give the same setter
                // name the first one declared wins.
                setters_.emplace(d.setterName(), d.setter);
            }
        }
    });
}

const std::vector<PropertyDefinition>& ClassInfo::declaredProperties() const {
    build();
    return properties_;
}

const ClassInfo::Index& ClassInfo::index() const {
    std::call_once(indexed_, [this] {
        auto index = std::make_unique<Index>();
        // The superclass builds its own index first, by recursion up the chain, and its tables are
        // copied as the starting point. As this happens only once, a superclass registered later
        // would not be picked up.
        if (const ClassInfo* super = superclass()) {
            const Index& inherited = super->index();
            index->all = inherited.all;
            index->byName = inherited.byName;
            index->setters = inherited.setters;
        }
        for (const PropertyDefinition& d : declaredProperties()) {
            auto [entry, added] = index->byName.try_emplace(d.name, &d);
            if (!added) {
                // A redeclaration takes the inherited entry's place in the list.
                std::replace(index->all.begin(), index->all.end(), entry->second, &d);
                entry->second = &d;
            } else {
                index->all.push_back(&d);
            }
        }
        // `setters_` is filled by the declaredProperties() call above, so this loop has to follow
        // it. Overwriting lets a class's setter win over an inherited one, and map nodes do not
        // move, so the stored addresses hold.
        for (const auto& [setterName, setter] : setters_) {
            index->setters.insert_or_assign(setterName, &setter);
        }
        index_ = std::move(index);
    });
    return *index_;
}

const std::vector<const PropertyDefinition*>& ClassInfo::properties() const {
    return index().all;
}

const PropertyDefinition* ClassInfo::propertyNamed(std::string_view name) const {
    const Index& found = index();
    auto it = found.byName.find(name);
    return it != found.byName.end() ? it->second : nullptr;
}

const PropertySetter* ClassInfo::setterNamed(std::string_view setterName) const {
    const Index& found = index();
    auto it = found.setters.find(setterName);
    return it != found.setters.end() ? it->second : nullptr;
}

ClassRegistry& ClassRegistry::shared() {
    // Constructed on the first call, so static initialisers may register classes whatever order
    // they run in.
    static ClassRegistry registry;
    return registry;
}

namespace {

// A name that stands for two classes, or a class known under two names, would make archives
// and look-ups by name depend on which registration ran last: a programming fault, stopped
// at start-up before any archive is read or written.
[[noreturn]] void abortOnClash(const std::string& message) {
    std::fprintf(stderr, "ClassRegistry: %s\n", message.c_str());
    std::abort();
}

}  // namespace

const ClassInfo& ClassRegistry::registerClass(std::string name, std::type_index type,
                                              std::optional<std::type_index> superType,
                                              ClassInfo::Factory factory,
                                              ClassInfo::Declarer declarer,
                                              std::shared_ptr<const ClassExtension> extension) {
    // Held exclusively from the look-ups to the insertions, so two threads cannot both find a
    // class missing and add it twice.
    std::unique_lock lock(mutex_);
    const auto byName = byName_.find(name);
    const auto byType = byType_.find(type);
    if (byName != byName_.end() && byName->second->type() != type) {
        abortOnClash("two classes registered under the name \"" + name + "\": " +
                     demangledTypeName(byName->second->type()) + " and " + demangledTypeName(type));
    }
    if (byType != byType_.end() && byType->second->name() != name) {
        abortOnClash("one class registered under two names: " + demangledTypeName(type) + " as \"" +
                     byType->second->name() + "\" and \"" + name + "\"");
    }
    // Past both checks, a known name means the very same class. The first entry stays, and the
    // factory, declarer and extension passed now are dropped.
    if (byName != byName_.end()) {
        return *byName->second;
    }
    all_.push_back(std::make_unique<ClassInfo>(std::move(name), type, superType, std::move(factory),
                                               std::move(declarer), std::move(extension)));
    // The entry is held by pointer, so its address survives growth of `all_`. The maps are filled
    // from `info` because `name` has been moved from.
    const ClassInfo* info = all_.back().get();
    byName_.emplace(info->name(), info);
    byType_.emplace(type, info);
    return *info;
}

// Returns a snapshot: classes registered after the call are not in it, but its pointers stay
// valid.
std::vector<const ClassInfo*> ClassRegistry::allClasses() const {
    std::shared_lock lock(mutex_);
    std::vector<const ClassInfo*> classes;
    classes.reserve(all_.size());
    for (const auto& info : all_) {
        classes.push_back(info.get());
    }
    return classes;
}

const ClassInfo* ClassRegistry::classNamed(std::string_view name) const {
    std::shared_lock lock(mutex_);
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

const ClassInfo* ClassRegistry::classForType(std::type_index type) const {
    std::shared_lock lock(mutex_);
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

ObjectPtr ClassRegistry::makeObject(std::string_view name) const {
    // The lock is released when classNamed() returns, so a constructor run by the factory may
    // itself use the registry.
    const ClassInfo* info = classNamed(name);
    return info ? info->makeObject() : nullptr;
}

std::string demangledTypeName(std::type_index type) {
    // Demangling allocates and walks the whole mangled name: each type is done once.
    static std::shared_mutex mutex;
    static std::unordered_map<std::type_index, std::string> names;
    {
        // Confined to this block because a shared_mutex cannot be upgraded: taking the exclusive
        // lock below while still holding this one would deadlock.
        std::shared_lock lock(mutex);
        if (auto found = names.find(type); found != names.end()) {
            return found->second;
        }
    }
    int status = 0;
    const char* mangled = type.name();
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : mangled;
    // The demangler allocates its result with malloc, so it is released with free, which also
    // accepts null. The text was copied into `name` before this.
    std::free(demangled);
    auto pos = name.rfind("::");
    if (pos != std::string::npos) {
        // "fnd::ClassInfo" becomes "ClassInfo", so classes of the same name in two namespaces get
        // the same text here.
        name = name.substr(pos + 2);
    }
    std::unique_lock lock(mutex);
    // Another thread may have added the type since the first look-up; try_emplace then keeps that
    // entry and returns it.
    return names.try_emplace(type, std::move(name)).first->second;
}

}  // namespace fnd
