// The matching screen over the real matching provider: the rows and headers it shows from its
// model, its bar items when presented alone and when pushed, typing into its search bar, and
// the list drawn with both sections, while searching and with no data, at phone 3x and pad 2x,
// light and dark.

#include "app/features/banking/matching/OBPlannedTransactionMatchingViewController.h"

#include <gtest/gtest.h>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/services/LocalizationServiceFacade.h"
#include "app/features/banking/matching/testing/MatchingTestSupport.h"
#include "app/kit/ledger/rows/PlannerRowLayouts.h"
#include "app/kit/uikit/cells/CellLayouts.h"
#include "app/kit/uikit/tablekit/OVBarTitleView.h"
#include "app/kit/uikit/tablekit/OVNoDataView.h"
#include "app/kit/uikit/tablekit/OVProgressView.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

using Screen = OBPlannedTransactionMatchingViewController;

// Fixture for the tests below: show() builds a fresh window, model and screen, and render() calls
// a show step once for each device and look. Both keep the newest window in window_, which must be
// dropped before the next one is made.
class MatchingScreenTest : public testing::MatchingProfileTest {
protected:
    void SetUp() override {
        // The kit environment is made before the base class sets up the profile and dropped after
        // the base has torn it down, so the profile lives wholly inside it.
        kit_ = std::make_unique<testing::KitEnvironment>();
        MatchingProfileTest::SetUp();
        // The layouts must be registered before show() asks for the screen, which is made from its
        // layout by name.
        CellLayouts::registerLayouts();
        PlannerRowLayouts::registerLayouts();
        Screen::registerLayout();
    }
    void TearDown() override {
        // Null when the test has already dropped its window, as render() and the bar item test do
        // at the end of each round.
        if (window_) {
            window_->setRootViewController(nullptr);
        }
        window_.reset();
        // Work queued by the closing window runs here, while the profile and the kit still exist.
        ui::testing::runUntilIdle();
        MatchingProfileTest::TearDown();
        kit_.reset();
    }

    // The screen as the flow presents it: alone in a navigation controller over the window's
    // root; with `pushed`, second on the stack.
    std::shared_ptr<Screen> show(bool pushed = false) {
        // The window takes its size from the current environment, so a test that wants another
        // device has to set the environment before it calls show().
        const ui::Environment environment = ui::Environment::current();
        window_ = ui::create<ui::Window>(
            fnd::Rect(0, 0, environment.screenSize.width, environment.screenSize.height));
        window_->setRootViewController(ui::create<ui::ViewController>());
        window_->makeKeyAndVisible();
        auto provider =
            OBPlannedTransactionMatchingProvider::initWithPlannedTransaction(planned, transactions);
        model_ = OBPlannedTransactionMatchingViewModel::initWithProvider(provider);
        // The recorder takes the coordinator's place: selections, skip and cancel end up as
        // strings in its events, in the order they happened.
        model_->setCoordinatorDelegate(recorder);
        // Giving the model to the screen already starts the load, before the window shows
        // anything.
        auto screen = Screen::instantiateWithViewModel(model_);
        std::shared_ptr<ui::NavigationController> navigation;
        if (pushed) {
            // An empty controller lies underneath, so the screen is second on the stack and gets a
            // back item instead of Cancel.
            navigation = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
            navigation->pushViewController(screen, false);
        } else {
            navigation = ui::create<ui::NavigationController>(screen);
        }
        testing::setShellRoot(*window_, navigation);
        // The first run settles the presentation, waitLoaded then waits for the background load,
        // and the second run lets the update reach the table. Only after that does the layout give
        // final frames.
        ui::testing::runUntilIdle();
        EXPECT_TRUE(waitLoaded(model_));
        ui::testing::runUntilIdle();
        window_->layoutIfNeeded();
        return screen;
    }
    // Three deliveries give five rows in the table test, two in the first section and three in the
    // second, so a suggested transaction is listed among the others too.
    void someTransactions() {
        delivered("power", 50, 1, "Electricity bill");
        delivered("higher", 54, 3, "Electricity co");
        delivered("water", 42.5, 11, "Water works");
    }

