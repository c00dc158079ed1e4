#pragma once

#include <memory>
#include <vector>

#include "platform/cloudkit/Record.h"
#include "platform/foundation/ArchiveValue.h"

namespace orv {

class UserAccount;

// What a profile record ("OrvaneUserAccount") carries for the device that reads it: the archived
// profile and settings of its "object", and the ids of the file records its "baseData" names.
struct ProfileRecordContents {
    // The profile under "profile" (none when "object" is missing, empty or not an archive of a
    // profile) and the value under "settings" (absent for profiles other than the writer's
    // current one).
    std::shared_ptr<UserAccount> profile;
    fnd::ArchiveValue settings;

    static ProfileRecordContents read(const ck::Record& record);
    // The file records in the order "baseData" lists them: a list of references, or a single
    // one; none for anything else.
    static std::vector<ck::RecordID> fileRecordIDs(const ck::Record& record);
};

}  // namespace orv
