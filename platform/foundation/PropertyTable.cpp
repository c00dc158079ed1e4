/*
 * Fills the property table of a class and works out the names and type codes it uses. add()
 * appends a definition and returns a PropertyDeclaration, whose chained calls then edit that same
 * entry in place. Setters without a property are kept apart, keyed by setter name.
 */
#include "platform/foundation/PropertyTable.h"

#include <cctype>

#include "platform/foundation/ClassRegistry.h"

namespace fnd {

bool isScalarTypeCode(std::string_view type) {
    return type.size() == 1 && kScalarTypeCodes.find(type[0]) != std::string_view::npos;
}

std::string setterNameForProperty(std::string_view name) {
    std::string setter = "set";
    if (!name.empty()) {
        // toupper is undefined for negative char values, hence the cast.
        setter += static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        setter.append(name.substr(1));
    }
    return setter + ":";
}

std::string classNameForType(std::type_index type) {
    if (const ClassInfo* info = ClassRegistry::shared().classForType(type)) {
        return info->name();
    }
    return demangledTypeName(type);
}

std::string PropertyDefinition::declaredClassName() const {
    if (type == kAnyTypeCode) {
        return "id";
    }
    // Three characters at least, so the two quotes are distinct. @"Payee" has 8, and substr(2, 5)
    // gives Payee.
    if (type.size() >= 3 && type[0] == '@' && type[1] == '"' && type.back() == '"') {
        return type.substr(2, type.size() - 3);
    }
    return type;
}

std::string PropertyDefinition::setterName() const {
    return definesCustomSetter() ? customSetter : setterNameForProperty(name);
}

PropertyDeclaration& PropertyDeclaration::readOnly() {
    definition().isReadOnly = true;
    // Declaring a data member has already installed a setter, so the flag alone would leave it
    // callable.
    definition().setter = nullptr;
    return *this;
}

PropertyDeclaration& PropertyDeclaration::announcesChanges() {
    definition().notifiesObservers = true;
    return *this;
}

PropertyDeclaration& PropertyDeclaration::getter(std::string name) {
    definition().customGetter = std::move(name);
    return *this;
}

PropertyDeclaration& PropertyDeclaration::setter(std::string name) {
    definition().customSetter = std::move(name);
    return *this;
}

PropertyDeclaration PropertyTableBuilderBase::add(PropertyDefinition definition) {
    auto& table = info_.properties_;
    table.push_back(std::move(definition));
    // An index stays valid when a later push_back reallocates the table; a reference would not.
    return PropertyDeclaration(table, table.size() - 1);
}

void PropertyTableBuilderBase::addSetter(std::string setterName, PropertySetter setter) {
    info_.setters_[std::move(setterName)] = std::move(setter);
}

}  // namespace fnd
