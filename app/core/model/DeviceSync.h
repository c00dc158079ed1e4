#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/core/model/Object.h"
#include "platform/foundation/Date.h"

namespace orv {

// What device-to-device sync remembers of one device for one profile: the change counter
// reached at the last exchange with it. Rows of the profile's `deviceSync` table keep the id,
// the counter and the date; the other fields describe the profile on this device when the
// record was built.
class DeviceSync : public Object {
    ORV_MODEL(DeviceSync, Object);

public:
    // The device id followed directly by the profile's key.
    ORV_FIELD(std::string, deviceId, setDeviceId, asTextObject());
    ORV_FIELD(int32_t, syncCount, setSyncCount, asInt32());
    ORV_FIELD(int32_t, deviceSyncCount, setDeviceSyncCount, asInt32());
    ORV_FIELD(std::optional<fnd::Date>, systemDate, setSystemDate,
              asObject().whenPresent().byDefault([] { return fnd::Date::now(); }));
    ORV_FIELD(std::string, deviceName, setDeviceName, asTextObject());
    ORV_FIELD(std::string, accountPrimaryKey, setAccountPrimaryKey, asTextObject());
    ORV_FIELD(int32_t, version, setVersion, asInt32());

    DeviceSync() = default;

    static std::shared_ptr<DeviceSync> create() { return createInstance<DeviceSync>(); }
};

using DeviceSyncPtr = std::shared_ptr<DeviceSync>;

// This installation's device id: a UUID made once and kept in the app-wide settings under
// "uniqueIdentifierKey". The first call makes and stores it under a lock, so two threads asking
// at once get the same id.
class DeviceGetId {
public:
    static constexpr const char* kUniqueIdentifierKey = "uniqueIdentifierKey";
    static std::string getDeviceId();
};

}  // namespace orv
