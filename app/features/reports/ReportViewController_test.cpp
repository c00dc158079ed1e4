#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/lists/guides/InfoViewController.h"
#include "app/features/reports/testing/ReportsScreenTestFixture.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/testing/Presentations.h"

namespace orv::testing {
namespace {

// Sets the type before a test shows the screen, as the help text is chosen by it.
std::shared_ptr<StandInReport> reportOfType(ReportType type) {
    auto screen = ui::create<StandInReport>("ReportFutureBalanceViewController");
    screen->setReportType(type);
    return screen;
}

TEST_F(ReportsScreenTest, OnlyARootReportScreenHasTheLeftButton) {
    struct Case {
        const char* what;
        bool ar;
        bool root;
        const char* button;  // "" none
    };
    // Covers both answers on AR for a root and for a pushed screen. AR changes which button the
    // root gets, but never gives a pushed screen one.
    const Case cases[] = {
        {"root without AR", false, true, "report.info"},
        {"root with AR", true, true, "report.ar"},
        {"pushed without AR", false, false, ""},
        {"pushed with AR", true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The hooks are static, so without the reset the AR offered in "root with AR" would carry
        // over into "pushed without AR".
        ReportScreensHooks::reset();
        if (c.ar) {
            offerAR();
        }
        auto report = reportOfType(ReportType::FutureBalance);
        if (c.root) {
            showInWindow(report);
        } else {
            // Another report becomes the root first, so the stack holds two screens when the
            // tested one loads.
            showInWindow(reportOfType(ReportType::IncomeExpense));
            navigation->pushViewController(report, false);
            ui::testing::runUntilIdle();
        }
        auto left = std::dynamic_pointer_cast<ui::BarButtonItem>(
            report->navigationItem()->leftBarButtonItem());
        // A missing button is turned into an empty string to match the table. The left side is a
        // std::string, so the text is compared and not the pointers.
        EXPECT_EQ(left ? left->accessibilityIdentifier() : std::string(), c.button);
        // Takes the window down so that the next case starts with one of its own.
        window->setRootViewController(nullptr);
        window.reset();
    }
}

TEST_F(ReportsScreenTest, TheHelpPopoverShowsTheTextOfTheReportType) {
    auto report = reportOfType(ReportType::DebtBalance);
    showInWindow(report);
    ASSERT_TRUE(ui::testing::tap("report.info"));
    ui::testing::runUntilIdle();
    auto info = std::dynamic_pointer_cast<InfoViewController>(
        ui::testing::topPresentedViewController());
    ASSERT_TRUE(info);
    // The catalogue number of DebtBalance is 8. The literal key makes a change in the numbering
    // fail here.
    EXPECT_EQ(info->infoString(), localizedText("ReportHelp8"));
    auto popover = report->infoPopover();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->permittedArrowDirections(), ui::PopoverArrowDirections::Up);
}

// The tablet's filter popover.
class ReportFilterPopoverTest : public ReportsScreenTest {
protected:
    // The tablet environment has to be in place early, because setFilterBarButtonItem reads it
    // when called and wires the button only there.
    ReportFilterPopoverTest() : ReportsScreenTest(Measurer::FixedWidth, ui::Environment::pad()) {}

    void SetUp() override {
        ReportsScreenTest::SetUp();
        // The filter's top screen is a plain controller, so neither cast in
        // configureFilterViewController matches and the tests look at the popover alone.
        ControllerRegistry::add(ReportViewController::kFilterNavigationControllerId,
                                []() -> std::shared_ptr<ui::ViewController> {
                                    auto filter = ui::create<ViewController>();
                                    return ui::create<ui::NavigationController>(filter);
                                });
        report = reportOfType(ReportType::IncomeExpense);
        auto button = ui::BarButtonItem::itemWithTitle(std::string("Filter"),
                                                       ui::BarButtonItemStyle::Plain);
        button->setAccessibilityIdentifier("report.filter");
        // Handing the button over only stores and wires it. Placing it in the navigation item is a
        // separate step.
        report->setFilterBarButtonItem(button);
        report->navigationItem()->setRightBarButtonItem(button);
        showInWindow(report);
    }

    std::shared_ptr<ui::PopoverPresentationController> openFilter() {
        // EXPECT is used because ASSERT can't be used in a function that returns a value. The
        // result is null when no popover opened, and the last test relies on that.
        EXPECT_TRUE(ui::testing::tap("report.filter"));
        ui::testing::runUntilIdle();
        return report->filterPopoverPresentationController();
    }

    std::shared_ptr<StandInReport> report;
};

TEST_F(ReportFilterPopoverTest, OpensBesideTheButtonAtItsSize) {
    auto popover = openFilter();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->permittedArrowDirections(), ui::PopoverArrowDirections::Up);
    auto anchor = report->filterBarButtonItem()->view();
    ASSERT_EQ(popover->sourceView(), anchor);
    const fnd::Rect bounds = anchor->bounds();
    // Written as numbers, not taken from the controller's constants, so that a changed shift or
    // size is noticed. The shift is negative in this left-to-right layout.
    EXPECT_EQ(popover->sourceRect(),
              fnd::Rect(bounds.origin.x - 5, bounds.origin.y, bounds.width(), bounds.height()));
    EXPECT_EQ(popover->presentedViewController()->preferredContentSize(), (fnd::Size{375, 562}));
}

TEST_F(ReportFilterPopoverTest, ATapOutsideClosesItOnceAndADismissalInCodeNever) {
    ASSERT_TRUE(openFilter());
    EXPECT_TRUE(ui::testing::tapOutsidePopover());
    ui::testing::runUntilIdle();
    EXPECT_EQ(report->filterClosings, 1);
    EXPECT_FALSE(report->presentedViewController());

    ASSERT_TRUE(openFilter());
    // Dismissing in code must not be reported as the user closing the filter, so the count stays
    // at 1 from the tap before.
    report->dismissViewControllerAnimated(false, nullptr);
    ui::testing::runUntilIdle();
    EXPECT_EQ(report->filterClosings, 1);
}

TEST_F(ReportFilterPopoverTest, NoFilterScreenRegisteredOpensNothing) {
    // SetUp has registered the controller, so it is removed again. The button still takes the tap,
    // but showFilterViewController returns before presenting.
    ControllerRegistry::remove(ReportViewController::kFilterNavigationControllerId);
    EXPECT_FALSE(openFilter());
    EXPECT_FALSE(report->presentedViewController());
}

}  // namespace
}  // namespace orv::testing
