/*
 * Answers the settings screen's questions from registered functions and the badge hooks' account
 * session, counting a missing registration as a no.
 */
#include "app/kit/services/SettingsScreenHooks.h"

#include "app/kit/services/BadgeHooks.h"

namespace orv {

bool SettingsScreenHooks::hasVerifiedUser() const {
    const auto& session = BadgeHooks::shared().accountSession;
    return session && session->isLoggedIn() && session->isEmailVerified();
}

bool SettingsScreenHooks::imagesNeedProcessing() const {
    return needForImageProcessing && needForImageProcessing();
}

SettingsScreenHooks& SettingsScreenHooks::shared() {
    static SettingsScreenHooks hooks;
    return hooks;
}

// Assigns over the one instance, so references from shared() stay valid.
void SettingsScreenHooks::reset() {
    shared() = SettingsScreenHooks();
}

}  // namespace orv
