/*
 * Drives the Reports list in a window and checks what a user and the event hooks would see. The
 * fixture provides the list, its navigation controller, the window and a log that the hooks write
 * to; taps go by accessibility identifier, and the checks compare the log, the navigation stack
 * and the views on screen. AR has to be offered before the list is made, because the list decides
 * on its AR button when it awakes. The help pages and the camera permission are covered through
 * the same fixture.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/lists/guides/InfoViewController.h"
#include "app/features/reports/ReportHelpViewController.h"
#include "app/features/reports/testing/ReportsScreenTestFixture.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/testing/Presentations.h"

namespace orv::testing {
namespace {

using Status = ui::CaptureAuthorizationStatus;

// Null when the table has no cell for the row or the cell is of another class.
std::shared_ptr<BaseTableCell> rowCell(MainReportViewController& list, int64_t row) {
    return std::dynamic_pointer_cast<BaseTableCell>(
        list.tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
}

// A reused cell may keep its image view, so a hidden view or one without an image counts as
// showing no picture.
bool showsPicture(const BaseTableCell& cell) {
    auto image = cell.detailImageView();
    return image && !image->isHidden() && image->image() != nullptr;
}

TEST_F(ReportsScreenTest, ListsTheEightReportsWithTheUploadPictureOnTheTransactionRowsOnly) {
    showList();
    auto table = list->tableView();
    ASSERT_TRUE(table);
    ASSERT_EQ(table->numberOfSections(), 2);
    ASSERT_EQ(table->numberOfRowsInSection(0), 8);
    EXPECT_EQ(table->numberOfRowsInSection(1), 0);
    // Stored numbers in row order, which is not numeric order: 10 stands fifth, before 8. The
    // transaction types 6 and 9 take the last two rows.
    const int64_t order[] = {1, 3, 4, 5, 10, 8, 6, 9};
    for (int64_t row = 0; row < 8; ++row) {
        const int64_t number = order[row];
        const ReportType type = reportTypeFromStored(number);
        auto cell = rowCell(*list, row);
        ASSERT_TRUE(cell) << row;
        EXPECT_EQ(cell->accessibilityIdentifier(), "reports.row." + std::to_string(number));
        // The title is compared with the catalogue's, so this checks that the row asks for its own
        // type and not what the text says.
        EXPECT_EQ(cell->titleLabel()->text(), ReportCatalogue::titleOfReportType(type));
        EXPECT_EQ(showsPicture(*cell),
                  type == ReportType::Transactions || type == ReportType::PlannedTransactions)
            << number;
        if (showsPicture(*cell)) {
            EXPECT_EQ(cell->detailImageView()->image()->renderingMode(),
                      cg::ImageRenderingMode::AlwaysTemplate);
        }
    }
    // A reused row loses a picture it does not own.
    rowCell(*list, 0)->addCustomImage(cg::Image::imageNamed("upload-outline"));
    // Row 0 is type 1, which has no picture, so refilling its cell must take the added one away.
    // Row 6 is type 6 and must still have its own.
    table->reloadData();
    window->layoutIfNeeded();
    EXPECT_FALSE(showsPicture(*rowCell(*list, 0)));
    EXPECT_TRUE(showsPicture(*rowCell(*list, 6)));
    EXPECT_EQ(list->title(), localizedText("ReportsPageTitle"));
    // Without AR: only the help button, and a thin clear footer.
    EXPECT_FALSE(list->navigationItem()->leftBarButtonItem());
    EXPECT_EQ(list->helpButton()->accessibilityIdentifier(), "reports.help");
    EXPECT_EQ(list->navigationItem()->rightBarButtonItem(), list->helpButton());
    EXPECT_EQ(list->tableViewHeightForFooterInSection(*table, 1), 0.5);
    EXPECT_EQ(list->tableViewHeightForFooterInSection(*table, 0), 0.0);
}

TEST_F(ReportsScreenTest, ARowSendsItsEventThenOpensItsScreen) {
    showList();
    struct Case {
        int64_t type;
        const char* event;
        const char* screen;
        ReportType screenType;
    };
    // Types 1 and 3 expect None because their screens are not told a type. Types 6 and 9 share one
    // screen and are told apart only by the type they receive.
    const Case cases[] = {
        {1, "open 1 ReportsTab", "ReportFactViewController", ReportType::None},
        {3, "open 3 ReportsTab", "ReportAssetsLiabilitiesViewController", ReportType::None},
        {10, "open 10 ReportsTab", "DebtBalanceReportViewController", ReportType::DebtBalance},
        {6, "open 6 ReportsTab", "ReportTransactionsViewController", ReportType::Transactions},
        {9, "open 9 ReportsTab", "ReportTransactionsViewController",
         ReportType::PlannedTransactions},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        log->clear();
        // The event goes before the screen is pushed.
        ReportScreensHooks::setOpenReport([this](ReportType type, const std::string& source) {
            // Logs the depth of the navigation stack along with the event. Sent before the push it
            // reads "over 1"; sent afterwards it would read "over 2".
            log->push_back("open " + std::to_string(storedValue(type)) + " " + source + " over " +
                           std::to_string(navigation->viewControllers().size()));
        });
        tapAndSettle("reports.row." + std::to_string(c.type));
        ASSERT_EQ(navigation->viewControllers().size(), 2u);
        auto shown = std::dynamic_pointer_cast<StandInReport>(navigation->topViewController());
        ASSERT_TRUE(shown);
        // The destinations are all StandInReport objects, so the class name is what tells which
        // screen was asked for.
        EXPECT_EQ(shown->className(), c.screen);
        EXPECT_EQ(shown->reportType(), c.screenType);
        EXPECT_EQ(*log, (std::vector<std::string>{std::string(c.event) + " over 1"}));
        // Back to the list, so that the next case can tap its row and again starts from a stack of
        // one.
        navigation->popToRootViewControllerAnimated(false);
        ui::testing::runUntilIdle();
    }
}

TEST_F(ReportsScreenTest, AReportNobodyRegisteredOpensNothing) {
    ControllerRegistry::remove("ReportCashFlowViewController");
    ControllerRegistry::remove("DebtBalanceReportViewController");
    showList();
    // Type 4 goes by segue, and its event is sent before the segue looks for a screen. Type 10 is
    // made directly and stops before its event.
    tapAndSettle("reports.row.4");
    tapAndSettle("reports.row.10");
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    // The debt balance report sends its event with its screen: no screen, no event.
    EXPECT_EQ(*log, (std::vector<std::string>{"open 4 ReportsTab"}));
    // Asked directly, these two types must give null as well.
    EXPECT_FALSE(MainReportViewController::viewControllerForReportType(ReportType::PlanFact));
    EXPECT_FALSE(MainReportViewController::viewControllerForReportType(ReportType::PieChart));
}

TEST_F(ReportsScreenTest, HelpButtonPushesTheEightSectionHelpPageWithTheTabBarKept) {
    showList();
    tapAndSettle("reports.help");
    auto help = std::dynamic_pointer_cast<ReportHelpViewController>(navigation->topViewController());
    ASSERT_TRUE(help);
    EXPECT_FALSE(help->hidesBottomBarWhenPushed());
    window->layoutIfNeeded();
    const std::string text = help->label()->attributedText()->string();
    // Position reached in the text. Each section has to begin exactly where the one before it
    // ended, so a missing, extra or misplaced section fails at its own place.
    size_t at = 0;
    for (const auto& section : ReportHelpViewController::kSections) {
        const std::string title = localizedText(section.titleKey);
        const std::string body = localizedText(section.helpKey);
        // An empty body would still match the expected text below, so it is ruled out separately.
        EXPECT_FALSE(body.empty()) << section.helpKey;
        // Only the first section starts without a blank line: two sections read as title, blank
        // line, body, blank line, title, blank line, body.
        const std::string expected = (at == 0 ? "" : "\n\n") + title + "\n\n" + body;
        ASSERT_EQ(text.compare(at, expected.size(), expected), 0)
            << section.helpKey << " at " << at << ": " << text.substr(at, 80);
        at += expected.size();
    }
    EXPECT_EQ(at, text.size()) << "nothing follows the last help text";
    // The label fills at least the page, and the content is 36 points taller.
    auto scroll = help->scrollView();
    const double width = scroll->bounds().width();
    const fnd::Rect frame = help->label()->frame();
    EXPECT_EQ(frame.origin.x, 0);
    EXPECT_EQ(frame.origin.y, 18);
    // On a page 375 points wide the label is 357 wide.
    EXPECT_EQ(frame.width(), width - 18);
    EXPECT_GE(frame.height(), scroll->bounds().height());
    // With the label starting at 18, the extra 36 points leave 18 above it and 18 below.
    EXPECT_EQ(scroll->contentSize().height, frame.height() + 36);
    EXPECT_EQ(scroll->contentSize().width, width - 18);
    tapAndSettle("reportHelp.back");
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(ReportsScreenTest, CurrencyHelpIsAsTallAsItsText) {
    auto help = ui::create<ReportHelpViewController>();
    help->awakeFromNib();
    // Chosen before the page is shown in the window, so the page comes up with the currency text.
    help->setShowForCurrency(true);
    showInWindow(help);
    EXPECT_EQ(help->title(), localizedText("CurrencyTitle"));
    EXPECT_EQ(help->label()->attributedText()->string(), localizedText("CurrencyHelp"));
    const double height = help->label()->frame().height();
    // Unlike the report help, this label is not stretched to the page, and the content adds
    // nothing to its height.
    EXPECT_LT(height, help->scrollView()->bounds().height());
    EXPECT_EQ(help->scrollView()->contentSize().height, height);
}

// Runs through device support and camera status; each case expects either the AR calls in the log
// or the alert, and neither without AR.
TEST_F(ReportsScreenTest, ARDependsOnTheDeviceAndTheCamera) {
    struct Case {
        const char* what;
        bool supported;
        Status status;
        // The scripted answer matters only while the status is undetermined. The restricted and
        // denied cases carry true to show that it does not override a status already decided.
        bool grants;
        std::vector<std::string> log;
        bool alert;
    };
    const Case cases[] = {
        {"no AR", false, Status::Authorized, true, {}, false},
        {"asked, granted", true, Status::NotDetermined, true, {"preload", "show"}, false},
        {"asked, refused", true, Status::NotDetermined, false, {}, true},
        {"authorised", true, Status::Authorized, true, {"preload", "show"}, false},
        {"restricted", true, Status::Restricted, true, {}, true},
        {"denied", true, Status::Denied, true, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes back the AR offer of the case before; without this the support flag would carry
        // over.
        ReportScreensHooks::reset();
        log->clear();
        if (c.supported) {
            offerAR();
        }
        ui::PermissionScript::setCaptureStatus(ui::kMediaTypeVideo, c.status);
        ui::PermissionScript::setCaptureAnswer(ui::kMediaTypeVideo, c.grants);
        showList();
        auto button = list->navigationItem()->leftBarButtonItem();
        ASSERT_EQ(button != nullptr, c.supported);
        if (!c.supported) {
            continue;
        }
        tapAndSettle("reports.ar");
        // The answer to the permission request arrives later, and the work it queues needs another
        // turn of the loop before the log and the alert can be checked.
        ui::PermissionScript::waitForAnswers();
        ui::testing::runUntilIdle();
        EXPECT_EQ(*log, c.log);
        auto alert = ui::testing::presentedAlert();
        EXPECT_EQ(alert != nullptr, c.alert);
        if (alert) {
            EXPECT_EQ(alert->alertTitle(), localizedText("CameraAccessErrorTitle"));
            EXPECT_EQ(alert->message(), localizedText("CameraAccessError"));
            ASSERT_EQ(alert->actions().size(), 2u);
            // Closes the alert, so that the next case does not find this one still on screen.
            EXPECT_TRUE(ui::testing::tapAlertButton(localizedText("CancelButtonTitle")));
        }
        // Takes the list out of the window before the window goes, so the next case builds both
        // anew.
        window->setRootViewController(nullptr);
        window.reset();
    }
}

TEST_F(ReportsScreenTest, TheBannerGoesForGoodAfterAFinishedTapOnly) {
    offerAR();
    ui::PermissionScript::setCaptureStatus(ui::kMediaTypeVideo, Status::Authorized);
    showList();
    auto table = list->tableView();
    EXPECT_TRUE(list->needShowARBanner());
    EXPECT_EQ(list->tableViewHeightForFooterInSection(*table, 1), 110);
    using State = ui::GestureRecognizerState;
    // Every state used here falls short of a finished tap, so the banner must stay and AR must not
    // start.
    for (State state : {State::Possible, State::Began, State::Changed, State::Cancelled,
                        State::Failed}) {
        list->viewInARTapAction(state);
        EXPECT_TRUE(list->needShowARBanner()) << static_cast<int>(state);
    }
    EXPECT_TRUE(log->empty());
    // The finished tap marks the banner as seen and then starts AR; the footer drops from 110 to
    // 0.5. The mark is kept by the shared manager and not by this list, so it also holds for the
    // list made below.
    list->viewInARTapAction(State::Ended);
    ui::testing::runUntilIdle();
    EXPECT_EQ(*log, (std::vector<std::string>{"preload", "show"}));
    EXPECT_FALSE(list->needShowARBanner());
    EXPECT_EQ(list->tableViewHeightForFooterInSection(*table, 1), 0.5);
    // Another list made later shows no banner either.
    EXPECT_FALSE(MainReportViewController::instantiate()->needShowARBanner());
}

// Goes through the recognizer attached to the footer's banner, where the test above calls the
// action itself.
TEST_F(ReportsScreenTest, ATapOnTheBannerOpensTheARReports) {
    offerAR();
    ui::PermissionScript::setCaptureStatus(ui::kMediaTypeVideo, Status::Authorized);
    showList();
    ASSERT_TRUE(ui::testing::findView("reports.arBanner"));
    ASSERT_TRUE(ui::testing::tap("reports.arBanner"));
    ui::testing::runUntilIdle();
    EXPECT_EQ(*log, (std::vector<std::string>{"preload", "show"}));
    // The list is not reloaded by the test: the manager's change notification does it, and the new
    // footer has no banner.
    EXPECT_FALSE(ui::testing::findView("reports.arBanner"));
}

TEST_F(ReportsScreenTest, TheTabShowsNewUntilTheListAppearsWithPicturesAsDrawn) {
    // Built by hand instead of with showList, so the tab item can be read before the list has
    // appeared.
    auto root = MainReportViewController::instantiate();
    // Joining the navigation controller is what moves the title and the badge to the item checked
    // here.
    auto tab = ui::create<ui::NavigationController>(root);
    auto item = tab->tabBarItem();
    EXPECT_EQ(item->title(), localizedText("ReportsPageTitle"));
    EXPECT_EQ(item->badgeValue(), std::optional<std::string>("new"));
    // The rendering mode is checked only if the picture could be loaded.
    if (item->image()) {
        EXPECT_EQ(item->image()->renderingMode(), cg::ImageRenderingMode::AlwaysOriginal);
    }
    if (item->selectedImage()) {
        EXPECT_EQ(item->selectedImage()->renderingMode(), cg::ImageRenderingMode::AlwaysOriginal);
    }
    const auto size = ui::Environment::current().screenSize;
    window = ui::create<ui::Window>(fnd::Rect(0, 0, size.width, size.height));
    window->setRootViewController(tab);
    window->makeKeyAndVisible();
    // Appearing tells the manager that the list was seen; its notification is handled on the main
    // queue, so the badge is gone only after the queue has run.
    ui::testing::runUntilIdle();
    EXPECT_EQ(item->badgeValue(), std::nullopt);
    EXPECT_FALSE(BadgeManager::sharedManager()->showARBadge());
}

TEST_F(ReportsScreenTest, ADroppedListIsNotKeptByTheBadgeObserver) {
    std::weak_ptr<MainReportViewController> dropped;
    {
        // The view is loaded as well, so the links between the table and the list are part of what
        // must not keep the list alive.
        auto root = MainReportViewController::instantiate();
        (void)root->view();
        dropped = root;
    }
    EXPECT_TRUE(dropped.expired());
    // Posting reaches no dropped list (and nothing fails).
    fnd::NotificationCenter::defaultCenter().post(BadgeManager::kBadgeManagerDidChangedNotification);
    // Observer blocks run on the main queue, so a call to a dropped list would show up only here.
    ui::testing::runUntilIdle();

    // A live one hears it: the AR button's banner choice follows the badge store.
    offerAR();
    showList();
    // Marks the banner as seen without any tap, so only the observer can have removed it from the
    // screen.
    BadgeManager::sharedManager()->ARBannerWasShowed();
    ui::testing::runUntilIdle();
    EXPECT_FALSE(ui::testing::findView("reports.arBanner"));
}

}  // namespace
}  // namespace orv::testing
