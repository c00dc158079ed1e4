/*
 * Gives a settings test its own data folder, stores, bundle and environment, so that nothing on
 * the machine decides a result. SetUp() writes the bundle's files, hands the bundle to the fake
 * environment and registers that environment as the shared one; from then on the settings code
 * asks the fake, and the test steers the answers through the fields behind env(). TearDown()
 * undoes this in an order that lets queued work finish before the folder goes. The helpers count
 * notifications, write files and imitate an edit from outside.
 */
#pragma once

// A test fixture for the settings: a fresh data folder with fresh stores, an
// application bundle of its own (English, German and Traditional Chinese
// tables and a "languages" list), and a fake environment whose profile,
// system record and platform answers the test sets.

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "app/core/settings/BaseSettingsHandler.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/settings/SettingsEnvironment.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UbiquitousKeyValueStore.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv::testing {

// Answers come from public fields which a test may change at any time; setters write to the same
// fields, so a test can also read back what the code stored. Requests without an answer only raise
// a counter.
class FakeSettingsEnvironment : public SettingsEnvironment {
public:
    std::shared_ptr<BaseSettingsHandler> openProfileSettingsHandler() override { return settings; }
    std::optional<std::string> openProfilePrimaryKey() override { return profileKey; }
    int64_t openProfileTransactionsCount() override { return transactionsCount; }
    std::string lastOpenedProfileKey() override { return lastProfileKey; }
    bool isCurrentProfileShared() override { return profileShared; }
    std::optional<int64_t> openProfileRepeatTransactionsCount() override {
        return providerRepeatCount;
    }
    void setOpenProfileRepeatTransactionsCount(int64_t count) override {
        providerRepeatCount = count;
    }
    std::optional<fnd::Locale> testModeLocale() override { return testLocale; }
    bool systemAutoUpdateCurrency() override { return systemRateUpdate; }
    void setSystemAutoUpdateCurrency(bool value) override { systemRateUpdate = value; }
    bool systemUseiCloud() override { return systemiCloud; }
    void setSystemUseiCloud(bool value) override { systemiCloud = value; }
    void updateSystemInfo() override { ++systemInfoWrites; }
    void showNetworkActivityIndicator() override { ++activityIndicatorShows; }
    void registerForRemoteNotifications() override { ++remoteRegistrations; }
    void unregisterForRemoteNotifications() override { ++remoteUnregistrations; }
    bool canOpenURL(const std::string& url) override {
        // Only an exact match counts: no scheme or prefix comparison, and with the list empty no
        // URL can be opened.
        for (const auto& openable : openableURLs) {
            if (openable == url) {
                return true;
            }
        }
        return false;
    }
    void updateApplicationContextIfNeeded() override { ++watchUpdates; }
    std::shared_ptr<const fnd::Bundle> applicationBundle() override { return bundle; }
    std::vector<std::string> preferredLanguages() override { return preferred; }

    std::shared_ptr<BaseSettingsHandler> settings;
    std::optional<std::string> profileKey;
    int64_t transactionsCount = 0;
    std::string lastProfileKey;
    bool profileShared = false;
    // Empty stands for a provider that has no count, which differs from a count of 0.
    std::optional<int64_t> providerRepeatCount;
    std::optional<fnd::Locale> testLocale;
    bool systemRateUpdate = true;
    bool systemiCloud = false;
    int systemInfoWrites = 0;
    int activityIndicatorShows = 0;
    int remoteRegistrations = 0;
    int remoteUnregistrations = 0;
    int watchUpdates = 0;
    std::vector<std::string> openableURLs;
    std::shared_ptr<const fnd::Bundle> bundle;
    std::vector<std::string> preferred{"en-US"};
};

// Counts the posts of one notification name while it lives.
class NotificationCounter {
public:
    // The observer captures `this`, so a counter must stay where it was built; a copy would also
    // remove the same token a second time. Posts made before construction are not counted.
    explicit NotificationCounter(const std::string& name) {
        token_ = fnd::NotificationCenter::defaultCenter().addObserver(
            name, [this](const fnd::Notification& notification) {
                ++count;
                last = notification;
            });
    }
    ~NotificationCounter() { fnd::NotificationCenter::defaultCenter().removeObserver(token_); }
    int count = 0;
    fnd::Notification last;

private:
    fnd::NotificationObserverToken token_;
};

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    // The parent folders are made first because an ofstream does not create them. The temporary
    // stream closes at the end of its statement, so the text is written out before the function
    // returns; an existing file is replaced.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

class SettingsTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // The stores are reset once the sandbox is up, so that they are built anew for this test's
        // folder and hold nothing from the test before.
        fnd::UserDefaults::resetStandardUserDefaults();
        OVUserDefaults::resetStandardUserDefaults();
        fnd::UbiquitousKeyValueStore::resetDefaultStore();
        // A fixed locale keeps formatted amounts and dates the same on every machine.
        fnd::Locale::setCurrentLocale(fnd::Locale("en_US"));

        const std::filesystem::path bundleRoot = root() / "Bundle";
        // bundleVersion() is virtual and asked here, so a derived fixture changes the version by
        // overriding it; setting it in the test body would come too late.
        writeText(bundleRoot / "Info.plist",
                  R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>com.example.settings-test</string>
<key>CFBundleShortVersionString</key><string>)" +
                      bundleVersion() + R"(</string>
<key>CFBundleVersion</key><string>417</string>
<key>CFBundleDevelopmentRegion</key><string>en</string>
</dict></plist>)");
        // Only "Hello" stands in all three tables. The other keys are English alone, which lets a
        // test see what a lookup answers when the chosen language lacks a text.
        writeText(bundleRoot / "en.lproj" / "Localizable.strings",
                  "\"Hello\" = \"Hello\";\n\"NotifiedSettingsNever\" = \"Never\";\n"
                  "\"NotifiedSettings1Day\" = \"1 day before\";\n"
                  "\"RepeatSettings0\" = \"None\";\n");
        writeText(bundleRoot / "de.lproj" / "Localizable.strings", "\"Hello\" = \"Hallo\";\n");
        writeText(bundleRoot / "zh-Hant.lproj" / "Localizable.strings", "\"Hello\" = \"你好\";\n");
        // A localization directory without the table does not count.
        std::filesystem::create_directories(bundleRoot / "fr.lproj");
        // Each entry holds the English name, the language's own name and a locale. The en_GB given
        // for "en" differs from the current locale en_US set above, so a test can tell which of
        // the two was used.
        writeText(bundleRoot / "languages.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>en</key><array><string>English</string><string>English</string><string>en_GB</string></array>
<key>de</key><array><string>German</string><string>Deutsch</string><string>de_AT</string></array>
<key>zh-Hant</key><array><string>Chinese</string><string>中文</string><string>zh_Hant</string></array>
</dict></plist>)");
        environment_ = std::make_shared<FakeSettingsEnvironment>();
        // The bundle is in place before the environment is shared, and the language bundles are
        // reset last, so the next lookup starts from this test's bundle.
        environment_->bundle = std::make_shared<fnd::Bundle>(bundleRoot);
        SettingsEnvironment::setShared(environment_);
        InterfaceLanguage::resetLocalizedBundles();
    }

    void TearDown() override {
        // Work still queued on the main thread may ask the shared environment, so it runs before
        // the environment is taken away.
        fnd::testing::drainMainQueue();
        SettingsEnvironment::setShared(nullptr);
        InterfaceLanguage::resetLocalizedBundles();
        fnd::UbiquitousKeyValueStore::resetDefaultStore();
        // Has to come before the base TearDown(): a write still running would put files into the
        // sandbox folder while it is being cleared.
        waitForSettingsWrites();
        fnd::Locale::resetCurrentLocale();
        SandboxTest::TearDown();
    }

    virtual std::string bundleVersion() const { return "3.1"; }

    // Valid only after SetUp(), which creates the object; before that the pointer is null.
    FakeSettingsEnvironment& env() { return *environment_; }

    // Waits until the app-wide settings file has finished the writes queued so far (they run
    // on a queue of their own and leave temporary files while they do).
    static void waitForSettingsWrites() {
        // A storage of another type has no such queue, and the wait is then skipped.
        if (auto file = std::dynamic_pointer_cast<OVUserDefaultsFile>(
                OVUserDefaults::standardUserDefaults().storage())) {
            file->waitForPendingWork();
        }
    }

    // Stands for the user editing the outer store in the Settings
    // application: the file changes outside the running store.
    void editOuterFile(const fnd::Value::Dictionary& values) {
        // A second store object on the same path makes the change, so the running one keeps its
        // old values until it reads the file again.
        fnd::UserDefaults other(fnd::UserDefaults::standardUserDefaults().path());
        for (const auto& [key, value] : values) {
            other.setObject(value, key);
        }
        // ASSERT_TRUE leaves only this helper; the test that called it goes on, with the failure
        // recorded.
        ASSERT_TRUE(other.synchronize());
    }

private:
    std::shared_ptr<FakeSettingsEnvironment> environment_;
};

}  // namespace orv::testing
