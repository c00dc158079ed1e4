/*
 * Checks how alert models turn into alert controllers on a screen, and how a view model reaches
 * its screen for dialogs and the activity indicator. Most tests put up a root screen, call a
 * helper with it, let the run loop go idle so that the presentation settles, then read the alert's
 * buttons and styles or tap one and look at what its handler changed. Assertions made before the
 * loop runs pin down what must already hold when the helper returns. The fixture gives each test
 * its own window and a fresh ActivityManager.
 */
#include "app/kit/uikit/controllers/OVViewModel.h"

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/WaitView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

using Titles = std::vector<std::string>;

// Keeps the order of the alert's actions, so comparing the result with a list checks order and
// count as well as text.
Titles buttonTitles(const ui::AlertController& alert) {
    Titles titles;
    for (const auto& action : alert.actions()) {
        titles.push_back(action->title());
    }
    return titles;
}

// ActivityManager is a shared instance, so it is reset both before and after each test; a wait
// view or hide lock left by one test would otherwise leak into the next.
class AlertModelTest : public testing::UIKitTest {
protected:
    AlertModelTest() {
        window_->makeKeyAndVisible();
        shell().setWindow(window_);
        ActivityManager::resetSharedInstance();
    }
    ~AlertModelTest() override { ActivityManager::resetSharedInstance(); }

    // Replaces whatever root the window had, so a loop can call it once per case and start with
    // nothing presented. The loop runs idle here so that the screen has appeared before a test
    // presents from it.
    std::shared_ptr<ui::ViewController> showRoot() {
        auto root = ui::create<ui::ViewController>();
        window_->setRootViewController(root);
        ui::testing::runUntilIdle();
        return root;
    }

    std::string ok() const { return localizedText("OkButtonTitle"); }

    // Initialised after the UIKitTest base and before the constructor body, which already uses it.
    std::shared_ptr<ui::Window> window_ = ui::create<ui::Window>();
};

TEST_F(AlertModelTest, ModelsWithoutButtonsShowOneOkButton) {
    // Guards the comparisons below: if the lookup merely gave back the key, both sides would hold
    // the key and still match.
    EXPECT_NE(ok(), "OkButtonTitle");
    auto root = showRoot();
    // The model has no actions of its own, so the OK button found below was added on the way to
    // the controller. The info model differs: it already carries its OK action.
    auto alert = UIViewControllerOVAlertModel::presentAlert(
        *root, OVAlertModel::alertWithTitle("T", "M", OVAlertModel::Alert));
    ui::testing::runUntilIdle();
    EXPECT_EQ(root->presentedViewController(), alert);
    EXPECT_EQ(buttonTitles(*alert), (Titles{ok()}));
    EXPECT_EQ(alert->actions()[0]->style(), ui::AlertActionStyle::Default);

    const auto info = OVAlertModel::infoAlertWithTitle("T", "M");
    ASSERT_EQ(info->actions().size(), 1u);
    EXPECT_EQ(info->actions()[0]->title(), ok());
    EXPECT_EQ(OVAlertModel::actionSheetWithTitle("T", "M")->preferredStyle(),
              OVAlertModel::ActionSheet);

    const auto error = OVAlertModel::errorAlertWithError(fnd::Error("Domain", 3, {}));
    EXPECT_EQ(error->title(), localizedText("ErrorDialogTitle"));
    EXPECT_NE(error->title(), std::optional<std::string>("ErrorDialogTitle"));
    EXPECT_TRUE(error->actions().empty());
}

TEST_F(AlertModelTest, ButtonsKeepTheirOrderStylesAndHandlers) {
    std::vector<std::string> tapped;
    auto model = OVAlertModel::alertWithTitle(std::nullopt, "M", OVAlertModel::Alert);
    for (auto [title, style] :
         {std::pair{"Keep", OVAlertAction::Default}, std::pair{"Drop", OVAlertAction::Destructive},
          std::pair{"Back", OVAlertAction::Cancel}}) {
        // The handler is given the action that was tapped, and the log records its title, so a
        // mix-up between handlers would show.
        model->addAction(OVAlertAction::actionWithTitle(
            title, style, [&tapped](const OVAlertAction& a) { tapped.push_back(a.title()); }));
    }
    auto copy = model->actions();
    copy.clear();
    EXPECT_EQ(model->actions().size(), 3u) << "actions() hands out a copy";

    auto alert = UIViewControllerOVAlertModel::alertControllerWithModel(*model, false);
    EXPECT_EQ(buttonTitles(*alert), (Titles{"Keep", "Drop", "Back"}));
    EXPECT_EQ(alert->actions()[1]->style(), ui::AlertActionStyle::Destructive);
    EXPECT_EQ(alert->actions()[2]->style(), ui::AlertActionStyle::Cancel);
    auto root = showRoot();
    UIViewControllerOVAlertModel::presentAlertController(*root, alert);
    ui::testing::runUntilIdle();
    // Three handlers are attached, but the log must hold one entry, so the other two stayed
    // silent.
    EXPECT_TRUE(alert->tapButtonWithTitle("Drop"));
    ui::testing::runUntilIdle();
    EXPECT_EQ(tapped, (Titles{"Drop"}));
}

