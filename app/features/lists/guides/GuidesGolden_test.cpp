/*
 * Renders the payee list in the middle of a search and hands the picture to the fixture under a
 * fixed name. Fonts, colours and locale are set up before the list opens, so they apply to
 * everything it draws.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/core/foundation/dates/LocaleManager.h"
#include "app/core/foundation/dates/testing/FixedLocaleService.h"
#include "app/features/lists/guides/GuideListViewController.h"
#include "app/features/lists/guides/SearchBar.h"
#include "app/features/lists/guides/testing/GuidesTestFixture.h"
#include "platform/ui/Button.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

// The reference lists drawn with the real fonts on a phone in en_US.
class GuidesGoldenTest : public testing::GuidesTest {
protected:
    GuidesGoldenTest() : GuidesTest(Measurer::Drawing) {
        useDrawingColors();
        LocaleManager::shared().setLocaleService(
            std::make_shared<testing::FixedLocaleService>(fnd::Locale("en_US")));
    }
    // The locale manager is shared by the whole process, so the fixed service is removed before
    // other tests run.
    ~GuidesGoldenTest() override { LocaleManager::shared().setLocaleService(nullptr); }
};

TEST_F(GuidesGoldenTest, PayeeListSearchingWithQuickAdd) {
    for (const char* name : {"Bakery Nord", "Café Central", "Corner Shop", "Central Station"}) {
        addPayee(name);
    }
    auto central = payees->getObjectByName("Café Central");
    auto list =
        openList(GuideListViewController::kPayeeSegue,
                 [&](GuideListViewController& opened) { opened.setSelectedObject(central); });
    ASSERT_TRUE(list->searchBar()->becomeFirstResponder());
    // "centr" is contained in "Café Central" and "Central Station" but equals neither, so two rows
    // and the quick add button show.
    ASSERT_TRUE(ui::testing::type("centr"));
    ui::testing::advance(GuideListViewController::kSearchDelay);
    ui::testing::runUntilIdle();
    ASSERT_FALSE(list->fastButton()->isHidden());
    // Focus is dropped so that the picture shows the search bar without it.
    list->searchBar()->resignFirstResponder();
    ui::testing::runUntilIdle();
    render("payee_list_search_quick_add");
}

}  // namespace
}  // namespace orv
