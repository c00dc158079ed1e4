/*
 * Keeps one process-wide service in a static slot, read and replaced under a mutex. A caller holds
 * its own shared_ptr, so a later replacement does not destroy the service under it.
 */
#include "app/core/foundation/dates/FormattersService.h"

#include <mutex>

namespace orv {
namespace {

std::mutex& serviceMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<FormattersService>& serviceSlot() {
    static std::shared_ptr<FormattersService> service;
    return service;
}

}  // namespace

std::shared_ptr<FormattersService> FormattersService::shared() {
    std::lock_guard lock(serviceMutex());
    return serviceSlot();
}

void FormattersService::setShared(std::shared_ptr<FormattersService> service) {
    std::lock_guard lock(serviceMutex());
    serviceSlot() = std::move(service);
}

}  // namespace orv
