#include "platform/foundation/ClassRegistry.h"

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>

namespace fnd {

ClassInfo::ClassInfo(std::string name, std::type_index type,
                     std::optional<std::type_index> superType, Factory factory, Declarer declarer)
    : name_(std::move(name)),
      type_(type),
      superType_(superType),
      factory_(std::move(factory)),
      declarer_(std::move(declarer)) {}

const ClassInfo* ClassInfo::superclass() const {
    return superType_ ? ClassRegistry::shared().classForType(*superType_) : nullptr;
}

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

void ClassInfo::build() const {
    std::call_once(built_, [this] {
        if (!declarer_) {
            return;
        }
        // The builder appends to the tables; they are only read after this.
        declarer_(const_cast<ClassInfo&>(*this));
        for (const PropertyDefinition& d : properties_) {
            if (d.setter) {
                setters_.emplace(d.setterName(), d.setter);
            }
        }
    });
}

const std::vector<PropertyDefinition>& ClassInfo::declaredProperties() const {
    build();
    return properties_;
}

std::vector<const PropertyDefinition*> ClassInfo::properties() const {
    std::vector<const PropertyDefinition*> result;
    if (const ClassInfo* super = superclass()) {
        result = super->properties();
    }
    for (const PropertyDefinition& d : declaredProperties()) {
        bool replaced = false;
        for (auto& inherited : result) {
            if (inherited->name == d.name) {
                inherited = &d;
                replaced = true;
            }
        }
        if (!replaced) {
            result.push_back(&d);
        }
    }
    return result;
}

const PropertyDefinition* ClassInfo::propertyNamed(std::string_view name) const {
    for (const ClassInfo* info = this; info != nullptr; info = info->superclass()) {
        for (const PropertyDefinition& d : info->declaredProperties()) {
            if (d.name == name) {
                return &d;
            }
        }
    }
    return nullptr;
}

const PropertySetter* ClassInfo::setterNamed(std::string_view setterName) const {
    for (const ClassInfo* info = this; info != nullptr; info = info->superclass()) {
        info->build();
        auto it = info->setters_.find(setterName);
        if (it != info->setters_.end()) {
            return &it->second;
        }
    }
    return nullptr;
}

ClassRegistry& ClassRegistry::shared() {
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
                                              ClassInfo::Declarer declarer) {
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
    if (byName != byName_.end()) {
        return *byName->second;
    }
    all_.push_back(std::make_unique<ClassInfo>(std::move(name), type, superType, std::move(factory),
                                               std::move(declarer)));
    const ClassInfo* info = all_.back().get();
    byName_.emplace(info->name(), info);
    byType_.emplace(type, info);
    return *info;
}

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
    const ClassInfo* info = classNamed(name);
    return info ? info->makeObject() : nullptr;
}

std::string demangledTypeName(std::type_index type) {
    int status = 0;
    const char* mangled = type.name();
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : mangled;
    std::free(demangled);
    auto pos = name.rfind("::");
    return pos == std::string::npos ? name : name.substr(pos + 2);
}

}  // namespace fnd
