#include "app/core/model/ModelEnvironment.h"

#include <mutex>

#include "app/core/model/BaseObject.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/BaseLogic.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/OpenProfileServices.h"

namespace orv {
namespace {

std::mutex& environmentMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<ModelEnvironment>& environmentSlot() {
    static std::shared_ptr<ModelEnvironment> slot;
    return slot;
}

}  // namespace

std::shared_ptr<BaseProvider> ModelEnvironment::openProfileProvider() {
    if (auto accounts = AccountDataProvider::sharedProvider()) {
        return accounts->dataProvider();
    }
    if (auto services = OpenProfileServices::shared()) {
        return services->openProfileProvider();
    }
    return nullptr;
}

std::shared_ptr<DatabaseProvider> ModelEnvironment::openDatabaseProvider() {
    return std::dynamic_pointer_cast<DatabaseProvider>(shared()->openProfileProvider());
}

namespace {

// The open profile's system record (its `service` row), or none.
SystemInfoPtr openProfileSystemInfo() {
    auto provider = ModelEnvironment::openDatabaseProvider();
    return provider ? provider->systemInfo() : nullptr;
}

}  // namespace

int32_t ModelEnvironment::syncCount() {
    // Every local change stamps its journal entry with this count, and device-to-device sync
    // sends the entries stamped at or after the count agreed with the peer: a constant here
    // would keep later changes from ever being sent.
    SystemInfoPtr info = openProfileSystemInfo();
    return info ? info->syncCount() : 0;
}

int32_t ModelEnvironment::versionNumber() {
    SystemInfoPtr info = openProfileSystemInfo();
    return info ? info->versionNumber() : 0;
}

std::shared_ptr<BaseObject> ModelEnvironment::defaultCurrency() {
    // The provider holds the model's Currency record itself, so the records and the provider
    // share one object.
    auto provider = std::dynamic_pointer_cast<DatabaseProvider>(openProfileProvider());
    return provider ? std::dynamic_pointer_cast<BaseObject>(provider->defaultCurrency()) : nullptr;
}

bool ModelEnvironment::archiveForBluetoothSync() {
    auto accounts = AccountDataProvider::sharedProvider();
    return accounts != nullptr && accounts->archiveForBluetoothSync();
}

std::shared_ptr<ModelEnvironment> ModelEnvironment::shared() {
    static const std::shared_ptr<ModelEnvironment> fallback = std::make_shared<ModelEnvironment>();
    std::lock_guard<std::mutex> guard(environmentMutex());
    const std::shared_ptr<ModelEnvironment>& slot = environmentSlot();
    return slot ? slot : fallback;
}

void ModelEnvironment::setShared(std::shared_ptr<ModelEnvironment> environment) {
    std::lock_guard<std::mutex> guard(environmentMutex());
    environmentSlot() = std::move(environment);
}

fnd::ObjectPtr ModelEnvironment::lookUpRecord(const std::string& className,
                                              const std::string& key) {
    if (key.empty()) {
        return nullptr;
    }
    std::shared_ptr<BaseProvider> provider = shared()->openProfileProvider();
    if (!provider) {
        return nullptr;
    }
    std::shared_ptr<BaseLogic> logic = provider->getLogicForType(className);
    if (!logic) {
        return nullptr;
    }
    fnd::ObjectPtr record = logic->getObject(key);
    if (!record || !record->isKindOf(className)) {
        return nullptr;
    }
    return record;
}

}  // namespace orv
