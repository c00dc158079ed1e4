/*
 * Checks that texts asked for through the foundation follow the interface language, first with a
 * language chosen and then with the preferred languages deciding. The fixture registers the
 * services over the small test bundle.
 */
#include "app/core/settings/SettingsTextServices.h"

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/settings/testing/SettingsTestFixture.h"

namespace orv {
namespace {

class SettingsTextServicesTest : public testing::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        SettingsTextServices::registerShared();
    }
    void TearDown() override {
        // Both registrations are process-wide and would outlast the test, so they are cleared
        // while the base fixture's environment still stands.
        OVTextServices::setShared(nullptr);
        setLocalizedTextProvider(nullptr);
        SettingsTest::TearDown();
    }
};

TEST_F(SettingsTextServicesTest, FoundationTextsFollowTheInterfaceLanguage) {
    EXPECT_EQ(localizedText("Hello"), "Hello");
    EXPECT_EQ(localizedText("NoSuchKey"), "");
    EXPECT_EQ(OVTextServices::shared()->localizedStringForKey("NoSuchKey"), "NoSuchKey");

    InterfaceLanguage::setLanguage("de");
    EXPECT_EQ(localizedText("Hello"), "Hallo");
    EXPECT_EQ(OVTextServices::shared()->localizedStringForKey("Hello"), "Hallo");
    EXPECT_EQ(OVTextServices::shared()->currentLanguage(), "de");
    EXPECT_EQ(OVTextServices::shared()->currentLanguageKey(), "de");

    env().preferred = {"zh-TW"};
    // The choice of "de" has to go before the preferred list counts; zh-TW then finds the zh-Hant
    // table.
    OVUserDefaults::standardUserDefaults().removeObjectForKey(
        InterfaceLanguage::kLocalizedBundleKey);
    InterfaceLanguage::resetLocalizedBundles();
    EXPECT_EQ(localizedText("Hello"), "你好");
}

}  // namespace
}  // namespace orv
