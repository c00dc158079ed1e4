/*
 * Presents alerts and action sheets in a test window, taps them and checks what happened, and in
 * what order, through one shared event log. A test calls show() first, which builds a window with
 * a recording root controller and empties the log. makeAlert() then supplies an alert whose action
 * handlers and disappearance handler write to that same log. Comparing the whole log therefore
 * checks order and absence as well as occurrence. Presenting and closing finish on later turns of
 * the main loop, so the tests let the loop go idle before they look.
 */
#include "platform/ui/AlertController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/LifeCycleRecorder.h"
#include "platform/ui/testing/Presentations.h"

namespace ui {
namespace {

using testing::EventLog;
using Events = std::vector<std::string>;

class AlertControllerTest : public ::testing::Test {
protected:
    // Can be called repeatedly within one test: each call replaces the window and the root
    // controller. The environment is set before the window exists, so the window is created under
    // it.
    void show(const Environment& environment = Environment::phone()) {
        scope_.setEnvironment(environment);
        window_ = create<Window>();
        root_ = create<testing::RecordingViewController>("root", log_);
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        testing::runUntilIdle();
        // The root controller records its own life cycle into this log. Without clearing, its
        // appearance events would precede what the test expects.
        log_->clear();
    }

    // An alert whose actions and disappearances are written to the log.
    std::shared_ptr<AlertController> makeAlert(AlertControllerStyle style) {
        auto alert = AlertController::alertControllerWithTitle("Delete the account?",
                                                               "Its transactions go too.", style);
        // The order matters: "Delete" becomes actions()[0], which the card placement test uses to
        // find the card.
        for (auto [title, actionStyle] : {std::pair{"Delete", AlertActionStyle::Destructive},
                                          std::pair{"Cancel", AlertActionStyle::Cancel}}) {
            // The handler holds the alert weakly because the alert owns the action and the action
            // owns the handler. A shared pointer here would close an ownership cycle.
            alert->addAction(AlertAction::actionWithTitle(
                title, actionStyle, [log = log_, presented = std::weak_ptr(alert)](AlertAction& a) {
                    // The handler runs once the alert has gone.
                    auto still = presented.lock();
                    // Reads NO both when the alert has been destroyed and when it lives on without
                    // a presenting controller.
                    log->push_back("handler " + a.title() + " presented=" +
                                   (still && still->presentingViewController() ? "YES" : "NO"));
                }));
        }
        alert->setDisappearanceHandler([log = log_] { log->push_back("disappeared"); });
        return alert;
    }

