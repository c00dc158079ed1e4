#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"

namespace orv {

class OVDataSubjectRightsAPIData;
class OVSDataSubjectRightsItemGroup;
class UserAccount;

// This device's profile of a key, or none.
using OVSLocalProfileLookup = std::function<std::shared_ptr<UserAccount>(const std::string& key)>;

// The copy of the user's cloud data: one group per profile of the reply, rooted in the copy's
// folder, nothing fetched yet. Names from the reply never leave their folders: a profile whose
// key is not a UUID, and a file whose "FileUID" gives no safe name, are left out with an error
// line each.
class OVSDataSubjectRightsData {
public:
    // "Common" forms no group; groups follow the reply's profiles in order.
    OVSDataSubjectRightsData(const OVDataSubjectRightsAPIData& apiObject,
                             const std::filesystem::path& localURL,
                             const OVSLocalProfileLookup& localProfiles = deviceProfiles());

    const std::vector<std::shared_ptr<OVSDataSubjectRightsItemGroup>>& groups() const {
        return groups_;
    }
    // One error a left-out profile or file.
    const std::vector<fnd::Error>& errors() const { return errors_; }

    // The profiles of the device's profile list.
    static OVSLocalProfileLookup deviceProfiles();

private:
    std::vector<std::shared_ptr<OVSDataSubjectRightsItemGroup>> groups_;
    std::vector<fnd::Error> errors_;
};

}  // namespace orv
