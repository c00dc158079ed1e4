#pragma once

// Test support for code that reads the theme: fixture theme packages written
// into the test's own bundle, a fixture that gives each test a fresh data
// folder, app-wide settings store and bundle (ThemeTest), a counter of
// notifications and a capture of what is logged (LogCapture).

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/files/OVApplicationBundle.h"
#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "app/kit/themes/ThemePackageWriter.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"

namespace orv::testing {

// Counts the posts of one notification name while it lives.
class NotificationCounter {
public:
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
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// What a fixture package holds: "Colors.plist" and "Settings.plist" (left
// out when null) and PNG pictures by file name ("tabBarToday_active@2x.png").
struct FixtureTheme {
    fnd::Value colors = fnd::Value(fnd::Value::Dictionary{});
    fnd::Value settings = fnd::Value(fnd::Value::Dictionary{});
    std::map<std::string, cg::ImagePtr> images;
};

// A picture of `width` × `height` pixels in one colour.
inline cg::ImagePtr solidImage(int width, int height, cg::Pixel pixel, double scale = 1) {
    return cg::Image::imageWithPixels(width, height,
                                      std::vector<cg::Pixel>(size_t(width) * height, pixel), scale);
}

// Writes "<bundle>/<identifier>.zip" as a theme package.
inline void writeThemePackage(const std::filesystem::path& bundle, const std::string& identifier,
                              const FixtureTheme& theme) {
    std::filesystem::create_directories(bundle);
    ThemePackageWriter writer(bundle / (identifier + ".zip"));
    ASSERT_TRUE(writer.addFolder(identifier));
    for (const auto& [name, value] :
         {std::pair{"Colors.plist", &theme.colors}, std::pair{"Settings.plist", &theme.settings}}) {
        if (!value->isNull()) {
            auto data = fnd::PropertyList::write(*value);
            ASSERT_TRUE(data);
            ASSERT_TRUE(writer.addFile(identifier + "/" + name, *data));
        }
    }
    ASSERT_TRUE(writer.addFolder(identifier + "/Images"));
    for (const auto& [name, image] : theme.images) {
        ASSERT_TRUE(writer.addFile(identifier + "/Images/" + name, image->pngData()));
    }
    ASSERT_TRUE(writer.close());
}

// A fresh data folder, app-wide settings store and bundle for each test (the
// bundle is "<root>/Bundle", registered as the application bundle; theme
// packages written there are found), at screen scale 1.
class ThemeTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        fnd::UserDefaults::resetStandardUserDefaults();
        OVUserDefaults::resetStandardUserDefaults();
        fnd::Locale::setCurrentLocale(fnd::Locale("en_US"));
        writeText(bundleFolder() / "Info.plist",
                  R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>com.example.theme-test</string>
<key>CFBundleDevelopmentRegion</key><string>en</string>
</dict></plist>)");
        useBundle(std::make_shared<const fnd::Bundle>(bundleFolder()));
        cg::ImageContext::setMainScreenScale(1);
    }
    void TearDown() override {
        cg::ImageContext::setMainScreenScale(1);
        fnd::testing::drainMainQueue();
        OVApplicationBundle::setSource(nullptr);
        waitForSettingsWrites();
        fnd::Locale::resetCurrentLocale();
        SandboxTest::TearDown();
    }

    std::filesystem::path bundleFolder() const { return root() / "Bundle"; }
    std::filesystem::path themesFolder() const { return root() / "Documents" / ".themes"; }

    // The bundle the build assembles, with the shipped theme packages.
    void useShippedBundle() {
        useBundle(std::make_shared<const fnd::Bundle>(fnd::Bundle::mainBundle().bundlePath()));
    }

    // Waits until the app-wide settings file has finished the writes queued so far (they run
    // on a queue of their own and leave temporary files while they do).
    static void waitForSettingsWrites() {
        if (auto file = std::dynamic_pointer_cast<OVUserDefaultsFile>(
                OVUserDefaults::standardUserDefaults().storage())) {
            file->waitForPendingWork();
        }
    }

private:
    static void useBundle(std::shared_ptr<const fnd::Bundle> bundle) {
        OVApplicationBundle::setSource([bundle] { return bundle; });
    }
};

}  // namespace orv::testing
