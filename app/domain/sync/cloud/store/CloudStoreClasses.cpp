/*
 * Runs registerClassInfo() for the cloud store's seven record classes in one place; the list is
 * written out by hand, so a new record class needs its own header and its own call here to be
 * registered with them.
 */
#include "app/domain/sync/cloud/store/CloudStoreClasses.h"

#include "app/domain/sync/cloud/store/OVCDevice.h"
#include "app/domain/sync/cloud/store/OVCObjectDependency.h"
#include "app/domain/sync/cloud/store/OVCObjectSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCProfileSharedInfo.h"
#include "app/domain/sync/cloud/store/OVCProfileSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/domain/sync/cloud/store/OVCUserLogin.h"

namespace orv {

void registerCloudStoreClasses() {
    OVCDevice::registerClassInfo();
    OVCObjectDependency::registerClassInfo();
    OVCObjectSyncRecord::registerClassInfo();
    OVCProfileSharedInfo::registerClassInfo();
    OVCProfileSyncRecord::registerClassInfo();
    OVCUser::registerClassInfo();
    OVCUserLogin::registerClassInfo();
}

}  // namespace orv
