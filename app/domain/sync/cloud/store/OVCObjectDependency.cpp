/*
 * Builds the rows that link a waiting object to what it waits for, and gives their table and
 * mapping. Both factories end in the one that takes a finished dependency uid. Property, column
 * and mapping names have to stay equal, and the table and the mapping are each built once, on
 * first use.
 */
#include "app/domain/sync/cloud/store/OVCObjectDependency.h"

namespace orv {

ORV_CLASS(OVCObjectDependency, fnd::Object) {
    p.add("objectUID", &OVCObjectDependency::objectUID_);
    p.add("dependencyUID", &OVCObjectDependency::dependencyUID_);
}

std::shared_ptr<OVCObjectDependency> OVCObjectDependency::newWithObjectUID(
    const std::string& objectUID, const std::string& profileID, const std::string& dependencyID) {
    // Profile "p1" and dependency "account.42" give "p1.account.42".
    return newWithObjectUID(objectUID, profileID + "." + dependencyID);
}

std::shared_ptr<OVCObjectDependency> OVCObjectDependency::newWithObjectUID(
    std::string objectUID, std::string dependencyUID) {
    auto dependency = std::make_shared<OVCObjectDependency>();
    dependency->objectUID_ = std::move(objectUID);
    dependency->dependencyUID_ = std::move(dependencyUID);
    return dependency;
}

std::shared_ptr<const OVSQLiteTableDefinition> OVCObjectDependency::classSQLiteTable() {
    static const std::shared_ptr<const OVSQLiteTableDefinition> table = [] {
        // Both columns carry the key attribute, because one object may wait for several others and
        // several objects may wait for the same one; only the pair identifies a row.
        constexpr auto kKey = OVSQLiteColumnAttributeNotNull | OVSQLiteColumnAttributePrimaryKey;
        auto definition = std::make_shared<OVSQLiteTableDefinition>("objectDependency");
        definition->addColumn(syncStoreColumn("objectUID", OVSQLiteColumnTypeText, kKey));
        definition->addColumn(syncStoreColumn("dependencyUID", OVSQLiteColumnTypeText, kKey));
        return definition;
    }();
    return table;
}

std::shared_ptr<const OVMapping> OVCObjectDependency::classSQLiteMapping() {
    static const std::shared_ptr<const OVMapping> mapping = [] {
        auto built = OVMapping::mappingWithObjectClass(&registerClassInfo());
        built->addAttributesFromArray({"objectUID", "dependencyUID"});
        return built;
    }();
    return mapping;
}

}  // namespace orv
