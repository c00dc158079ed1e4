#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/model/BaseObject.h"
#include "app/model/Object.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Date.h"

namespace orv {

// One entry of a profile's change journal: record `itemId` of table `tableName` was added (1),
// changed (2) or deleted (3) at `systemDate`, by `sourceID`, at the profile's change counter
// `syncCount` and schema version `versionDatabase`. It may carry the record itself (`object`),
// which travels in archives but is not kept in the journal table.
//
// Entries compare by value: syncCount, action, systemDate in whole seconds, versionDatabase,
// tableName and itemId; the hash agrees. `accountPK` is never archived.
class Sync : public Object {
public:
    static constexpr uint64_t kActionAdd = 1;
    static constexpr uint64_t kActionEdit = 2;
    static constexpr uint64_t kActionDelete = 3;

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
    static std::string getClassLogic() { return "SyncLogic"; }

    const std::string& itemId() const { return itemId_; }
    void setItemId(std::string itemId) { itemId_ = std::move(itemId); }
    const std::string& tableName() const { return tableName_; }
    void setTableName(std::string tableName) { tableName_ = std::move(tableName); }
    int32_t syncCount() const { return syncCount_; }
    void setSyncCount(int32_t syncCount) { syncCount_ = syncCount; }
    const std::optional<fnd::Date>& systemDate() const { return systemDate_; }
    void setSystemDate(std::optional<fnd::Date> date) { systemDate_ = date; }
    int32_t versionDatabase() const { return versionDatabase_; }
    void setVersionDatabase(int32_t version) { versionDatabase_ = version; }
    const std::shared_ptr<BaseObject>& object() const { return object_; }
    void setObject(std::shared_ptr<BaseObject> object) { object_ = std::move(object); }
    uint64_t action() const { return action_; }
    void setAction(uint64_t action) { action_ = action; }
    const std::optional<std::string>& accountPK() const { return accountPK_; }
    void setAccountPK(std::optional<std::string> accountPK) { accountPK_ = std::move(accountPK); }
    const std::string& sourceID() const { return sourceID_; }
    void setSourceID(std::string sourceID) { sourceID_ = std::move(sourceID); }

    // The date in whole seconds since 1970, rounded down; 0 without a date.
    static double wholeSeconds(const std::optional<fnd::Date>& date);

    bool isEqual(const fnd::Object& other) const override;
    bool isEqualToSync(const Sync& other) const;
    size_t hash() const override;

    // "<Sync: 0x…> itemId tableName date seconds object action sourceID".
    std::string description() const override;
    // "Sync: itemId = …, tableName = …, systemDate = …, action = …, sourceID = …, ".
    std::string descriptionForLogs() const;

    void applyCreationDefaults() override;
    // Writes the keys in their order; a failure stops the writing there.
    void encodeWithAnyCoder(AnyCoder& coder) const override;
    // A failure keeps the fields read so far.
    void initWithAnyCoder(AnyCoder& coder) override;

    ORV_DECLARE_PROPERTIES(Sync);

private:
    std::string itemId_;
    std::string tableName_;
    int32_t syncCount_ = 0;
    std::optional<fnd::Date> systemDate_;
    int32_t versionDatabase_ = 0;
    std::shared_ptr<BaseObject> object_;
    uint64_t action_ = 0;
    std::optional<std::string> accountPK_;
    std::string sourceID_;
};

using SyncPtr = std::shared_ptr<Sync>;

}  // namespace orv
