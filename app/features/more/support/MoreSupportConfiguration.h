#pragma once

#include <string>

namespace orv {

// The More menu's configuration values. Each is read from the app-wide settings first (so a
// test or a support build can point the application elsewhere), then from the application's
// Info.plist; missing everywhere it is empty.
//
// - the support address, the diagnostic mail's only recipient ("SupportEmailAddress");
// - the base address of the maker's links service ("LinksServiceBaseURL"); empty, every
//   version check fails and logs;
// - the address of the privacy page ("PrivacyPageURL");
// - the maker's home page and terms of use ("HomePageURL", "TermsPageURL");
// - the maker's pages on the three social networks, each as an application link and a web
//   link ("FacebookAppLink" / "FacebookWebLink", "TwitterAppLink" / "TwitterWebLink",
//   "InstagramAppLink" / "InstagramWebLink").
class MoreSupportConfiguration {
public:
    static constexpr const char* kSupportEmailAddressKey = "SupportEmailAddress";
    static constexpr const char* kLinksServiceBaseURLKey = "LinksServiceBaseURL";
    static constexpr const char* kPrivacyPageURLKey = "PrivacyPageURL";
    static constexpr const char* kHomePageURLKey = "HomePageURL";
    static constexpr const char* kTermsPageURLKey = "TermsPageURL";
    // The path of the links service below its base address.
    static constexpr const char* kLinksPath = "/links/orvane";

    static std::string supportEmailAddress();
    static std::string linksServiceBaseURL();
    static std::string privacyPageURL();
    static std::string homePageURL();
    static std::string termsPageURL();
    // Any configuration value of this kind by its key.
    static std::string value(const char* key);
    // The links service's address for the version check; empty when no base is configured.
    static std::string linksServiceURL();
};

}  // namespace orv
