/*
 * Answers the records' questions about settings and interface texts with built-in defaults, or
 * through an object registered at run time. One mutex guards the registered pointer for both
 * reading and replacing. Callers receive their own shared_ptr, so hooks already handed out stay
 * alive after another registration replaces them.
 */
#include "app/core/model/ModelSettingsHooks.h"

#include <mutex>

#include "app/core/foundation/text/OVTextServices.h"
#include "app/core/model/TransactionType.h"

namespace orv {
namespace {

struct RegisteredModelSettingsHooks {
    std::mutex mutex;
    std::shared_ptr<const ModelSettingsHooks> hooks;
};

RegisteredModelSettingsHooks& registeredModelSettingsHooks() {
    // Built on the first call, so hooks can be registered even while other files' statics are
    // still being initialised.
    static RegisteredModelSettingsHooks registered;
    return registered;
}

}  // namespace

bool ModelSettingsHooks::alwaysDisplayDecimalFractionPartOnBalance() const {
    return false;
}

std::string ModelSettingsHooks::localizedStringInLanguage(const std::string& key,
                                                          const std::string& language) const {
    (void)language;
    return OVTextServices::shared()->localizedStringForKey(key);
}

std::shared_ptr<TransactionType> ModelSettingsHooks::defaultTransactionType() const {
    return nullptr;
}

std::shared_ptr<const ModelSettingsHooks> ModelSettingsHooks::shared() {
    RegisteredModelSettingsHooks& registered = registeredModelSettingsHooks();
    std::lock_guard<std::mutex> guard(registered.mutex);
    if (!registered.hooks) {
        // Kept apart from `registered.hooks`, which stays null to mean that nothing is registered.
        static const auto defaults = std::make_shared<const ModelSettingsHooks>();
        return defaults;
    }
    return registered.hooks;
}

void ModelSettingsHooks::setShared(std::shared_ptr<const ModelSettingsHooks> hooks) {
    RegisteredModelSettingsHooks& registered = registeredModelSettingsHooks();
    std::lock_guard<std::mutex> guard(registered.mutex);
    registered.hooks = std::move(hooks);
}

}  // namespace orv
