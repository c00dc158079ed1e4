#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/core/model/BaseObject.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Object.h"
#include "platform/foundation/Date.h"

namespace orv {

// One entry of a profile's change journal: record `itemId` of table `tableName` was added (1),
// changed (2) or deleted (3) at `systemDate`, by `sourceID`, at the profile's change counter
// `syncCount` and schema version `versionDatabase`. It may carry the record itself (`object`),
// which travels in archives but is not kept in the journal table.
//
// Entries compare by value: syncCount, action, systemDate in whole seconds, versionDatabase,
// tableName and itemId; the hash agrees. `accountPK` is never archived. Its keys are guarded:
// a failure while writing or reading stops there and keeps what was done.
class Sync : public Object {
    ORV_MODEL(Sync, Object);

public:
    static constexpr uint64_t kActionAdd = 1;
    static constexpr uint64_t kActionEdit = 2;
    static constexpr uint64_t kActionDelete = 3;

    ORV_FIELD(std::string, itemId, setItemId, asText().compared());
    ORV_FIELD(std::string, tableName, setTableName, asText().compared());
    ORV_FIELD(int32_t, syncCount, setSyncCount, asInt32().compared().byDefault([] {
        return ModelEnvironment::shared()->syncCount();
    }));
    ORV_FIELD(std::optional<fnd::Date>, systemDate, setSystemDate,
              asObject().whenPresent().compared(&Sync::wholeSeconds).byDefault([] {
                  return fnd::Date::now();
              }));
    ORV_FIELD(int32_t, versionDatabase, setVersionDatabase, asInt32().compared().byDefault([] {
        return ModelEnvironment::shared()->versionNumber();
    }));
    ORV_FIELD(std::shared_ptr<BaseObject>, object, setObject, asObject().whenPresent());
    ORV_FIELD(uint64_t, action, setAction, asInt32().compared().byDefault(kActionAdd));
    // Never archived.
    ORV_FIELD(std::optional<std::string>, accountPK, setAccountPK, notArchived());
    ORV_FIELD(std::string, sourceID, setSourceID, asText().byDefault(&Sync::appSourceID));

    // The plain constructor: empty texts, zero numbers, no date (what decoding starts from).
    Sync() = default;

    // `init`: action 1, source "APP", now, and the open profile's change counter and schema
    // version.
    static std::shared_ptr<Sync> create() { return createInstance<Sync>(); }
    // A new entry for the record: its key, its journal table ("" for a class that is not
    // journaled) and the record itself; none for none.
    static std::shared_ptr<Sync> syncForItem(const std::shared_ptr<BaseObject>& item);

    // "APP": changes made in this application.
    static std::string appSourceID() { return "APP"; }

    // The platform's date text, "yyyy-MM-dd HH:mm:ss +0000"; "(null)" without a date.
    static std::string dateDescription(const std::optional<fnd::Date>& date);
    // The date in whole seconds since 1970, rounded down; 0 without a date.
    static double wholeSeconds(const std::optional<fnd::Date>& date);

    // Equality by the compared fields (isEqual and hash come from them).
    bool isEqualToSync(const Sync& other) const { return isEqual(other); }

    // "<Sync: 0x…> itemId tableName date seconds object action sourceID".
    std::string description() const override;
    // "Sync: itemId = …, tableName = …, systemDate = …, action = …, sourceID = …, ".
    std::string descriptionForLogs() const;
};

using SyncPtr = std::shared_ptr<Sync>;

}  // namespace orv
