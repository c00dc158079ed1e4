/*
 * Chooses the client and the database for a load at each call, so a shared default is looked up
 * when needed and not stored.
 */
#include "app/domain/banking/saltedge/loading/OBSaltedgeLoadingEnvironment.h"

#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/BaseProvider.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"

namespace orv {

std::shared_ptr<OVAPIClientProtocol> OBSaltedgeLoadingEnvironment::client() const {
    return apiClient ? apiClient : OVOrvaneCloudService::sharedInstance().apiClient();
}

std::shared_ptr<BaseProvider> OBSaltedgeLoadingEnvironment::profileDatabase() const {
    // A null from a function that is set is the answer; the open profile is not tried.
    if (database) {
        return database();
    }
    const auto accounts = AccountDataProvider::sharedProvider();
    return accounts ? accounts->dataProvider() : nullptr;
}

}  // namespace orv
