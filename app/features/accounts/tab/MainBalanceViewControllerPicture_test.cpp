#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Transaction.h"
#include "app/features/accounts/tab/testing/AccountsScreenTestFixture.h"
#include "app/features/accounts/tab/testing/PadAccountsScreenTestFixture.h"
#include "app/core/foundation/dates/LocaleManager.h"
#include "app/core/foundation/dates/testing/FixedLocaleService.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Application.h"
#include "platform/ui/Renderer.h"

namespace orv {
namespace {

// The window drawn with the real fonts matches the golden picture `name`; the drawing is also
// written to the test output folder to be looked at.
void expectPicture(ui::Window& window, const std::string& name) {
    auto image = ui::Renderer::imageOfView(window, 1, true);
    ASSERT_TRUE(image);
    const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / (name + ".png");
    std::filesystem::create_directories(out.parent_path());
    (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, std::filesystem::path(ORVANE_GOLDEN_DIR) / (name + ".png")));
}

// The phone's accounts tab with all four sections and the header, drawn with the real fonts.
class AccountsScreenPictureTest : public testing::AccountsScreenTest {
protected:
    AccountsScreenPictureTest() : AccountsScreenTest(Measurer::Drawing) {
        useAccountsDrawingColors();
        // The header has a report to open, as the program's has: its bars show their arrows.
        tabHooks->report = ui::create<ui::ViewController>();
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
    ASSERT_EQ(accounts->tableView()->numberOfSections(), 4);
    ASSERT_FALSE(accounts->viewLogic()->horizontalWidget()->isHidden());
    window->layoutIfNeeded();
    expectPicture(*window, "AccountsScreenPhone");
}

// The same tab in a dark theme: the accounts' icons are the application's own and take the
// theme's tint, as the titles do, instead of staying black on the dark rows.
TEST_F(AccountsScreenPictureTest, TabInADarkTheme) {
    auto dark = testing::lookTheme(testing::LookTheme::Dark);
    dark.colors["positiveValueColor"] = cg::Color(0.4, 0.85, 0.55, 1);
    dark.colors["negativeValueColor"] = cg::Color(0.95, 0.45, 0.4, 1);
    dark.colors["budgetLightTextColor"] = cg::Color(0.62, 0.66, 0.72, 1);
    theme().setTheme("dark", dark);
    theme().switchToTheme("dark");
    shellLook = true;
    addAccount("Visa", Balance::kCreditCard, -320.5);
    addAccount("House", Balance::kOtherAsset, 1500);
    addAccount("Car loan", Balance::kOtherLiability, 820);
    makeScreen();
    ASSERT_EQ(accounts->tableView()->numberOfSections(), 4);
    window->layoutIfNeeded();
    expectPicture(*window, "AccountsScreenPhoneDark");
}

// The tablet's tab in landscape: the list and, right of the line, Wallet's register with two
// expenses, drawn with the real fonts.
class PadAccountsScreenPictureTest : public testing::PadAccountsScreenTest {
protected:
    static ui::Environment landscapePad() {
        ui::Environment environment = ui::Environment::pad();
        environment.screenSize = {1024, 768};
        return environment;
    }
    PadAccountsScreenPictureTest() : PadAccountsScreenTest(Measurer::Drawing, landscapePad()) {
        useAccountsDrawingColors();
        // The register rows' amount colours.
        auto& colors = theme().current().colors;
        colors["negativeSumTextColor"] = cg::Color(0.7, 0.15, 0.1, 1);
        colors["negativeValueColor"] = cg::Color(0.98, 0.88, 0.86, 1);
        colors["neutralSumTextColor"] = cg::Color(0.3, 0.3, 0.35, 1);
        colors["neutralValueColor"] = cg::Color(0.9, 0.9, 0.92, 1);
        colors["transactionStateRegisteredColor"] = cg::Color(0.4, 0.4, 0.45, 1);
        colors["viewControllerBackgroundColor"] = cg::Color::white();
        colors["dateRangeFocusedTextColor"] = cg::Color(1, 1, 1, 1);
        LocaleManager::shared().setLocaleService(
            std::make_shared<testing::FixedLocaleService>(fnd::Locale("en_US")));
    }
    ~PadAccountsScreenPictureTest() override {
        LocaleManager::shared().setLocaleService(nullptr);
    }

