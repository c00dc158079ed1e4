/*
 * Ties a device record to its table: the registered properties, the columns and the SQLite mapping
 * all use the names "identifier", "name" and "type", which have to stay equal in the three places.
 * A device starts from an item of the devices reply, or from the mapping when a row is read. The
 * table and the mapping are built on first use and then shared as const objects.
 */
#include "app/domain/sync/cloud/store/OVCDevice.h"

#include "app/domain/sync/cloud/api/OVAPIDeviceListItem.h"

namespace orv {

ORV_CLASS(OVCDevice, fnd::Object) {
    p.add("identifier", &OVCDevice::identifier_);
    p.add("name", &OVCDevice::name_);
    p.add("type", &OVCDevice::type_);
}

std::shared_ptr<OVCDevice> OVCDevice::initWithAPIObject(const OVAPIDeviceListItem& item) {
    auto device = std::make_shared<OVCDevice>();
    device->identifier_ = item.identifier();
    device->name_ = item.name();
    device->type_ = item.type();
    return device;
}

std::shared_ptr<const OVSQLiteTableDefinition> OVCDevice::classSQLiteTable() {
    static const std::shared_ptr<const OVSQLiteTableDefinition> table = [] {
        auto definition = std::make_shared<OVSQLiteTableDefinition>("device");
        definition->addColumn(syncStoreColumn("identifier", OVSQLiteColumnTypeText,
                                              OVSQLiteColumnAttributeNotNull |
                                                  OVSQLiteColumnAttributeUnique |
                                                  OVSQLiteColumnAttributePrimaryKey));
        definition->addColumn(syncStoreColumn("name", OVSQLiteColumnTypeText));
        definition->addColumn(syncStoreColumn("type", OVSQLiteColumnTypeText));
        return definition;
    }();
    return table;
}

std::shared_ptr<const OVMapping> OVCDevice::classSQLiteMapping() {
    static const std::shared_ptr<const OVMapping> mapping = [] {
        // registerClassInfo() also returns the class info, so the mapping does not depend on
        // registerCloudStoreClasses() having run before.
        auto built = OVMapping::mappingWithObjectClass(&registerClassInfo());
        built->addAttributesFromArray({"identifier", "name", "type"});
        return built;
    }();
    return mapping;
}

}  // namespace orv
