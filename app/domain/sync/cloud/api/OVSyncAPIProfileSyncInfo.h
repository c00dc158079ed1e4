#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/domain/sync/cloud/api/OVAPIObject.h"

namespace orv {

// The server's sync information of one profile: the chain token a push of the profile's items
// must carry. The profile id is not in the JSON; it is the name the object arrives under.
class OVSyncAPIProfileSyncInfo : public OVAPIObject {
public:
    OVSyncAPIProfileSyncInfo() = default;
    OVSyncAPIProfileSyncInfo(std::optional<std::string> profileId,
                             std::optional<int64_t> chainToken);

    // "ChainToken" (none when it is not a number).
    void initWithJSON(const OVJSON& json) override;
    // "<OVSyncAPIProfileSyncInfo: 0x...> chainToken = N" ("(null)" without one).
    std::string description() const override;

    const std::optional<std::string>& profileId() const { return profileId_; }
    void setProfileId(std::optional<std::string> profileId) { profileId_ = std::move(profileId); }
    const std::optional<int64_t>& chainToken() const { return chainToken_; }

private:
    std::optional<std::string> profileId_;
    std::optional<int64_t> chainToken_;
};

}  // namespace orv
