/*
 * Keeps the account's device list in memory and in step with the sync store and the interface. The
 * constructor fills the list from the store; a refresh and a deletion each send a request, and
 * both replies go through handleResponse(), which updates the store and then the list. Each new
 * list passes through setDevices(), which copies, marks and sorts the devices before it swaps them
 * in under the lock.
 */
#include "app/domain/sync/cloud/engine/OVCDeviceManager.h"

#include <algorithm>
#include <set>

#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/domain/sync/cloud/api/OVAPIClient.h"
#include "app/domain/sync/cloud/api/OVAPIDeviceListItem.h"
#include "app/domain/sync/cloud/api/OVAPIError.h"
#include "app/domain/sync/cloud/api/OVSyncAPIDevicesDeleteRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIDevicesGetRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIDevicesResponse.h"
#include "app/domain/sync/cloud/engine/DeviceInfo.h"
#include "app/domain/sync/cloud/engine/OVCDeviceManagerConfiguration.h"
#include "app/domain/sync/cloud/engine/OVDeviceInfoManager.h"
#include "app/domain/sync/cloud/store/OVCDevice.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

OVCDeviceManager::OVCDeviceManager(std::shared_ptr<OVCDeviceManagerConfiguration> configuration,
                                   OVDeviceInfoManager& deviceInfoManager)
    : configuration_(std::move(configuration)), deviceInfoManager_(deviceInfoManager) {
    // Without a configuration or a store the list starts from nothing, and setDevices() still puts
    // this device in it.
    const auto& store = configuration_ ? configuration_->localStore() : nullptr;
    setDevices(store ? store->fetchAllDevices() : std::vector<std::shared_ptr<OVCDevice>>{});
}

std::vector<std::shared_ptr<OVCDevice>> OVCDeviceManager::devices() const {
    // The lock covers copying the pointers, not the devices; the returned list shares its device
    // objects with the manager.
    std::lock_guard lock(devicesMutex_);
    return devices_;
}

void OVCDeviceManager::setDevices(std::vector<std::shared_ptr<OVCDevice>> devices) {
    const std::string current = deviceInfoManager_.deviceId();
    // Copies, so that marking them never touches a device a reader of the old list holds.
    std::vector<std::shared_ptr<OVCDevice>> listed;
    bool found = false;
    for (const auto& device : devices) {
        if (!device) {
            continue;
        }
        auto copy = std::make_shared<OVCDevice>(*device);
        // A device without an identifier compares unequal to the text, so it is never marked
        // current.
        copy->setIsCurrent(copy->identifier() == current);
        found = found || copy->isCurrent();
        listed.push_back(std::move(copy));
    }
    if (!found) {
        auto thisDevice = std::make_shared<OVCDevice>(current, DeviceInfo::deviceName(),
                                                      DeviceInfo::deviceType());
        thisDevice->setIsCurrent(true);
        listed.push_back(std::move(thisDevice));
    }
    // Sorting happens before the lock is taken, so readers wait only for the swap.
    auto sorted = sortDevices(std::move(listed));
    std::lock_guard lock(devicesMutex_);
    devices_ = std::move(sorted);
}

std::vector<std::shared_ptr<OVCDevice>> OVCDeviceManager::sortDevices(
    std::vector<std::shared_ptr<OVCDevice>> devices) {
    // Equal names keep their incoming order, and a missing name sorts as an empty text. With
    // "beta", "Alpha" and the current device "Zed", the result is "Zed", "Alpha", "beta".
    std::stable_sort(devices.begin(), devices.end(), [](const auto& a, const auto& b) {
        if (a->isCurrent() != b->isCurrent()) {
            return a->isCurrent();
        }
        return fnd::UnicodeString::lowercase(a->name().value_or("")) <
               fnd::UnicodeString::lowercase(b->name().value_or(""));
    });
    return devices;
}

void OVCDeviceManager::updateDevicesFromServer(CompletionHandler completionHandler) {
    // The request does not keep the manager alive: a reply that comes after it is gone is dropped
    // and the handler is not called. The manager must be owned by a shared_ptr, or this pointer is
    // empty from the start.
    std::weak_ptr<OVCDeviceManager> weakManager = weak_from_this();
    configuration_->apiClient()->sendRequest(
        std::make_shared<OVSyncAPIDevicesGetRequest>(),
        [weakManager, completionHandler](const std::shared_ptr<OVAPIResponse>& response) {
            if (auto manager = weakManager.lock()) {
                manager->handleResponse(response, completionHandler);
            }
        });
}

void OVCDeviceManager::deleteDevice(const std::shared_ptr<OVCDevice>& device,
                                    CompletionHandler completionHandler) {
    std::weak_ptr<OVCDeviceManager> weakManager = weak_from_this();
    configuration_->apiClient()->sendRequest(
        std::make_shared<OVSyncAPIDevicesDeleteRequest>(device ? device->identifier().value_or("")
                                                               : std::string()),
        [weakManager, completionHandler](const std::shared_ptr<OVAPIResponse>& response) {
            if (auto manager = weakManager.lock()) {
                manager->handleResponse(response, completionHandler);
            }
        });
}

void OVCDeviceManager::handleResponse(const std::shared_ptr<OVAPIResponse>& response,
                                      const CompletionHandler& completionHandler) {
    const auto call = [&](bool success, const std::optional<fnd::Error>& error) {
        if (completionHandler) {
            completionHandler(success, error);
        }
    };
    // Three checks come before any change: a missing or failed response, a status other than 0,
    // whose API error is converted for the handler, and a response of another type.
    if (!response || response->isFailed()) {
        call(false, response ? response->error() : std::nullopt);
        return;
    }
    if (response->status() != 0) {
        call(false, GeneralErrors::ovErrorWithApiError(response->apiError().get()));
        return;
    }
    auto reply = std::dynamic_pointer_cast<OVSyncAPIDevicesResponse>(response);
    if (!reply) {
        call(false, response->error());
        return;
    }
    const std::string current = deviceInfoManager_.deviceId();
    std::vector<std::shared_ptr<OVCDevice>> received;
    std::set<std::string> identifiers;
    for (const auto& item : reply->devices()) {
        if (!item) {
            continue;
        }
        auto device = OVCDevice::initWithAPIObject(*item);
        // The store is given these very objects, so they are marked here; setDevices() marks only
        // its own copies.
        device->setIsCurrent(device->identifier() == current);
        if (device->identifier()) {
            identifiers.insert(*device->identifier());
        }
        received.push_back(std::move(device));
    }
    if (const auto& store = configuration_->localStore()) {
        // Compares against the old list, so this must run before setDevices() replaces it. With A
        // and B listed and B and C received, A is deleted from the store and B and C are written.
        for (const auto& device : devices()) {
            if (!device->identifier() || identifiers.count(*device->identifier()) == 0) {
                store->deleteDevice(device);
            }
        }
        for (const auto& device : received) {
            store->insertOrUpdateDevice(device);
        }
    }
    // Comes after the store writes, so when the reply lacks this device, the entry added for it
    // stays in memory only. The handler runs last and already finds the new list in devices().
    setDevices(std::move(received));
    call(true, std::nullopt);
}

}  // namespace orv
