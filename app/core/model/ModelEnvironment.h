#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Object.h"

namespace orv {

class BaseProvider;
class BaseObject;
class DatabaseProvider;

// What records need of the running application: the open profile's provider (through which lazy
// references resolve), its change counter, schema version and default currency (creation
// defaults), and the device-to-device archive flag.
//
// The defaults reach the storage layer: the open profile's provider is the profile-list
// provider's `dataProvider` (or the open-profile hook of the statement layer), the archive flag
// is the profile-list provider's, and the default currency is the one the open profile's database
// provider holds. The counter and the version are those of the open profile's system record
// (0 and 0 without an open profile). Tests register fakes.
class ModelEnvironment {
public:
    virtual ~ModelEnvironment() = default;

    // The provider of the open profile's database, or null when no profile is open.
    virtual std::shared_ptr<BaseProvider> openProfileProvider();
    // The open profile's change counter (`syncCount` of its system record).
    virtual int32_t syncCount();
    // The open profile's schema version (`versionNumber` of its system record).
    virtual int32_t versionNumber();
    // The open profile's default currency record (its database provider's), or null.
    virtual std::shared_ptr<BaseObject> defaultCurrency();
    // Set while device-to-device sync builds its archives: records then add their pictures.
    virtual bool archiveForBluetoothSync();

    // The open profile's provider as its database provider (what the screens write through),
    // or null when no profile is open.
    static std::shared_ptr<DatabaseProvider> openDatabaseProvider();

    // The registered environment, or the default one; never null.
    static std::shared_ptr<ModelEnvironment> shared();
    // Registers an environment; null restores the default.
    static void setShared(std::shared_ptr<ModelEnvironment> environment);

    // The record of the model class with the key, asked of the open profile's logic for that
    // class (`getLogicForType:` then `getObject:`); null for an empty key, without an open
    // profile or logic, or when the record is not of the class.
    static fnd::ObjectPtr lookUpRecord(const std::string& className, const std::string& key);
};

}  // namespace orv
