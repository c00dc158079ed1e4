/*
 * Copies three texts of a device entry into optional fields, overwriting all three each time.
 */
#include "app/domain/sync/cloud/api/OVAPIDeviceListItem.h"

namespace orv {

void OVAPIDeviceListItem::initWithJSON(const OVJSON& json) {
    identifier_ = json.stringForKey("Id");
    name_ = json.stringForKey("Name");
    type_ = json.stringForKey("Type");
}

}  // namespace orv
