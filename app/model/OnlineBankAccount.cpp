/*
 * Keeps one process-wide set of online banking hooks behind a mutex; shared() returns null until
 * setShared() has stored some.
 */
#include "app/model/OnlineBankAccount.h"

#include <mutex>

namespace orv {
namespace {

struct RegisteredOnlineBankingHooks {
    std::mutex mutex;
    std::shared_ptr<const OnlineBankingHooks> hooks;
};

RegisteredOnlineBankingHooks& registeredOnlineBankingHooks() {
    static RegisteredOnlineBankingHooks registered;
    return registered;
}

}  // namespace

std::shared_ptr<const OnlineBankingHooks> OnlineBankingHooks::shared() {
    RegisteredOnlineBankingHooks& registered = registeredOnlineBankingHooks();
    std::lock_guard<std::mutex> guard(registered.mutex);
    // The pointer is copied under the lock and shares ownership, so a caller's hooks stay alive
    // even if setShared() replaces them meanwhile.
    return registered.hooks;
}

void OnlineBankingHooks::setShared(std::shared_ptr<const OnlineBankingHooks> hooks) {
    RegisteredOnlineBankingHooks& registered = registeredOnlineBankingHooks();
    std::lock_guard<std::mutex> guard(registered.mutex);
    registered.hooks = std::move(hooks);
}

}  // namespace orv