    // Two accounts besides Wallet, Wallet's register with two expenses in the pane, in landscape.
    void showTabWithARegister(const std::string& picture) {
        ui::Application::sharedApplication()->setStatusBarOrientation(
            cg::InterfaceOrientation::LandscapeLeft);
        addAccount("Visa", Balance::kCreditCard, -320.5);
        addAccount("House", Balance::kOtherAsset, 1500);
        makePadScreen();
        ASSERT_FALSE(HasFatalFailure());
        auto logic = provider->getLogic<TransactionLogic>();
        ASSERT_TRUE(logic);
        auto wallet = pad->viewLogic()->objectForIndexPath(ui::IndexPath::forRow(0, 0));
        ASSERT_TRUE(wallet);
        const double now = fnd::Date::now().timeIntervalSince1970();
        for (double sum : {12.5, 40.0}) {
            auto made = Transaction::create();
            made->setTransactionClassType(Transaction::kClassRegistered);
            made->setTransactionTypeIdentifier(Transaction::kExpense);
            made->setSum(sum);
            made->setCashFlow(wallet);
            made->setSplitArray({});
            made->addCategories(nullptr)->setSum(sum);
            made->setDate(fnd::Date(now - sum));
            ASSERT_TRUE(logic->saveTransaction(made, nullptr));
        }
        selectPadRow(0, 0);
        ASSERT_TRUE(pad->detailViewLogic()->balance());
        EXPECT_DOUBLE_EQ(pad->centerLineContraint()->constant(), -130);
        window->layoutIfNeeded();
        expectPicture(*window, picture);
    }
};

TEST_F(PadAccountsScreenPictureTest, TabInLandscapeWithARegisterInThePane) {
    showTabWithARegister("AccountsScreenPad");
}

// The same in the dark look with a shipped dark theme's amount and register colours.
TEST_F(PadAccountsScreenPictureTest, TabInLandscapeInADarkTheme) {
    auto dark = testing::lookTheme(testing::LookTheme::Dark);
    auto rgb = [](int r, int g, int b) { return cg::Color(r / 255.0, g / 255.0, b / 255.0); };
    dark.colors["positiveValueColor"] = rgb(104, 214, 140);
    dark.colors["negativeValueColor"] = rgb(255, 140, 130);
    dark.colors["budgetLightTextColor"] = rgb(150, 158, 172);
    dark.colors["negativeSumTextColor"] = rgb(20, 24, 30);
    dark.colors["neutralSumTextColor"] = rgb(20, 24, 30);
    dark.colors["neutralValueColor"] = rgb(150, 158, 172);
    dark.colors["transactionStateRegisteredColor"] = rgb(96, 204, 128);
    dark.colors["dateRangeFocusedTextColor"] = rgb(20, 24, 30);
    dark.colors["popoverColor"] = rgb(42, 49, 66);
    theme().setTheme("dark", dark);
    theme().switchToTheme("dark");
    shellLook = true;
    showTabWithARegister("AccountsScreenPadDark");
}

// The chosen account's check mark takes the theme's tint, as the row's name and icon do; it was
// the picture's own fixed blue on the dark rows.
TEST_F(PadAccountsScreenPictureTest, TheChosenRowsCheckMarkTakesTheTint) {
    auto dark = testing::lookTheme(testing::LookTheme::Dark);
    theme().setTheme("dark", dark);
    theme().switchToTheme("dark");
    shellLook = true;
    addAccount("Visa", Balance::kCreditCard, -320.5);
    makePadScreen();
    ASSERT_FALSE(HasFatalFailure());
    selectPadRow(0, 0);
    auto cell = pad->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0));
    ASSERT_TRUE(cell);
    auto mark = cell->accessoryView();
    ASSERT_TRUE(mark) << "the chosen row shows its check mark";
    orv::testing::expectDrawnInColour(*mark, dark.namedColors.at("tintColor"), 21);
}

}  // namespace
}  // namespace orv