    // Compares four pictures for one golden name, phone and pad in light and dark; "NoData" on the
    // phone in dark is compared with NoData-phone-dark.png. showScreen runs anew for each picture
    // and must leave its window in window_.
    void render(const std::string& golden, const std::function<void()>& showScreen) {
        for (const auto& [environment, scale, device] :
             {std::tuple{ui::Environment::phone(), 3.0, "phone"},
              std::tuple{ui::Environment::pad(), 2.0, "pad"}}) {
            for (const auto look : {testing::LookTheme::Light, testing::LookTheme::Dark}) {
                const std::string dark = look == testing::LookTheme::Dark ? "dark" : "light";
                SCOPED_TRACE(std::string(device) + " " + dark);
                auto themed = testing::lookTheme(look);
                const bool isDark = look == testing::LookTheme::Dark;
                // The wait view's and the amounts' colours, which the test look leaves out.
                themed.colors["waitViewColor"] =
                    isDark ? cg::Color(0.16, 0.26, 0.22, 0.95) : cg::Color(0.2, 0.22, 0.26, 0.85);
                themed.colors["waitViewTextColor"] = cg::Color::white();
                themed.colors["negativeSumTextColor"] =
                    isDark ? cg::Color(1, 0.55, 0.5, 1) : cg::Color(0.7, 0.1, 0.1, 1);
                themed.colors["negativeValueColor"] =
                    isDark ? cg::Color(0.35, 0.16, 0.16, 1) : cg::Color(0.99, 0.88, 0.87, 1);
                themed.colors["budgetLightTextColor"] = cg::Color(0.5, 0.54, 0.6, 1);
                themed.colors["transactionStateRegisteredColor"] = cg::Color(0.5, 0.54, 0.6, 1);
                // Theme and environment are in place before showScreen runs, so the screen is
                // built with them rather than changed afterwards.
                kit_->theme().setTheme("look", themed);
                kit_->theme().switchToTheme("look");
                kit_->setEnvironment(environment);
                showScreen();
                // A failed ASSERT inside showScreen leaves only that lambda, so the window is
                // checked again here before it is used.
                ASSERT_TRUE(window_);
                window_->layoutIfNeeded();
                ui::testing::runUntilIdle();
                auto image = ui::Renderer::imageOfView(*window_, scale);
                ASSERT_NE(image, nullptr);
                EXPECT_TRUE(cg::testing::matchesGolden(
                    *image,
                    cg::testing::sourcePath("app/features/banking/matching/testing/goldens/" +
                                            golden + "-" + device + "-" + dark + ".png")));
                // The window goes before the next round switches theme and environment, so no old
                // screen is up to react to the switch.
                window_->setRootViewController(nullptr);
                window_.reset();
                ui::testing::runUntilIdle();
            }
        }
    }

    std::unique_ptr<testing::KitEnvironment> kit_;
    std::shared_ptr<ui::Window> window_;
    // The model of the latest show(); the tests use it to start a search and to wait for its
    // result.
    std::shared_ptr<OBPlannedTransactionMatchingViewModel> model_;
};

// The table follows the model: two sections with 28-point headers, rows named by section and
// row, a row's tap reaching the flow with its transaction; the refresh button in the title.
TEST_F(MatchingScreenTest, TheTableShowsTheModelsSectionsAndPassesATap) {
    someTransactions();
    auto screen = show();
    auto table = screen->tableView.lock();
    ASSERT_TRUE(table);
    ASSERT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_EQ(table->numberOfRowsInSection(1), 3);
    EXPECT_EQ(screen->tableViewHeightForHeaderInSection(*table, 0), Screen::kHeaderHeight);
    EXPECT_TRUE(ui::input::findView("matching.row.0.0"));
    EXPECT_TRUE(ui::input::findView("matching.row.1.2"));
    // The index path takes the row first, then the section: this is the second row of the first
    // section, the transaction delivered as "higher".
    ASSERT_TRUE(ui::input::tapRow(table, ui::IndexPath::forRow(1, 0)));
    ui::testing::runUntilIdle();
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"select higher"}));
    EXPECT_TRUE(ui::input::findView(Screen::kRefreshIdentifier));
    EXPECT_EQ(screen->navigationItem()->titleView(), screen->titleView());
    EXPECT_TRUE(screen->progressView()->isHidden());
    EXPECT_TRUE(screen->noDataView()->isHidden());
}

