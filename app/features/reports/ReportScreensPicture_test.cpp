#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/core/foundation/dates/LocaleManager.h"
#include "app/core/foundation/dates/testing/FixedLocaleService.h"
#include "app/features/reports/ReportHelpViewController.h"
#include "app/features/reports/testing/ReportsScreenTestFixture.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Renderer.h"

namespace orv::testing {
namespace {

// The report list and the help page on a phone in English, drawn with the real fonts in the
// light look theme, without AR.
class ReportScreensPictureTest : public ReportsScreenTest {
protected:
    ReportScreensPictureTest() : ReportsScreenTest(Measurer::Drawing) {
        theme().setTheme("theme_0", lookTheme(LookTheme::Light));
        // The rows' disclosure arrows in the look's secondary grey.
        theme().current().colors["tableViewCellDisclosureIndicatorColor"] =
            cg::Color(0.6, 0.62, 0.66, 1);
        LocaleManager::shared().setLocaleService(
            std::make_shared<FixedLocaleService>(fnd::Locale("en_US")));
    }
    ~ReportScreensPictureTest() override { LocaleManager::shared().setLocaleService(nullptr); }

    void expectPicture(const std::string& name) {
        // The light look's screen background, which the tab interface draws behind the screens.
        window->setBackgroundColor(cg::Color(0.97, 0.976, 0.984));
        window->layoutIfNeeded();
        expectWindowMatchesGolden(name);
    }
};

TEST_F(ReportScreensPictureTest, ReportList) {
    showList();
    expectPicture("ReportListPhone.png");
}

TEST_F(ReportScreensPictureTest, HelpPage) {
    showList();
    tapAndSettle("reports.help");
    ASSERT_TRUE(std::dynamic_pointer_cast<ReportHelpViewController>(navigation->topViewController()));
    expectPicture("ReportHelpPhone.png");
}

}  // namespace
}  // namespace orv::testing
