/*
 * Looks texts up in one localization of a shared bundle, and still answers when it holds no
 * bundle.
 */
#include "app/core/settings/OVLocalizedBundle.h"

#include "platform/foundation/Bundle.h"

namespace orv {

OVLocalizedBundle::OVLocalizedBundle(std::shared_ptr<const fnd::Bundle> bundle,
                                     std::string localization, bool isWholeBundle)
    : bundle_(std::move(bundle)),
      localization_(std::move(localization)),
      isWholeBundle_(isWholeBundle) {}

std::string OVLocalizedBundle::localizedString(const std::string& key, const std::string& value,
                                               const std::string& table) const {
    // An empty value counts as none: key "Hello" alone gives "Hello", with value "Hi" it gives
    // "Hi".
    if (!bundle_) {
        return value.empty() ? key : value;
    }
    return bundle_->localizedString(key, value, table, localization_);
}

}  // namespace orv
