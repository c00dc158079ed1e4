/*
 * Registers the properties of a sharing entry by name and describes the table and mapping that
 * store it. The same three names appear in the registration, the columns and the mapping, so
 * renaming one means changing all of them.
 */
#include "app/domain/sync/cloud/store/OVCProfileSharedInfo.h"

namespace orv {

ORV_CLASS(OVCProfileSharedInfo, fnd::Object) {
    p.add("profileId", &OVCProfileSharedInfo::profileId_);
    p.add("userId", &OVCProfileSharedInfo::userId_);
    p.add("isOwner", &OVCProfileSharedInfo::isOwner_);
}

std::shared_ptr<const OVSQLiteTableDefinition> OVCProfileSharedInfo::classSQLiteTable() {
    // Built once, on the first call, and then shared; C++ makes initialisation of a function's
    // static thread-safe.
    static const std::shared_ptr<const OVSQLiteTableDefinition> table = [] {
        // Set on both id columns, so a user may appear under several profiles but once per
        // profile.
        constexpr auto kKey = OVSQLiteColumnAttributeNotNull | OVSQLiteColumnAttributePrimaryKey;
        auto definition = std::make_shared<OVSQLiteTableDefinition>("sharedInfo");
        definition->addColumn(syncStoreColumn("profileId", OVSQLiteColumnTypeText, kKey));
        definition->addColumn(syncStoreColumn("userId", OVSQLiteColumnTypeText, kKey));
        definition->addColumn(syncStoreColumn("isOwner", OVSQLiteColumnTypeInteger));
        return definition;
    }();
    return table;
}

std::shared_ptr<const OVMapping> OVCProfileSharedInfo::classSQLiteMapping() {
    static const std::shared_ptr<const OVMapping> mapping = [] {
        auto built = OVMapping::mappingWithObjectClass(&registerClassInfo());
        built->addAttributesFromArray({"profileId", "userId", "isOwner"});
        return built;
    }();
    return mapping;
}

}  // namespace orv
