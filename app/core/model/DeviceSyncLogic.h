#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/core/model/DeviceSync.h"
#include "app/core/storage/BaseLogic.h"

namespace orv {

// The logic of the profile's `deviceSync` table (deviceId TEXT PRIMARY KEY, syncCount INTEGER,
// systemDate DOUBLE, read by position). Every write that succeeds notifies the observers (on
// the main thread); a statement that fails leaves the table as it was, notifies nobody and is
// reported to the caller. Without an open database the reads answer none and the writes fail.
class DeviceSyncLogic : public BaseLogic {
public:
    static constexpr const char* kLogicName = "DeviceSyncLogic";

    DeviceSyncLogic(const std::shared_ptr<BaseProvider>& provider,
                    const std::string& objectClass = "DeviceSync");

    // Registers how the logic is made, under its name (the program's start-up; tests).
    static void registerLogic();
    static std::string uniqueIdentifierKey() { return DeviceGetId::kUniqueIdentifierKey; }

    // The stored record of the device id, with the open profile's counter and version; none
    // when no row has the id.
    std::shared_ptr<DeviceSync> getDeviceSync(const std::string& deviceId);
    // Overwrites id, counter and date from the row, when there is one.
    bool reloadDeviceSync(DeviceSync& record);
    bool addDeviceSync(const DeviceSync& record);
    bool editDeviceSync(const DeviceSync& record);
    // Edits the stored row of the record's id, or adds one.
    bool updateDeviceSync(const DeviceSync& record);
    bool deleteDeviceSync(const DeviceSync& record);

    // This device for the last opened profile: the profile's counter (as both counters), now,
    // the profile key, the device's name, the device id followed by the profile key, the
    // profile's version.
    std::shared_ptr<DeviceSync> getMyDeviceSync();
    // Moves the profile's change counter to `count` and writes the service row; false when it
    // could not be written.
    bool saveNewSyncCount(int32_t count);

    // The generic forms (records of other classes are ignored).
    fnd::ObjectPtr getObject(const std::string& deviceId) override;
    void addObject(const fnd::ObjectPtr& object) override;
    void editObject(const fnd::ObjectPtr& object) override;
    void deleteObject(const fnd::ObjectPtr& object) override;
    void reloadObject(const fnd::ObjectPtr& object) override;

    std::string className() const override { return kLogicName; }

private:
    bool write(const char* sql, const DeviceSync& record);
};

}  // namespace orv
