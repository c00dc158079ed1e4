/*
 * Looks the value up afresh on each call, so a changed setting counts at once and emptying it
 * brings the bundle's value back.
 */
#include "app/core/foundation/prefs/OVConfiguredValue.h"

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "platform/foundation/Bundle.h"

namespace orv {

std::string configuredValue(const char* key) {
    if (auto value = OVUserDefaults::standardUserDefaults().stringForKey(key);
        value && !value->empty()) {
        return *value;
    }
    return fnd::Bundle::mainBundle().objectForInfoDictionaryKey(key).stringOr({});
}

}  // namespace orv
