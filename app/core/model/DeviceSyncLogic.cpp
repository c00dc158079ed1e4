/*
 * Stores, for a device and profile, the change counter and date of their last exchange, and makes
 * the id of this installation. Reads share one function that fetches a row by its id, and changes
 * to the table share write, which picks the values to bind and notifies the observers after
 * success. The record of this device is built from the environment and the settings without
 * touching the table; a caller stores it with updateDeviceSync. The provider is asked for anew in
 * each operation and held until it ends, because it can be null.
 */
#include "app/core/model/DeviceSyncLogic.h"

#include <sqlite3.h>

#include <mutex>
#include <utility>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/model/BaseObject.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/LogicFactory.h"
#include "app/core/storage/SystemInfo.h"
#include "app/core/storage/UserAccountStore.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Value.h"

namespace orv {
namespace {

// The columns are read by position (0 the id, 1 the counter, 2 the date), so the order of the
// table's columns must not change.
constexpr const char* kSelectDeviceSync = "SELECT * FROM `deviceSync` WHERE `deviceId`=?";
// Binds date, counter and id in the same order as the update below, which lets write use one list
// of values for both.
constexpr const char* kInsertDeviceSync =
    "INSERT INTO `deviceSync` (`systemDate`, `syncCount`,`deviceId`) VALUES (?, ?, ?)";
constexpr const char* kUpdateDeviceSync =
    "UPDATE `deviceSync` SET `systemDate`=?, `syncCount`=? WHERE `deviceId`=?";
// Binds the id alone; write recognises this statement by the constant itself.
constexpr const char* kDeleteDeviceSync = "DELETE FROM `deviceSync` WHERE `deviceId`=?";

struct DeviceSyncRow {
    std::string deviceId;
    int32_t syncCount = 0;
    // Seconds since 1970, as write stores them.
    double systemDate = 0;
};

// The row of the id, or none (also without an open database).
std::optional<DeviceSyncRow> readDeviceSyncRow(BaseProvider& provider,
                                               const std::string& deviceId) {
    StatementPtr statement = provider.prepareStatement(kSelectDeviceSync);
    if (!statement) {
        return std::nullopt;
    }
    // A second handle to the statement for the column reads and the finalize, so they do not
    // depend on what the step does with the variable passed to it.
    const StatementPtr keep = statement;
    std::optional<DeviceSyncRow> row;
    // A failed bind skips the step. That, a failed step and a missing row all leave the result
    // empty, so the caller cannot tell them apart, and the finalize runs in each case.
    if (statement->bindValues({fnd::Value(deviceId)}) == SQLITE_OK &&
        provider.sqlite3_step(statement) == SQLITE_ROW) {
        // The values are taken over before the finalize, after which the statement has no row to
        // read.
        row = DeviceSyncRow{statementColumnString(keep, 0), statementColumnInt(keep, 1),
                            statementColumnDouble(keep, 2)};
    }
    provider.sqlite_finalize(keep);
    return row;
}

}  // namespace

DeviceSyncLogic::DeviceSyncLogic(const std::shared_ptr<BaseProvider>& provider,
                                 const std::string& objectClass)
    : BaseLogic(provider, objectClass) {}

void DeviceSyncLogic::registerLogic() {
    LogicFactory::shared().registerLogic<DeviceSyncLogic>(kLogicName);
}

std::shared_ptr<DeviceSync> DeviceSyncLogic::getDeviceSync(const std::string& deviceId) {
    std::shared_ptr<BaseProvider> owner = provider();
    if (!owner) {
        return nullptr;
    }
    std::optional<DeviceSyncRow> row = readDeviceSyncRow(*owner, deviceId);
    if (!row) {
        return nullptr;
    }
    auto record = std::make_shared<DeviceSync>();
    record->setDeviceId(row->deviceId);
    record->setSyncCount(row->syncCount);
    record->setSystemDate(fnd::Date(row->systemDate));
    // The counter and version describe the profile as it is now and are not in the row. The device
    // name and the profile key are not filled in here.
    record->setDeviceSyncCount(ModelEnvironment::shared()->syncCount());
    record->setVersion(ModelEnvironment::shared()->versionNumber());
    return record;
}

// Looks the row up by the record's own id. Without a row the record stays untouched; with one, the
// profile's counter and version still keep their old values, unlike in getDeviceSync.
bool DeviceSyncLogic::reloadDeviceSync(DeviceSync& record) {
    std::shared_ptr<BaseProvider> owner = provider();
    if (!owner) {
        return false;
    }
    std::optional<DeviceSyncRow> row = readDeviceSyncRow(*owner, record.deviceId());
    if (!row) {
        return false;
    }
    record.setDeviceId(row->deviceId);
    record.setSyncCount(row->syncCount);
    record.setSystemDate(fnd::Date(row->systemDate));
    return true;
}

// Runs one of the three writing statements for the record. The text must be one of the constants
// above, since the values to bind are chosen by it.
bool DeviceSyncLogic::write(const char* sql, const DeviceSync& record) {
    std::shared_ptr<BaseProvider> owner = provider();
    // A closed database would answer the statement as done without running it.
    SQLiteConnectionPtr connection = owner ? owner->connection() : nullptr;
    if (!connection || !connection->isOpen()) {
        return false;
    }
    std::vector<fnd::Value> values;
    // Compares addresses, not texts: an equal statement from elsewhere would be given three values
    // instead of one.
    if (sql != kDeleteDeviceSync) {
        // A record without a date is stored with 0, the start of 1970.
        values.push_back(
            fnd::Value(record.systemDate() ? record.systemDate()->timeIntervalSince1970() : 0.0));
        values.push_back(fnd::Value::integer(record.syncCount(), fnd::Value::IntWidth::W32));
    }
    // The id comes last in each of the three statements.
    values.push_back(fnd::Value(record.deviceId()));
    // SQLite also ends an update or delete that matches no row with SQLITE_DONE, so such a call
    // counts as a success and notifies.
    if (owner->executeSQL(sql, values) != SQLITE_DONE) {
        return false;
    }
    perform();
    return true;
}

bool DeviceSyncLogic::addDeviceSync(const DeviceSync& record) {
    return write(kInsertDeviceSync, record);
}

bool DeviceSyncLogic::editDeviceSync(const DeviceSync& record) {
    return write(kUpdateDeviceSync, record);
}

// A look-up that fails counts as no row, so the insert is tried next; with a closed database write
// then answers false.
bool DeviceSyncLogic::updateDeviceSync(const DeviceSync& record) {
    if (getDeviceSync(record.deviceId())) {
        return editDeviceSync(record);
    }
    return addDeviceSync(record);
}

bool DeviceSyncLogic::deleteDeviceSync(const DeviceSync& record) {
    return write(kDeleteDeviceSync, record);
}

std::shared_ptr<DeviceSync> DeviceSyncLogic::getMyDeviceSync() {
    auto record = std::make_shared<DeviceSync>();
    // Read once, so that both counters are equal even if the profile's counter moves meanwhile.
    const int32_t count = ModelEnvironment::shared()->syncCount();
    record->setDeviceSyncCount(count);
    record->setSyncCount(count);
    record->setSystemDate(fnd::Date::now());
    const std::string profile = AccountDataProvider::lastOpenedProfileKey();
    record->setAccountPrimaryKey(profile);
    record->setDeviceName(fnd::Device::name());
    // Joined without a separator: the id is a UUID of fixed length, so the profile key begins
    // right after it. Each profile on this device thus has a row of its own.
    record->setDeviceId(DeviceGetId::getDeviceId() + profile);
    record->setVersion(ModelEnvironment::shared()->versionNumber());
    return record;
}

// The counter belongs to the system info of a profile database. With another kind of provider, or
// before that info exists, the answer is false and nothing has changed.
bool DeviceSyncLogic::saveNewSyncCount(int32_t count) {
    auto database = std::dynamic_pointer_cast<DatabaseProvider>(provider());
    SystemInfoPtr info = database ? database->systemInfo() : nullptr;
    if (!info) {
        return false;
    }
    info->setSyncCount(count);
    return database->updateSystemInfo();
}

fnd::ObjectPtr DeviceSyncLogic::getObject(const std::string& deviceId) {
    return getDeviceSync(deviceId);
}

// The generic forms drop the outcome; a caller that must know whether the row was written uses
// addDeviceSync. A null object fails the cast and is ignored like a record of another class.
void DeviceSyncLogic::addObject(const fnd::ObjectPtr& object) {
    if (auto record = std::dynamic_pointer_cast<DeviceSync>(object)) {
        addDeviceSync(*record);
    }
}

void DeviceSyncLogic::editObject(const fnd::ObjectPtr& object) {
    if (auto record = std::dynamic_pointer_cast<DeviceSync>(object)) {
        editDeviceSync(*record);
    }
}

void DeviceSyncLogic::deleteObject(const fnd::ObjectPtr& object) {
    if (auto record = std::dynamic_pointer_cast<DeviceSync>(object)) {
        deleteDeviceSync(*record);
    }
}

void DeviceSyncLogic::reloadObject(const fnd::ObjectPtr& object) {
    if (auto record = std::dynamic_pointer_cast<DeviceSync>(object)) {
        reloadDeviceSync(*record);
    }
}

// MARK: Device id

std::string DeviceGetId::getDeviceId() {
    // Makes the id once: a second thread waits and then reads the stored one.
    static std::mutex creation;
    // Covers the look-up and the store together. Locked separately, two threads could both find
    // nothing and make different ids.
    std::lock_guard<std::mutex> guard(creation);
    OVUserDefaults& defaults = OVUserDefaults::standardUserDefaults();
    // An empty stored text counts as no id and is replaced.
    if (std::optional<std::string> stored = defaults.stringForKey(kUniqueIdentifierKey);
        stored && !stored->empty()) {
        return *stored;
    }
    std::string made = BaseObject::generateNewPrimaryKey();
    defaults.setObject(fnd::Value(made), kUniqueIdentifierKey);
    // An id lost before it was saved would be replaced by a new one at the next start, and rows
    // stored under the old id would no longer match this device.
    defaults.synchronize();
    return made;
}

}  // namespace orv
