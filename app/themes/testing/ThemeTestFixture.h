#pragma once

// Test support for code that reads the theme: fixture theme packages written
// into the test's own bundle, a fixture that gives each test a fresh data
// folder, settings stores and bundle (SettingsTest), and a capture of what
// is logged (LogCapture).

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/foundation/log/testing/LogCapture.h"
#include "app/settings/testing/SettingsTestFixture.h"
#include "app/themes/ThemePackageWriter.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"

namespace orv::testing {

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

// A fresh data folder, settings stores and bundle for each test (the bundle
// is "<root>/Bundle"; theme packages written there are found), at screen
// scale 1.
class ThemeTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        cg::ImageContext::setMainScreenScale(1);
    }
    void TearDown() override {
        cg::ImageContext::setMainScreenScale(1);
        SettingsTest::TearDown();
    }

    std::filesystem::path bundleFolder() const { return root() / "Bundle"; }
    std::filesystem::path themesFolder() const { return root() / "Documents" / ".themes"; }

    // The bundle the build assembles, with the shipped theme packages.
    void useShippedBundle() {
        env().bundle = std::make_shared<fnd::Bundle>(fnd::Bundle::mainBundle().bundlePath());
        InterfaceLanguage::resetLocalizedBundles();
    }
};

}  // namespace orv::testing
