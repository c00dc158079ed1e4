/*
 * Keeps the registered manager in a static made on first use and guards it with a mutex; the
 * getter copies the shared pointer under the lock, so a caller's manager stays alive after another
 * is registered.
 */
#include "app/core/storage/GlobalExecutionManaging.h"

#include <mutex>
#include <utility>

namespace orv {
namespace {

std::mutex& registeredManagerMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<GlobalExecutionManaging>& registeredManager() {
    static std::shared_ptr<GlobalExecutionManaging> manager;
    return manager;
}

}  // namespace

std::shared_ptr<GlobalExecutionManaging> GlobalExecutionManaging::shared() {
    std::lock_guard<std::mutex> guard(registeredManagerMutex());
    return registeredManager();
}

void GlobalExecutionManaging::setShared(std::shared_ptr<GlobalExecutionManaging> manager) {
    std::lock_guard<std::mutex> guard(registeredManagerMutex());
    registeredManager() = std::move(manager);
}

}  // namespace orv
