/*
 * Reads the application's name, identifier and version from the main bundle at each call; a name
 * or version without a string value comes back empty.
 */
#include "app/core/services/AppInfo.h"

#include "platform/foundation/Bundle.h"

namespace orv {

std::string AppInfo::bundleAppName() {
    return fnd::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleName").stringOr({});
}

std::string AppInfo::bundleIdentifier() {
    return fnd::Bundle::mainBundle().bundleIdentifier();
}

std::string AppInfo::appVersion() {
    return fnd::Bundle::mainBundle()
        .objectForInfoDictionaryKey("CFBundleShortVersionString")
        .stringOr({});
}

}  // namespace orv