    // Declared first and so destroyed last, after the log, the window and the root controller.
    testing::EnvironmentScope scope_;
    EventLog log_ = testing::makeEventLog();
    std::shared_ptr<Window> window_;
    std::shared_ptr<ViewController> root_;
};

TEST_F(AlertControllerTest, TappingAButtonClosesTheAlertThenRunsItsHandler) {
    show();
    auto alert = makeAlert(AlertControllerStyle::Alert);
    root_->presentViewController(alert, true, [log = log_] { log->push_back("presented"); });
    testing::runUntilIdle();
    EXPECT_EQ(*log_, Events{"presented"}) << "the screen below stays on screen";
    EXPECT_EQ(testing::presentedAlert(), alert);

    log_->clear();
    EXPECT_FALSE(testing::tapAlertButton("Keep")) << "no such button";
    EXPECT_TRUE(testing::tapAlertButton("Delete"));
    // The log is read with no runUntilIdle() in between, so this counts on tapAlertButton() having
    // let the closing run to its end.
    EXPECT_EQ(*log_, (Events{"disappeared", "handler Delete presented=NO"}));
    EXPECT_EQ(root_->presentedViewController(), nullptr);
    EXPECT_EQ(testing::presentedAlert(), nullptr);
}

// A finger on a button (through the touch router) does what tapping the action does.
TEST_F(AlertControllerTest, TouchingAButtonActsAsItsAction) {
    show();
    auto alert = makeAlert(AlertControllerStyle::Alert);
    root_->presentViewController(alert, true, nullptr);
    testing::runUntilIdle();
    log_->clear();
    ASSERT_TRUE(testing::tap("Cancel"));
    EXPECT_EQ(*log_, (Events{"disappeared", "handler Cancel presented=NO"}));
    EXPECT_EQ(testing::presentedAlert(), nullptr);
}

TEST_F(AlertControllerTest, ASecondTapWhileClosingAndForeignOrDisabledActionsAreRefused) {
    show();
    auto alert = makeAlert(AlertControllerStyle::Alert);
    auto disabled = AlertAction::actionWithTitle(
        "Later", AlertActionStyle::Default,
        [log = log_](AlertAction&) { log->push_back("handler Later"); });
    // Disabled before it is added and shown, so both the refused tap and the button's own state
    // can be checked below.
    disabled->setEnabled(false);
    alert->addAction(disabled);
    root_->presentViewController(alert, false, nullptr);
    testing::runUntilIdle();

    EXPECT_FALSE(alert->tapAction(disabled));
    EXPECT_FALSE(alert->buttonForAction(*disabled)->isEnabled());
    // This action is enabled but was not added to the alert, so its refusal rests on membership
    // alone.
    EXPECT_FALSE(
        alert->tapAction(AlertAction::actionWithTitle("x", AlertActionStyle::Default, nullptr)));
    EXPECT_FALSE(alert->tapAction(nullptr));
    // An empty log shows that the refused taps neither ran a handler nor made the alert disappear.
    EXPECT_TRUE(log_->empty());

    // Two taps before the alert has gone: one closing, one handler.
    EXPECT_TRUE(alert->tapButtonWithTitle("Cancel"));
    // "Delete" is an enabled action of this alert, so it is refused only because the first tap
    // already started the closing. No loop turn runs between the two calls.
    EXPECT_FALSE(alert->tapButtonWithTitle("Delete"));
    testing::runUntilIdle();
    EXPECT_EQ(*log_, (Events{"disappeared", "handler Cancel presented=NO"}));
}

TEST_F(AlertControllerTest, TheDisappearanceHandlerRunsAfterEveryDisappearance) {
    show();
    auto alert = makeAlert(AlertControllerStyle::Alert);
    // The same alert is presented twice, so the handler has to survive its first run. Closing it
    // from code taps no button, which is why no "handler" entry is expected.
    for (int round = 0; round < 2; ++round) {
        root_->presentViewController(alert, true, nullptr);
        testing::runUntilIdle();
        alert->dismissViewControllerAnimated(true, nullptr);
        testing::runUntilIdle();
    }
    EXPECT_EQ(*log_, (Events{"disappeared", "disappeared"}));
}

TEST_F(AlertControllerTest, EachLookPlacesItsCard) {
    struct LookCase {
        const char* name;
        Environment environment;
        AlertControllerStyle style;
        bool inPopover;
    };
    const std::vector<LookCase> cases = {
        {"alert on a phone", Environment::phone(), AlertControllerStyle::Alert, false},
        {"action sheet on a phone", Environment::phone(), AlertControllerStyle::ActionSheet, false},
        {"alert on a tablet", Environment::pad(), AlertControllerStyle::Alert, false},
        {"action sheet on a tablet", Environment::pad(), AlertControllerStyle::ActionSheet, true},
    };
    for (const auto& lookCase : cases) {
        SCOPED_TRACE(lookCase.name);
        // A fresh window and root controller for each look, so no presentation carries over from
        // the previous round.
        show(lookCase.environment);
        auto anchor = create<View>(fnd::Rect(40, 100, 44, 44));
        root_->view()->addSubview(anchor);
        auto alert = makeAlert(lookCase.style);
        // Only a popover has an anchor to set.
        auto anchored = alert->popoverPresentationController();
        EXPECT_EQ(anchored != nullptr, lookCase.inPopover);
        if (anchored) {
            anchored->setSourceView(anchor);
        }
        root_->presentViewController(alert, true, nullptr);
        testing::runUntilIdle();
        ASSERT_EQ(root_->presentedViewController(), alert);
        const fnd::Rect screenBounds = window_->bounds();
        auto delete_ = alert->buttonForAction(*alert->actions()[0]);
        ASSERT_NE(delete_, nullptr);
        // The button's superview stands for the card. Its bounds are converted to window
        // coordinates so they compare with the screen's bounds.
        const fnd::Rect card = window_->convertRectFromView(delete_->superview()->bounds(),
                                                            delete_->superview().get());
        EXPECT_EQ(delete_->frame().height(), AlertController::kButtonHeight);
        auto popover = std::dynamic_pointer_cast<PopoverPresentationController>(
            alert->presentationController());
        // A popover presentation controller may exist yet be adapted to another look, so its type
        // alone does not prove that a popover shows.
        EXPECT_EQ(popover != nullptr && !popover->isAdapted(), lookCase.inPopover);
        if (lookCase.inPopover) {
            EXPECT_EQ(card.width(), AlertController::kSheetPopoverWidth);
            EXPECT_LT(card.width(), screenBounds.width());
        } else if (lookCase.style == AlertControllerStyle::Alert) {
            EXPECT_EQ(card.width(), AlertController::kAlertWidth);
            EXPECT_DOUBLE_EQ(cg::midX(card), cg::midX(screenBounds));
            EXPECT_DOUBLE_EQ(cg::midY(card), cg::midY(screenBounds));
        } else {
            // Strictly less: the card keeps a gap to the bottom edge. The next check puts its top
            // edge below the middle of the screen.
            EXPECT_LT(cg::maxY(card), screenBounds.height());
            EXPECT_GT(cg::minY(card), cg::midY(screenBounds)) << "at the bottom";
        }
        EXPECT_TRUE(testing::tapAlertButton("Cancel"));
        EXPECT_EQ(root_->presentedViewController(), nullptr);
        log_->clear();
    }
}

TEST_F(AlertControllerTest, ATapOutsideAnActionSheetsPopoverRunsItsCancelAction) {
    show(Environment::pad());
    auto anchor = create<View>(fnd::Rect(40, 100, 44, 44));
    root_->view()->addSubview(anchor);
    auto alert = makeAlert(AlertControllerStyle::ActionSheet);
    // Used without a null check: an action sheet on a tablet has a popover controller, as the
    // placement test establishes.
    alert->popoverPresentationController()->setSourceView(anchor);
    root_->presentViewController(alert, true, nullptr);
    testing::runUntilIdle();
    ASSERT_TRUE(testing::tapOutsidePopover());
    EXPECT_EQ(root_->presentedViewController(), nullptr);
    // The same order as for a tapped button: the sheet is gone before the cancel handler runs, and
    // "Delete" stays silent.
    EXPECT_EQ(*log_, (Events{"disappeared", "handler Cancel presented=NO"}));
}

}  // namespace
}  // namespace ui
