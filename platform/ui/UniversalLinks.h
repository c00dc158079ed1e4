#pragma once

// Links that open the application from the web: https addresses under a prefix the application
// is associated with (its redirect addresses) reach the delegate as a web-browsing user activity
// (kUserActivityTypeBrowsingWeb with the address as webpageURL), not as an opened URL. A desktop
// cannot hand an https address to a program, so a browser sends "<scheme>://universal-link?url=A"
// instead: the wrapper of an associated A is unwrapped the same way; any other wrapped address is
// refused (logged by scheme and host only). Every other link goes to the delegate's open-URL
// callback as before. Main thread only, but for isAssociated, which any thread may ask.

#include <string>
#include <vector>

namespace ui {

class Application;

class UniversalLinks {
public:
    static constexpr const char* kWrapperHost = "universal-link";
    static constexpr const char* kWrappedItem = "url";

    // The https prefixes the application is associated with (empty ones are dropped). A prefix
    // covers an address that starts with it at a path boundary.
    static void setAssociatedURLPrefixes(std::vector<std::string> prefixes);
    static std::vector<std::string> associatedURLPrefixes();
    static bool isAssociated(const std::string& url);

    enum class Route { openURL, userActivity, refused };
    struct Incoming {
        Route route = Route::openURL;
        // The address handed on: the link itself, or the unwrapped one.
        std::string url;
    };
    static Incoming route(const std::string& url);

    // Hands a link from outside to `application`'s delegate by its route; answers whether the
    // delegate took it (false for a refused link).
    static bool openIncomingURL(Application& application, const std::string& url);

    // "scheme://host" of a link (nothing of its path, query, user or port).
    static std::string loggable(const std::string& url);
};

}  // namespace ui
