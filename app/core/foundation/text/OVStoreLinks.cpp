/*
 * Builds store links and mail bodies by joining pieces of the bundle configuration. A link starts
 * from a page path with the user's store country filled in, then gains query parameters whose
 * configured values are percent-encoded. The public methods mostly just choose an edition, a media
 * type and a campaign key and leave the joining to the helpers. Mail bodies wrap such a link
 * around a badge image and add a localized sentence. Nothing is cached between calls except fixed
 * character sets and tables, so a change of locale or language shows in the next link.
 */
#include "app/core/foundation/text/OVStoreLinks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "app/core/foundation/text/OVStringFormat.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/URLComponents.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

namespace {

// The size is written out and has to follow the list: too many entries do not compile, and too few
// leave empty ones at the end. Entries are returned in this spelling, whatever the case of the
// locale's code.
constexpr std::array<std::string_view, 154> kStoreCountries = {
    "DZ", "AO", "AI", "AG", "AR", "AM", "AU", "AT", "AZ", "BS", "BH", "BB", "BY", "BE", "BZ", "BJ",
    "BM", "BT", "BO", "BW", "BR", "BN", "BG", "BF", "KH", "CA", "CV", "KY", "TD", "CL", "CN", "CO",
    "CG", "CR", "HR", "CY", "CZ", "DK", "DM", "DO", "EC", "EG", "SV", "EE", "FJ", "FI", "FR", "GM",
    "DE", "GH", "GR", "GD", "GT", "GW", "GY", "HN", "HK", "HU", "IS", "IN", "ID", "IE", "IL", "IT",
    "JM", "JP", "JO", "KZ", "KE", "KR", "KW", "KG", "LA", "LV", "LB", "LR", "LT", "LU", "MO", "MK",
    "MG", "MW", "MY", "ML", "MT", "MR", "MU", "MX", "FM", "MD", "MN", "MS", "MZ", "NA", "NP", "NL",
    "NZ", "NI", "NE", "NG", "NO", "OM", "PK", "PW", "PA", "PG", "PY", "PE", "PH", "PL", "PT", "QA",
    "RO", "RU", "LC", "SA", "SN", "SC", "SL", "SG", "SK", "SI", "SB", "ZA", "ES", "LK", "KN", "VC",
    "SR", "SZ", "SE", "CH", "ST", "TW", "TJ", "TZ", "TH", "TT", "TN", "TR", "TM", "TC", "GB", "US",
    "UG", "UA", "AE", "UY", "UZ", "VE", "VN", "VG", "YE", "ZW",
};

// Entries must be lower case, because mailBody lowers the current language but compares it with
// them as they stand. The matching text also goes into the badge path.
constexpr std::array<std::string_view, 24> kBadgeLanguages = {
    "ar", "da", "de", "en", "es", "fr", "hi", "hu", "id", "it", "ja",      "ko",
    "ms", "nl", "pl", "pt", "ru", "sk", "th", "tr", "uk", "vi", "zh-hans", "zh-hant",
};

// Keys of the "OVStoreLinks" dictionary of Info.plist.
constexpr const char* kConfigurationKey = "OVStoreLinks";

// Phone and desktop storefronts of the application store.
constexpr const char* kMediaTypeDesktop = "12";
constexpr const char* kMediaTypePhone = "8";

// Selects the page path only. The media type is passed separately, so a phone page can carry the
// desktop value, as in getOrvaneStoreString.
enum class Edition { Phone, Desktop };

// The characters go through unsigned char because std::tolower is undefined for negative values
// other than EOF, which bytes above 127 can be where char is signed.
std::string lowercasedAscii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// A key without a text gives an empty string, so the link is still built, with that piece blank.
std::string setting(const std::string& key) {
    const fnd::Value& configuration =
        fnd::Bundle::mainBundle().objectForInfoDictionaryKey(kConfigurationKey);
    return configuration[key].stringOr({});
}

// The name is a key in the nested "Campaigns" dictionary; what ends up in the link is the value
// configured under it.
std::string campaign(const std::string& name) {
    const fnd::Value& configuration =
        fnd::Bundle::mainBundle().objectForInfoDictionaryKey(kConfigurationKey);
    return configuration["Campaigns"][name].stringOr({});
}

// "&", "=" and "+" are legal in a query but have a meaning of their own there, so they are taken
// out of the allowed set. A value "a&b" becomes "a%26b" and stays one parameter.
std::string encoded(const std::string& value) {
    static const fnd::CharacterSet allowed =
        fnd::CharacterSet::URLQueryAllowedCharacterSet().subtracting(
            fnd::CharacterSet::characterSetWithCharactersInString("&=+#"));
    return fnd::URLComponents::percentEncode(value, allowed);
}

// "{country}" in a configured template is the only placeholder; the values
// come from the fixed table, never from outside.
std::string replacePlaceholder(std::string text, std::string_view placeholder,
                               const std::string& value) {
    // The search resumes behind the inserted value, so a value that contained the placeholder
    // would not be replaced again and the loop ends. The placeholder itself must not be empty.
    for (size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
    return text;
}

std::string storePage(Edition edition) {
    std::string page =
        setting(edition == Edition::Phone ? "PhoneAppPagePath" : "DesktopAppPagePath");
    std::string country = lowercasedAscii(OVStoreLinks::supportediTuneslocaleCode());
    // Host and path are joined with nothing between them, so the configured texts must supply the
    // slash. The country goes in as lower case, "GB" as "gb".
    return setting("StoreHost") + replacePlaceholder(page, "{country}", country);
}

std::string storeLink(Edition edition, const std::string& mediaType,
                      const std::string& campaignName, bool withUo) {
    std::string link = storePage(edition);
    // This opens the query, so the configured page path must not contain one already. The media
    // type is added unencoded because it comes from the constants above.
    link += "?mt=" + mediaType;
    link += "&pt=" + encoded(setting("AffiliateProviderToken"));
    link += "&at=" + encoded(setting("AffiliateToken"));
    link += "&ct=" + encoded(campaign(campaignName));
    if (withUo) {
        link += "&uo=4";
    }
    return link;
}

std::string windowsLink(const std::string& campaignName) {
    return setting("WindowsStoreLink") + "?cid=" + encoded(campaign(campaignName));
}

std::string mailBody(const std::string& link, const std::string& editionName) {
    std::string language = lowercasedAscii(OVTextServices::shared()->currentLanguageKey());
    // The whole key has to match: "zh-Hans" is found as "zh-hans", but a key with an unlisted
    // region, such as "pt-BR", falls back to the English badge. The sentence is localized
    // separately and is not affected.
    if (std::find(kBadgeLanguages.begin(), kBadgeLanguages.end(), language) ==
        kBadgeLanguages.end()) {
        language = "en";
    }
    std::string badge = setting("BadgeHost") +
                        replacePlaceholder(setting("BadgePathTemplate"), "{language}", language);
    std::string block = "<div style='text-align: center;'><a href=\"" + link + "\"><img src='" +
                        badge +
                        "' alt='Orvane for Mac' style='height: 40px;width: 135px;'/></a></div>";
    // The edition name is passed twice because the sentence may name it in two places.
    std::string sentence = OVStringFormat::stringWithFormat(
        OVTextServices::shared()->localizedStringForKey("GetOrvaneMailBody"),
        {editionName, editionName});
    return "<p>" + sentence + "</p>" + block;
}

}  // namespace

std::string OVStoreLinks::supportediTuneslocaleCode() {
    std::string country = lowercasedAscii(fnd::Locale::currentLocale().countryCode());
    // A longer code is matched by its first two characters. An empty code matches no entry and
    // ends at "US".
    if (country.size() > 2) {
        country.resize(2);
    }
    for (std::string_view entry : kStoreCountries) {
        if (!country.empty() && lowercasedAscii(entry) == country) {
            return std::string(entry);
        }
    }
    return "US";
}

std::string OVStoreLinks::getOrvaneStoreString() {
    return storeLink(Edition::Phone, kMediaTypeDesktop, "Application", false);
}

// Goes straight from the store page, without the affiliate and campaign parameters that storeLink
// would add.
std::string OVStoreLinks::getOrvaneWriteReviewString() {
    return storePage(Edition::Phone) + "?action=write-review";
}

std::string OVStoreLinks::getMacVersionAdString(bool sale) {
    return storeLink(Edition::Desktop, kMediaTypeDesktop,
                     sale ? "SaleAdvertisement" : "Advertisement", false);
}

std::string OVStoreLinks::getMacVersionStoryString() {
    return storeLink(Edition::Desktop, kMediaTypeDesktop, "MoreMenuStory", false);
}

std::string OVStoreLinks::getTellFriendsStoryString() {
    return storeLink(Edition::Phone, kMediaTypePhone, "Sharing", true);
}

std::string OVStoreLinks::windowsVersionAdLink(bool sale) {
    return windowsLink(sale ? "SaleAdvertisement" : "Advertisement");
}

std::string OVStoreLinks::windowsVersionStoryLink() {
    return windowsLink("MoreMenuStory");
}

std::string OVStoreLinks::getOrvaneBodyString(int64_t index) {
    // Configuration keys in the order of the index values. The bound of 4 below must follow the
    // length of this list; the range is checked before the cast, so a negative index also takes
    // the first entry.
    static const std::array<const char*, 4> kCampaigns = {"AboutScreen", "MoreMenu",
                                                          "Advertisement", "SaleAdvertisement"};
    const char* name = index >= 0 && index < 4 ? kCampaigns[size_t(index)] : kCampaigns[0];
    return mailBody(storeLink(Edition::Desktop, kMediaTypeDesktop, name, false), "Mac");
}

std::string OVStoreLinks::getOrvaneiOsBodyString(int64_t /*index*/) {
    return mailBody(storeLink(Edition::Phone, kMediaTypeDesktop, "AboutScreen", false), "iOS");
}

}  // namespace orv
