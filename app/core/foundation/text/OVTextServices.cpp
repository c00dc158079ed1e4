/*
 * Holds the one process-wide text service and the default answers it gives from the main bundle. A
 * mutex guards the registered pointer, which shared() fills with a default object on first need
 * and setShared() replaces.
 */
#include "app/core/foundation/text/OVTextServices.h"

#include <mutex>

#include "platform/foundation/Bundle.h"

namespace orv {

namespace {

std::mutex& servicesMutex() {
    static std::mutex mutex;
    return mutex;
}

// Hands out the pointer itself by reference, so callers must hold servicesMutex() while they use
// it.
std::shared_ptr<const OVTextServices>& registeredServices() {
    static std::shared_ptr<const OVTextServices> services;
    return services;
}

}  // namespace

std::string OVTextServices::localizedStringForKey(const std::string& key) const {
    return fnd::Bundle::mainBundle().localizedString(key, {}, "Localizable");
}

bool OVTextServices::hasLocalizedStringForKey(const std::string& key) const {
    // Two different fallbacks: only an entry of the table answers the same to both.
    const fnd::Bundle& bundle = fnd::Bundle::mainBundle();
    return bundle.localizedString(key, "\x01", "Localizable") ==
           bundle.localizedString(key, "\x02", "Localizable");
}

std::string OVTextServices::currentLanguageKey() const {
    return "en";
}

std::string OVTextServices::currentLanguage() const {
    return currentLanguageKey();
}

std::shared_ptr<const OVTextServices> OVTextServices::shared() {
    std::lock_guard lock(servicesMutex());
    if (!registeredServices()) {
        registeredServices() = std::make_shared<OVTextServices>();
    }
    // The copy is made under the lock, so a caller's services stay alive even if setShared()
    // replaces them.
    return registeredServices();
}

void OVTextServices::setShared(std::shared_ptr<const OVTextServices> services) {
    std::lock_guard lock(servicesMutex());
    // Passing null brings the default back at the next shared().
    registeredServices() = std::move(services);
}

}  // namespace orv
