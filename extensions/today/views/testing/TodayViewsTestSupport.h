#pragma once

// A data folder of its own for each test of the extension's views, with the app group's suite
// the views read their theme from, and the platform's environment in a scope.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "app/shared/today/TodayContract.h"
#include "extensions/today/logic/TodayWidgetAddLogic.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv::today::testing {

class TodayViewsTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        environment = std::make_unique<ui::testing::EnvironmentScope>();
        TodayWidgetAddLogic::resetCachedValues();
        suite = TodayWidgetAddLogic::suite();
        ASSERT_TRUE(suite);
    }
    void TearDown() override {
        TodayWidgetAddLogic::resetCachedValues();
        environment.reset();
        SandboxTest::TearDown();
    }
    void setSuiteTheme(int64_t theme) { suite->setInteger(theme, TodayContract::kThemeIndexKey); }

    std::unique_ptr<ui::testing::EnvironmentScope> environment;
    std::shared_ptr<fnd::UserDefaults> suite;
};

// The named pictures come from `folders` for the scope's life.
class NamedPictures {
public:
    explicit NamedPictures(std::vector<std::filesystem::path> folders)
        : previous_(cg::Image::namedImageFolders()) {
        cg::Image::setNamedImageFolders(std::move(folders));
    }
    ~NamedPictures() { cg::Image::setNamedImageFolders(previous_); }
    NamedPictures(const NamedPictures&) = delete;
    NamedPictures& operator=(const NamedPictures&) = delete;

private:
    std::vector<std::filesystem::path> previous_;
};

// A colour given as 8-bit channels and an alpha, as the palettes are written down.
inline cg::Color rgb255(double red, double green, double blue, double alpha = 1) {
    return cg::Color(red / 255, green / 255, blue / 255, alpha);
}

}  // namespace orv::today::testing
