/*
 * Answers the settings screens' questions through one shared set of hooks, where an unset hook
 * counts as no; reset() assigns defaults to that same object, so references stay valid.
 */
#include "app/settings/screens/SettingsScreenHooks.h"

namespace orv {

bool SettingsScreenHooks::hasVerifiedUser() const {
    auto user = accountSession ? accountSession->user() : nullptr;
    return user && user->isEmailVerified();
}

bool SettingsScreenHooks::imagesNeedProcessing() const {
    return needForImageProcessing && needForImageProcessing();
}

SettingsScreenHooks& SettingsScreenHooks::shared() {
    static SettingsScreenHooks hooks;
    return hooks;
}

void SettingsScreenHooks::reset() {
    shared() = SettingsScreenHooks();
}

}  // namespace orv