// Presented alone the left item is Cancel, pushed it is the back item; both cancel, and Skip
// skips.
TEST_F(MatchingScreenTest, BarItemsCancelOrGoBackAndSkip) {
    for (const bool pushed : {false, true}) {
        SCOPED_TRACE(pushed ? "pushed" : "presented");
        // The recorder is shared by both rounds; without clearing, the second would end with four
        // events instead of the two expected.
        recorder->events.clear();
        auto screen = show(pushed);
        auto left = std::dynamic_pointer_cast<ui::BarButtonItem>(
            screen->navigationItem()->leftBarButtonItem());
        ASSERT_TRUE(left);
        EXPECT_EQ(left->accessibilityIdentifier(), Screen::kCancelIdentifier);
        // The identifier is the same in both cases, so only the title tells the back item from
        // Cancel.
        if (pushed) {
            EXPECT_NE(left->title().value_or(""),
                      LocalizationServiceFacade::localizedStringForKey("CancelButtonTitle"));
        } else {
            EXPECT_EQ(left->title().value_or(""),
                      LocalizationServiceFacade::localizedStringForKey("CancelButtonTitle"));
        }
        // Cancelling only informs the coordinator and closes nothing by itself, so the same screen
        // can take the Skip tap next.
        ui::input::tap(left);
        auto right = std::dynamic_pointer_cast<ui::BarButtonItem>(
            screen->navigationItem()->rightBarButtonItem());
        ASSERT_TRUE(right);
        EXPECT_EQ(right->title().value_or(""),
                  LocalizationServiceFacade::localizedStringForKey("GetMacVersionSkipButton"));
        ui::input::tap(right);
        ui::testing::runUntilIdle();
        EXPECT_EQ(recorder->events, (std::vector<std::string>{"cancel", "skip"}));
        window_->setRootViewController(nullptr);
        window_.reset();
        ui::testing::runUntilIdle();
    }
}

// Typing into the bar searches; the wait view shows until the result lands.
TEST_F(MatchingScreenTest, TypingSearchesAndTheWaitViewShowsMeanwhile) {
    someTransactions();
    auto screen = show();
    ASSERT_TRUE(ui::input::tap(Screen::kSearchIdentifier));
    ASSERT_TRUE(ui::input::type("Water"));
    EXPECT_EQ(model_->searchText(), "Water");
    // Checked without running the main queue in between: the model sets its searching state and
    // notifies at once, while the result is stored by a block on the main queue.
    EXPECT_FALSE(screen->progressView()->isHidden());
    ASSERT_TRUE(finishSearch(model_));
    ui::testing::runUntilIdle();
    EXPECT_TRUE(screen->progressView()->isHidden());
    auto table = screen->tableView.lock();
    ASSERT_EQ(table->numberOfSections(), 1);
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    // The search result's one section has an empty title, which counts as no header, hence height
    // 0 instead of 28.
    EXPECT_EQ(screen->tableViewHeightForHeaderInSection(*table, 0), 0);
}

TEST_F(MatchingScreenTest, Renders) {
    someTransactions();
    render("BothSections", [&] { show(); });
    // finishSearch is left out on purpose of the picture: the wait view has to be still showing
    // when it is drawn.
    render("Searching", [&] {
        auto screen = show();
        screen->searchBar.lock()->setText("Water");
        model_->setSearchText("Water");
        ui::testing::runUntilIdle();
    });
    render("NotFound", [&] {
        auto screen = show();
        // None of the three delivered names contains "Gas", so the finished search has no sections
        // and the not-found text appears.
        screen->searchBar.lock()->setText("Gas");
        model_->setSearchText("Gas");
        ASSERT_TRUE(finishSearch(model_));
        ui::testing::runUntilIdle();
    });
}

TEST_F(MatchingScreenTest, RendersNoData) {
    // Nothing is delivered first, so the load ends with no sections and no search text, which
    // selects the no-transactions text rather than the not-found one.
    render("NoData", [&] { show(); });
}

}  // namespace
}  // namespace orv