TEST_F(AlertModelTest, ActionSheetsNeedASourceOnATablet) {
    struct Case {
        bool pad;
        int source;  // 0 none, 1 view, 2 bar item
        ui::AlertControllerStyle style;
        bool popover;
    };
    // A phone keeps the sheet and makes no popover, even when given a source view. A tablet
    // without a source falls back to an alert, having nothing to anchor a popover to; with a view
    // or a bar item it stays a sheet and becomes a popover.
    const Case cases[] = {
        {false, 0, ui::AlertControllerStyle::ActionSheet, false},
        {false, 1, ui::AlertControllerStyle::ActionSheet, false},
        {true, 0, ui::AlertControllerStyle::Alert, false},
        {true, 1, ui::AlertControllerStyle::ActionSheet, true},
        {true, 2, ui::AlertControllerStyle::ActionSheet, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.pad ? "pad " : "phone ") << c.source);
        // Set before the screen and the alert are made, since the presentation style depends on
        // the device.
        setEnvironment(c.pad ? ui::Environment::pad() : ui::Environment::phone());
        auto root = showRoot();
        auto anchor = ui::create<ui::View>(fnd::Rect(20, 30, 60, 40));
        root->view()->addSubview(anchor);
        auto item = ui::create<ui::BarButtonItem>();
        auto model = OVAlertModel::actionSheetWithTitle("T", std::nullopt);
        std::shared_ptr<ui::AlertController> alert;
        switch (c.source) {
            case 0:
                alert = UIViewControllerOVAlertModel::presentAlert(*root, model);
                break;
            case 1:
                alert = UIViewControllerOVAlertModel::presentAlert(*root, model, anchor);
                break;
            default:
                alert = UIViewControllerOVAlertModel::presentAlert(*root, model, item);
                break;
        }
        EXPECT_EQ(alert->preferredStyle(), c.style);
        EXPECT_EQ(alert->modalPresentationStyle() == ui::ModalPresentationStyle::Popover,
                  c.popover);
        // The source rect is in the anchor's own coordinates: a frame of (20, 30, 60, 40) gives
        // bounds of (0, 0, 60, 40), so the anchor's position in its parent must not appear.
        if (c.popover && c.source == 1) {
            auto popover = alert->popoverPresentationController();
            EXPECT_EQ(popover->sourceView(), anchor);
            EXPECT_EQ(popover->sourceRect(), fnd::Rect(0, 0, 60, 40));
            EXPECT_EQ(popover->permittedArrowDirections(), 3u);
        }
        ui::testing::runUntilIdle();
        root->dismissViewControllerAnimated(false, nullptr);
        ui::testing::runUntilIdle();
    }
}

TEST_F(AlertModelTest, TheAlertTakesTheStandardButtonTintOnPresenting) {
    // The colour has to be in the theme before presenting, because the tint is checked as soon as
    // presentAlert returns, without running the loop.
    theme().current().colors["standartButtonTintColor"] = cg::Color(0.8, 0.1, 0.1);
    auto root = showRoot();
    auto alert = UIViewControllerOVAlertModel::presentAlert(
        *root, OVAlertModel::infoAlertWithTitle("T", "M"));
    EXPECT_EQ(alert->view()->ownTintColor(), UIColorOrvane::standartButtonTintColor());
}

