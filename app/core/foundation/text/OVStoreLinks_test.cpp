/*
 * Checks the store country, the finished links and the mail bodies against texts put together from
 * the same bundle configuration the code reads, so the tests hold no configured values themselves.
 * The fixture fixes the platform locale to en_GB, which gives "gb" in the expected pages, and
 * restores the shared state afterwards. Text services are registered only by the mail body test,
 * since the links do not need them.
 */
#include "app/core/foundation/text/OVStoreLinks.h"

#include <gtest/gtest.h>

#include "app/core/foundation/text/OVTextServices.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Locale.h"

namespace orv {
namespace {

// Supplies a chosen language and a sentence with two "%@" marks, so the test can see that the
// edition name fills both. Other keys come back as they are.
class LanguageServices : public OVTextServices {
public:
    explicit LanguageServices(std::string language) : language_(std::move(language)) {}
    std::string currentLanguageKey() const override { return language_; }
    std::string localizedStringForKey(const std::string& key) const override {
        return key == "GetOrvaneMailBody" ? "Get %@ for %@" : key;
    }

private:
    std::string language_;
};

// Links are read from the "OVStoreLinks" configuration of the bundle.
class OVStoreLinksTest : public ::testing::Test {
protected:
    void SetUp() override { fnd::Locale::setCurrentLocale(fnd::Locale("en_GB")); }
    // The current locale and the text services are shared by the whole process and would otherwise
    // carry over into later tests.
    void TearDown() override {
        fnd::Locale::resetCurrentLocale();
        OVTextServices::setShared(nullptr);
    }
    // The code under test turns a missing setting into an empty text. This marker differs from
    // that, so a missing key fails the comparison instead of passing with blanks on both sides.
    static std::string setting(const std::string& key) {
        return fnd::Bundle::mainBundle().objectForInfoDictionaryKey("OVStoreLinks")[key].stringOr(
            "<missing " + key + ">");
    }
    static std::string campaign(const std::string& key) {
        return fnd::Bundle::mainBundle()
            .objectForInfoDictionaryKey("OVStoreLinks")["Campaigns"][key]
            .stringOr("<missing " + key + ">");
    }
    static std::string page(const std::string& key, const std::string& country) {
        std::string path = setting(key);
        // 9 is the length of "{country}". If the path has no placeholder, find gives npos and
        // replace throws, which fails the test. Just the first occurrence is filled in here.
        path.replace(path.find("{country}"), 9, country);
        return setting("StoreHost") + path;
    }
};

TEST_F(OVStoreLinksTest, StoreCountryComesFromThePlatformLocale) {
    struct Case {
        const char* locale;
        const char* country;
    };
    // The last three cases reach "US" by the fallback; for the others the locale's own country is
    // in the table.
    for (const Case& c : std::vector<Case>{{"en_GB", "GB"},
                                           {"de_DE", "DE"},
                                           {"ja_JP", "JP"},
                                           {"sq_XK", "US"},  // not served by the store
                                           {"en", "US"},     // no country at all
                                           {"es_419", "US"}}) {
        fnd::Locale::setCurrentLocale(fnd::Locale(c.locale));
        EXPECT_EQ(OVStoreLinks::supportediTuneslocaleCode(), c.country) << c.locale;
    }
}

TEST_F(OVStoreLinksTest, LinksCarryCountryAndCampaign) {
    // The settings are joined here without percent-encoding, so the comparisons hold as long as
    // the configured values contain nothing that needs it.
    const std::string query =
        "&pt=" + setting("AffiliateProviderToken") + "&at=" + setting("AffiliateToken") + "&ct=";
    EXPECT_EQ(OVStoreLinks::getOrvaneStoreString(),
              page("PhoneAppPagePath", "gb") + "?mt=12" + query + campaign("Application"));
    EXPECT_EQ(OVStoreLinks::getMacVersionAdString(false),
              page("DesktopAppPagePath", "gb") + "?mt=12" + query + campaign("Advertisement"));
    EXPECT_EQ(OVStoreLinks::getMacVersionAdString(true),
              page("DesktopAppPagePath", "gb") + "?mt=12" + query + campaign("SaleAdvertisement"));
    EXPECT_EQ(OVStoreLinks::getMacVersionStoryString(),
              page("DesktopAppPagePath", "gb") + "?mt=12" + query + campaign("MoreMenuStory"));
    // The sharing link is the one that carries the phone media type and the closing "uo"
    // parameter.
    EXPECT_EQ(OVStoreLinks::getTellFriendsStoryString(),
              page("PhoneAppPagePath", "gb") + "?mt=8" + query + campaign("Sharing") + "&uo=4");
    EXPECT_EQ(OVStoreLinks::windowsVersionAdLink(true),
              setting("WindowsStoreLink") + "?cid=" + campaign("SaleAdvertisement"));
    EXPECT_EQ(OVStoreLinks::windowsVersionStoryLink(),
              setting("WindowsStoreLink") + "?cid=" + campaign("MoreMenuStory"));
    EXPECT_EQ(OVStoreLinks::getOrvaneStoreString().find("%@"), std::string::npos);
    EXPECT_EQ(OVStoreLinks::getOrvaneWriteReviewString(),
              page("PhoneAppPagePath", "gb") + "?action=write-review");
    // A locale without a country must still give a usable page, here the one for "us".
    fnd::Locale::setCurrentLocale(fnd::Locale("en"));
    EXPECT_EQ(OVStoreLinks::getOrvaneWriteReviewString(),
              page("PhoneAppPagePath", "us") + "?action=write-review");
}

TEST_F(OVStoreLinksTest, MailBodyWithBadgeInTheApplicationLanguage) {
    struct Case {
        const char* language;
        const char* badge;
    };
    // The cases cover a key that differs from the table in case, one with no badge of its own,
    // which takes "en", and one in capitals.
    for (const Case& c : std::vector<Case>{{"zh-Hans", "zh-hans"}, {"be", "en"}, {"DE", "de"}}) {
        OVTextServices::setShared(std::make_shared<LanguageServices>(c.language));
        // Index 2 stands for the "Advertisement" campaign, which the expected link below ends
        // with.
        std::string body = OVStoreLinks::getOrvaneBodyString(2);
        std::string badgePath = setting("BadgePathTemplate");
        badgePath.replace(badgePath.find("{language}"), 10, c.badge);
        std::string link = page("DesktopAppPagePath", "gb") +
                           "?mt=12&pt=" + setting("AffiliateProviderToken") +
                           "&at=" + setting("AffiliateToken") + "&ct=" + campaign("Advertisement");
        EXPECT_EQ(body, "<p>Get Mac for Mac</p><div style='text-align: center;'><a href=\"" + link +
                            "\"><img src='" + setting("BadgeHost") + badgePath +
                            "' alt='Orvane for Mac' style='height: 40px;width: 135px;'/></a></div>")
            << c.language;
    }
    // The argument has no effect: 7 still gives the About screen's campaign, checked below along
    // with the phone page.
    std::string ios = OVStoreLinks::getOrvaneiOsBodyString(7);
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the body.
    EXPECT_EQ(ios.rfind("<p>Get iOS for iOS</p>", 0), 0u);
    EXPECT_NE(ios.find(page("PhoneAppPagePath", "gb") + "?mt=12"), std::string::npos);
    EXPECT_NE(ios.find("ct=" + campaign("AboutScreen")), std::string::npos);
    // An index out of range counts as the About screen's.
    EXPECT_EQ(OVStoreLinks::getOrvaneBodyString(9), OVStoreLinks::getOrvaneBodyString(0));
}

}  // namespace
}  // namespace orv
