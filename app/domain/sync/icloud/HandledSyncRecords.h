#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/cloudkit/Record.h"
#include "platform/foundation/Date.h"

namespace orv {

class DatabaseProvider;

// The "OrvaneSync" records of one profile that this process has applied, or refused for good,
// each as the version it was: its "actionDate" in whole seconds, its "deviceID" and the
// server's change tag. A pass reads the records of the last minutes once more (the processed
// mark stays behind by the look-back), so most records of a busy pass come back unchanged; a
// record held here at the same version is passed over without decoding or merging it, and a
// record changed since is merged again.
//
// What is held belongs to one profile's database: a record of another profile, another
// restore of it or another database connection (a replaced profile) is never passed over, and
// moving to one of those forgets what was held. Records modified before the processed mark
// are not read again by a pass, so `forgetModifiedBefore` keeps the memory to the look-back.
// Safe for use from any thread.
class HandledSyncRecords {
public:
    // Who the records were handled for.
    struct Scope {
        std::string profileID;
        // The profile's restore date in whole seconds, none without one.
        std::optional<double> restoreSeconds;
        // The database the records were merged into.
        std::shared_ptr<DatabaseProvider> database;
    };

    // Whether `record` was handled for `scope` at the version it has now.
    bool contains(const Scope& scope, const ck::Record& record) const;
    // Holds the records (handled for `scope`) at their current versions; a different scope
    // than the one held forgets the earlier records first.
    void add(const Scope& scope, const std::vector<std::shared_ptr<ck::Record>>& records);
    // Forgets the records whose modification date is earlier than `mark` (a pass from that
    // mark on does not read them again).
    void forgetModifiedBefore(const std::string& profileID, const fnd::Date& mark);
    // Forgets everything (the channel turned off, a profile's database replaced).
    void clear();
    size_t count() const;

private:
    struct Version {
        double actionSeconds = 0;
        std::string deviceID;
        std::string changeTag;
        double modified = 0;
    };
    static Version versionOf(const ck::Record& record);
    bool sameScope(const Scope& scope) const;

    mutable std::mutex mutex_;
    std::string profileID_;
    std::optional<double> restoreSeconds_;
    std::weak_ptr<DatabaseProvider> database_;
    std::unordered_map<std::string, Version> versions_;
};

}  // namespace orv
