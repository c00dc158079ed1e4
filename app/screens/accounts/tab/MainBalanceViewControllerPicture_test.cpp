/*
 * Draws the accounts tab into a bitmap and compares it with a stored golden image. The fixture
 * supplies the window, the accounts and the screen. Colours and locale are fixed in the
 * constructor, before the test adds accounts or builds the screen, and the destructor takes the
 * locale service away again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/screens/accounts/tab/testing/AccountsScreenTestFixture.h"
#include "app/foundation/dates/LocaleManager.h"
#include "app/foundation/dates/testing/FixedLocaleService.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Renderer.h"

namespace orv {
namespace {

// The phone's accounts tab with all four sections and the header, drawn with the real fonts.
class AccountsScreenPictureTest : public testing::AccountsScreenTest {
protected:
    AccountsScreenPictureTest() : AccountsScreenTest(Measurer::Drawing) {
        useAccountsDrawingColors();
        // LocaleManager is shared by the whole process, so a fixed locale keeps the picture from
        // depending on the machine's settings.
        LocaleManager::shared().setLocaleService(
            std::make_shared<testing::FixedLocaleService>(fnd::Locale("en_US")));
    }
    ~AccountsScreenPictureTest() override { LocaleManager::shared().setLocaleService(nullptr); }
};

TEST_F(AccountsScreenPictureTest, TabWithFourSectionsAndTheHeader) {
    addAccount("Visa", Balance::kCreditCard, -320.5);
    addAccount("House", Balance::kOtherAsset, 1500);
    addAccount("Car loan", Balance::kOtherLiability, 820);
    makeScreen();
    // These fatal checks stop the test before it draws a screen that is in the wrong state.
    ASSERT_EQ(accounts->tableView()->numberOfSections(), 4);
    ASSERT_FALSE(accounts->viewLogic()->horizontalWidget()->isHidden());
    window->layoutIfNeeded();
    auto image = ui::Renderer::imageOfView(*window, 1, true);
    ASSERT_TRUE(image);
    const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / "AccountsScreenPhone.png";
    // The PNG is written before the comparison, so a mismatch leaves the actual picture on disk to
    // look at.
    std::filesystem::create_directories(out.parent_path());
    (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, std::filesystem::path(ORVANE_GOLDEN_DIR) / "AccountsScreenPhone.png"));
}

}  // namespace
}  // namespace orv
