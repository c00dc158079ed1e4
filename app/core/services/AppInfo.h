#pragma once

#include <string>

namespace orv {

// Fixed facts about the application, from the main bundle.
class AppInfo {
public:
    // The name the application goes by in requests and exported file names.
    static std::string appName() { return "Orvane iOS"; }
    // The bundle's "CFBundleName".
    static std::string bundleAppName();
    static std::string bundleIdentifier();
    // The bundle's "CFBundleShortVersionString".
    static std::string appVersion();
};

}  // namespace orv
