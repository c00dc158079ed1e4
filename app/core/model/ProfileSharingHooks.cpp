/*
 * Holds the process-wide ProfileSharingHooks behind a mutex and answers "not shared" and "no user"
 * until an implementation is registered.
 */
#include "app/core/model/ProfileSharingHooks.h"

#include <mutex>

#include "app/core/model/User.h"

namespace orv {
namespace {

struct RegisteredProfileSharingHooks {
    std::mutex mutex;
    std::shared_ptr<const ProfileSharingHooks> hooks;
};

// A local static is built on first use, so hooks can be registered even while other statics are
// still being initialised.
RegisteredProfileSharingHooks& registeredProfileSharingHooks() {
    static RegisteredProfileSharingHooks registered;
    return registered;
}

}  // namespace

bool ProfileSharingHooks::hasSharingUsersForProfile(const UserAccountRecordPtr& profile) const {
    (void)profile;
    return false;
}

std::shared_ptr<User> ProfileSharingHooks::getTransactionUserById(const std::string& userId,
                                                                  bool showCurrent) const {
    (void)userId;
    (void)showCurrent;
    return nullptr;
}

std::shared_ptr<const ProfileSharingHooks> ProfileSharingHooks::shared() {
    RegisteredProfileSharingHooks& registered = registeredProfileSharingHooks();
    // The lock covers the copy of the pointer as well; the returned shared_ptr keeps the hooks
    // alive if setShared() replaces them meanwhile.
    std::lock_guard<std::mutex> guard(registered.mutex);
    if (!registered.hooks) {
        // The defaults stay out of `registered.hooks`, so null there keeps meaning that nothing is
        // registered.
        static const auto defaults = std::make_shared<const ProfileSharingHooks>();
        return defaults;
    }
    return registered.hooks;
}

void ProfileSharingHooks::setShared(std::shared_ptr<const ProfileSharingHooks> hooks) {
    RegisteredProfileSharingHooks& registered = registeredProfileSharingHooks();
    std::lock_guard<std::mutex> guard(registered.mutex);
    registered.hooks = std::move(hooks);
}

}  // namespace orv
