/*
 * Compares two screens with stored golden images, pixel content included. The fixture first pins
 * what the drawing depends on: the theme, two of its colours and the locale. Each test then fills
 * the stores and settings, shows its screen and ends in expectPicture, which lays the window out
 * before comparing it. Data must be in place before the screen is shown, since nothing is
 * refreshed afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/core/foundation/dates/LocaleManager.h"
#include "app/core/foundation/dates/testing/FixedLocaleService.h"
#include "app/features/reports/testing/CsvFilterTestFixture.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Renderer.h"

namespace orv::testing {
namespace {

// The transactions report's filter screen and the category picker on a phone in English,
// drawn with the real fonts in the light look theme.
class CsvFilterPictureTest : public CsvFilterTest {
protected:
    CsvFilterPictureTest() : CsvFilterTest(Measurer::Drawing) {
        theme().setTheme("theme_0", lookTheme(LookTheme::Light));
        // The first theme's colours of the value texts and of the selected segment's title.
        auto& colors = theme().current().colors;
        // Colours are set on the current theme, so this has to follow setTheme. The channels are
        // fractions of one: 102 of 255 becomes 0.4.
        colors["budgetLightTextColor"] = cg::Color(102 / 255.0, 108 / 255.0, 121 / 255.0);
        colors["dateRangeFocusedTextColor"] = cg::Color(1, 1, 1);
        LocaleManager::shared().setLocaleService(
            std::make_shared<FixedLocaleService>(fnd::Locale("en_US")));
    }
    // The locale manager is shared by the whole process, so the fixed service is taken out again
    // and does not reach tests that run later.
    ~CsvFilterPictureTest() override { LocaleManager::shared().setLocaleService(nullptr); }

    // Layout comes first, then the clock moves on, and the comparison is last, so the image is of
    // the laid out window.
    void expectPicture(const std::string& name) {
        window->setBackgroundColor(cg::Color(0.97, 0.976, 0.984));
        window->layoutIfNeeded();
        ui::testing::advance(2);
        expectWindowMatchesGolden(name);
    }
};

TEST_F(CsvFilterPictureTest, TransactionsFilterScreen) {
    auto ann = addPayee("Ann");
    addPayee("Bob");
    // One of two payees is chosen, which makes this a partial selection in the picture.
    settings->setReportsPayee({ann});
    settings->setReportsCashFlow({cardA, cardB});
    settings->setReportsClearedType(1);
    settings->setExportType(0);
    showFilterScreen(ReportType::Transactions);
    expectPicture("CsvReportFilterPhone.png");
}

TEST_F(CsvFilterPictureTest, CategoryPicker) {
    auto home = Categories::create();
    home->setName("Home");
    home->setFlowType(Categories::kExpense);
    home->setImageName("107");
    ASSERT_TRUE(categoryLogic()->addObject(home).ok());
    auto power = Categories::create();
    power->setName("Power");
    power->setFlowType(Categories::kExpense);
    power->setImageName("107");
    power->setParentCategory(home);
    ASSERT_TRUE(categoryLogic()->addObject(power).ok());
    // Both categories are stored by now; clearing the provider here, ahead of making the picker,
    // keeps objects held from earlier out of the list.
    provider->clearAllObjects();
    settings->setReportsCategory({food, power});
    auto picker = CsvFilterCategoryViewController::instantiate();
    picker->setTitle("Categories");
    picker->setShowSelectAllCell(true);
    showInWindow(picker);
    ui::testing::runUntilIdle();
    expectPicture("CsvCategoryPickerPhone.png");
}

}  // namespace
}  // namespace orv::testing
