/*
 * Holds the registered services under a mutex and passes repair requests from any thread to the
 * main queue.
 */
#include "app/core/storage/OpenProfileServices.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "platform/foundation/DispatchQueue.h"

namespace orv {
namespace {

std::mutex& openServicesMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<OpenProfileServices>& registeredOpenServices() {
    static std::shared_ptr<OpenProfileServices> services;
    return services;
}

std::atomic<bool> gRepairQueued{false};

}  // namespace

std::shared_ptr<OpenProfileServices> OpenProfileServices::shared() {
    std::lock_guard<std::mutex> guard(openServicesMutex());
    return registeredOpenServices();
}

void OpenProfileServices::setShared(std::shared_ptr<OpenProfileServices> services) {
    std::lock_guard<std::mutex> guard(openServicesMutex());
    registeredOpenServices() = std::move(services);
}

void OpenProfileServices::requestRepairOfOpenProfile() {
    // The exchange sets the flag and tells whether it was set before, so of several simultaneous
    // requests just one queues the block.
    if (gRepairQueued.exchange(true)) {
        return;
    }
    fnd::DispatchQueue::main().async([] {
        // Cleared before the repair starts, so that corruption reported during it queues another
        // run.
        gRepairQueued.store(false);
        if (auto services = shared()) {
            services->repairOpenProfileDatabase();
        }
    });
}

}  // namespace orv