TEST_F(AlertModelTest, DialogsShowCancelOnlyForANonEmptyTitle) {
    struct Case {
        std::string cancel;
        Titles buttons;
    };
    // An empty cancel title drops the second button altogether, leaving only "Yes".
    const Case cases[] = {{"", {"Yes"}}, {"No", {"Yes", "No"}}};
    for (const auto& c : cases) {
        auto root = showRoot();
        // Fresh counters for each case; the blocks capture them by reference, so the loop must run
        // idle before the round ends.
        int oks = 0;
        int cancels = 0;
        UIViewControllerBaseViewModelUIDelegate::showDialog(
            *root, "Delete it?", "Yes", c.cancel, [&] { ++oks; }, [&] { ++cancels; });
        ui::testing::runUntilIdle();
        auto alert =
            std::dynamic_pointer_cast<ui::AlertController>(root->presentedViewController());
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->alertTitle(), std::nullopt);
        EXPECT_EQ(alert->message(), std::optional<std::string>("Delete it?"));
        EXPECT_EQ(buttonTitles(*alert), c.buttons);
        // The two-button case taps "No" and expects 0 oks and 1 cancel; the one-button case taps
        // "Yes" and expects 1 and 0.
        if (c.buttons.size() == 2) {
            EXPECT_EQ(alert->actions()[1]->style(), ui::AlertActionStyle::Cancel);
            alert->tapButtonWithTitle("No");
        } else {
            alert->tapButtonWithTitle("Yes");
        }
        ui::testing::runUntilIdle();
        EXPECT_EQ(oks, c.buttons.size() == 1 ? 1 : 0);
        EXPECT_EQ(cancels, c.buttons.size() == 2 ? 1 : 0);
    }
    // Without blocks the buttons only close the alert.
    auto root = showRoot();
    UIViewControllerBaseViewModelUIDelegate::showDialog(*root, "Sure?", "Yes", "No", nullptr,
                                                        nullptr);
    ui::testing::runUntilIdle();
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(root->presentedViewController());
    ASSERT_NE(alert, nullptr);
    alert->tapButtonWithTitle("No");
    ui::testing::runUntilIdle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(AlertModelTest, StoppingLiftsTheHideLockFirst) {
    auto root = showRoot();
    auto& manager = ActivityManager::sharedInstance();
    UIViewControllerBaseViewModelUIDelegate::startActivity(*root);
    ui::testing::advance(0.5);
    EXPECT_FALSE(manager.waitView()->isHidden());
    // With the lock on, stopActivity has to lift it before hiding, or the wait view would stay up.
    // Both results are checked without moving the clock.
    manager.disableHideWaitView();
    UIViewControllerBaseViewModelUIDelegate::stopActivity(*root);
    EXPECT_TRUE(manager.waitView()->isHidden());
    EXPECT_TRUE(manager.canHideWaitView());
}

TEST_F(AlertModelTest, AViewModelNeverKeepsItsScreenAlive) {
    auto model = std::make_shared<OVViewModel>();
    int changes = 0;
    model->didChanged();  // no handler: nothing
    model->setDidChangedHandler([&] { ++changes; });
    model->didChanged();
    EXPECT_EQ(changes, 1);

    std::weak_ptr<ui::ViewController> watch;
    {
        // The block holds the only lasting owners of the screen and the delegate. The model refers
        // to the delegate weakly and the delegate to the screen weakly; a strong reference in
        // either would keep the screen alive past the brace.
        auto screen = ui::create<ui::ViewController>();
        auto delegate = std::make_shared<ControllerUIDelegate>(screen);
        model->setUiDelegate(delegate);
        EXPECT_EQ(model->uiDelegate(), delegate);
        watch = screen;
    }
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(model->uiDelegate(), nullptr);

    // Requests to a screen that has gone do nothing.
    auto screenless = std::make_shared<ControllerUIDelegate>(std::weak_ptr<ui::ViewController>());
    screenless->baseViewModelUIDelegateShowAlertWithMessage("gone");
    screenless->baseViewModelUIDelegateStartActivity();
    EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());
}

TEST_F(AlertModelTest, TheCloseHandlerRunsAfterEveryDisappearance) {
    auto root = showRoot();
    // One controller is presented twice, so the handler set once below must survive the first
    // close.
    auto alert = UIViewControllerOVAlertModel::alertControllerWithModel(
        *OVAlertModel::infoAlertWithTitle("T", "M"), false);
    int closes = 0;
    bool goneFirst = false;
    // Captures the alert by reference: a copied shared pointer inside a handler kept for the alert
    // could keep the alert alive through itself.
    UIAlertControllerHandlerCloseAction::setCloseHandler(*alert, [&] {
        ++closes;
        goneFirst = alert->appearanceState() == ui::AppearanceState::Disappeared;
    });
    for (int round = 1; round <= 2; ++round) {
        UIViewControllerOVAlertModel::presentAlertController(*root, alert);
        ui::testing::runUntilIdle();
        // Presenting alone must not run the handler: the count is 0 before the first tap and 1
        // after it, then 1 and 2 in the second round.
        EXPECT_EQ(closes, round - 1);
        alert->tapButtonWithTitle(ok());
        ui::testing::runUntilIdle();
        EXPECT_EQ(closes, round);
        EXPECT_TRUE(goneFirst);
    }
}

}  // namespace
}  // namespace orv
