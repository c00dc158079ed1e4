/*
 * Answers callers from hooks that may not be registered: each query reads the one shared MoreHooks
 * and falls back to a fixed answer or no action, so callers need no null checks.
 */
#include "app/features/more/support/MoreHooks.h"

#include "app/core/settings/InterfaceLanguage.h"

namespace orv {

MoreHooks& MoreHooks::shared() {
    static MoreHooks hooks;
    return hooks;
}

// Assigns over the existing object, so references taken from shared() stay valid and see the hooks
// emptied.
void MoreHooks::reset() {
    shared() = MoreHooks{};
}

std::string MoreHooks::iCloudTechnicalLine() {
    const auto& hook = shared().iCloudTechnicalInformation;
    return hook ? hook() : std::string();
}

std::string MoreHooks::deviceLine() {
    const auto& hook = shared().deviceInfo;
    return hook ? hook() : std::string();
}

std::string MoreHooks::syncServiceName() {
    const auto& hook = shared().activeSyncServiceTypeName;
    std::string name = hook ? hook() : std::string();
    // A hook that returns an empty name gives the same title as a missing hook.
    return name.empty() ? InterfaceLanguage::localizedString("DisabledTitle") : name;
}

void MoreHooks::resetiCloudDate() {
    if (const auto& hook = shared().resetiCloudCheckDate) {
        hook();
    }
}

bool MoreHooks::isLoggedIn() {
    const auto& session = shared().accountSession;
    return session && session->isLoggedIn();
}

bool MoreHooks::agreementMissing() {
    const auto& hook = shared().hasNotAcceptedAgreement;
    return hook && hook();
}

}  // namespace orv
