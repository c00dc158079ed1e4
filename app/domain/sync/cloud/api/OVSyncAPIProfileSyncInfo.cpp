/*
 * Reads and prints one profile's chain token; reading leaves the profile id alone, so the pull
 * response sets it afterwards.
 */
#include "app/domain/sync/cloud/api/OVSyncAPIProfileSyncInfo.h"

#include "app/domain/sync/cloud/api/OVAPIRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIJSONFields.h"

namespace orv {

OVSyncAPIProfileSyncInfo::OVSyncAPIProfileSyncInfo(std::optional<std::string> profileId,
                                                   std::optional<int64_t> chainToken)
    : profileId_(std::move(profileId)), chainToken_(chainToken) {}

void OVSyncAPIProfileSyncInfo::initWithJSON(const OVJSON& json) {
    // Assigned unconditionally, so reading JSON without a usable token drops the one held before.
    chainToken_ = sync_api_json::integerForKey(json, "ChainToken");
}

std::string OVSyncAPIProfileSyncInfo::description() const {
    return "<OVSyncAPIProfileSyncInfo: " + addressText(this) + "> chainToken = " +
           (chainToken_ ? std::to_string(*chainToken_) : std::string("(null)"));
}

}  // namespace orv
