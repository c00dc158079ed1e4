// A whole flow of screens on a tablet driven headless through the kit: a
// push, a form-sheet card, a popover over it, and each screen's own way out,
// checked by the callbacks and user actions in order and by the tree dump.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/kit/uikit/controllers/OVFormSheetPresentationController.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Presentations.h"
#include "platform/ui/testing/TreeDump.h"

namespace orv {
namespace {

using Log = std::shared_ptr<std::vector<std::string>>;
using Lines = std::vector<std::string>;

// A screen that notes its appearance calls ("Name.willAppear", ...) in the
// log the fake shell writes its user-action reports to.
class FlowScreen : public ViewController {
public:
    FlowScreen(std::string name, Log log, int32_t action = 0)
        : name_(std::move(name)), log_(std::move(log)), action_(action) {}

    int32_t controllerUserActionType() const override { return action_; }
    void viewDidLoad() override {
        ViewController::viewDidLoad();
        view()->setAccessibilityIdentifier(name_);
        setTitle(name_);
    }
    void viewWillAppear(bool animated) override {
        ViewController::viewWillAppear(animated);
        log_->push_back(name_ + ".willAppear");
    }
    void viewDidAppear(bool animated) override {
        ViewController::viewDidAppear(animated);
        log_->push_back(name_ + ".didAppear");
    }
    void viewWillDisappear(bool animated) override {
        ViewController::viewWillDisappear(animated);
        log_->push_back(name_ + ".willDisappear");
    }
    void viewDidDisappear(bool animated) override {
        ViewController::viewDidDisappear(animated);
        log_->push_back(name_ + ".didDisappear");
    }

private:
    std::string name_;
    Log log_;
    int32_t action_;
};

class NotingScreenDelegate : public ViewControllerDelegate {
public:
    explicit NotingScreenDelegate(Log log) : log_(std::move(log)) {}
    void viewControllerDidDismiss(ViewController& controller) override {
        log_->push_back("dismissed " + controller.title());
    }

private:
    Log log_;
};

// A tablet held sideways: 1024 x 768 under a 20-point status bar.
ui::Environment sidewaysPad() {
    auto environment = ui::Environment::pad();
    environment.screenSize = fnd::Size{1024, 768};
    environment.statusBarHeight = 20;
    return environment;
}

class ScreenFlowTest : public testing::UIKitTest {
protected:
    ScreenFlowTest() : UIKitTest(Measurer::FixedWidth, sidewaysPad()) {
        shell().shareUserActionLog(log_);
        shell().setWindow(window_);
        accountsNavigation_ = ui::create<ui::NavigationController>(accounts_);
        tabs_->setViewControllers(
            {accountsNavigation_,
             ui::create<ui::NavigationController>(ui::create<FlowScreen>("Reports", log_))},
            false);
        window_->setRootViewController(tabs_);
        window_->makeKeyAndVisible();
        ui::testing::runUntilIdle();
        log_->clear();
    }

    // Everything noted since the last call.
    Lines take() { return std::exchange(*log_, {}); }
    std::string dump() const { return ui::testing::dumpTree(*window_); }
    void expectInDump(const std::vector<std::string>& lines) const {
        const std::string tree = dump();
        for (const auto& line : lines) {
            EXPECT_NE(tree.find(line), std::string::npos) << line << "\nin:\n" << tree;
        }
    }

    Log log_ = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<NotingScreenDelegate> delegate_ = std::make_shared<NotingScreenDelegate>(log_);
    std::shared_ptr<ui::Window> window_ = ui::create<ui::Window>(fnd::Rect{0, 0, 1024, 768});
    std::shared_ptr<FlowScreen> accounts_ = ui::create<FlowScreen>("Accounts", log_);
    std::shared_ptr<ui::NavigationController> accountsNavigation_;
    std::shared_ptr<ui::TabBarController> tabs_ = ui::create<ui::TabBarController>();
    std::shared_ptr<OVFormSheetPresentationManager> sheets_ =
        ui::create<OVFormSheetPresentationManager>();
};

TEST_F(ScreenFlowTest, PushSheetAndPopoverComeAndGoThroughTheKit) {
    // Push: the account editor reports its start as it loads; the completion
    // runs once the slide has ended.
    auto accountEditor = ui::create<FlowScreen>("AccountEditor", log_, 2);
    UINavigationControllerOrvane::pushViewController(*accountsNavigation_, accountEditor, true,
                                                     [this] { log_->push_back("pushed"); });
    ui::testing::runUntilIdle();
    EXPECT_EQ(take(), (Lines{"start 2", "Accounts.willDisappear", "AccountEditor.willAppear",
                             "Accounts.didDisappear", "AccountEditor.didAppear", "pushed"}));

    // The form-sheet card: a transaction editor in its own stack, centred at
    // the tablet size of screens between the status bar and the bottom.
    auto transactionEditor = ui::create<FlowScreen>("TransactionEditor", log_, 1);
    transactionEditor->setDelegate(delegate_);
    auto sheet = ui::create<ui::NavigationController>(transactionEditor);
    sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
    sheet->setTransitioningDelegate(sheets_);
    accountEditor->presentViewController(sheet, true, nullptr);
    ui::testing::runUntilIdle();
    EXPECT_EQ(take(),
              (Lines{"start 1", "TransactionEditor.willAppear", "TransactionEditor.didAppear"}));
    ASSERT_NE(std::dynamic_pointer_cast<OVFormSheetPresentationController>(
                  sheet->presentationController()),
              nullptr);

    // A popover from a button of the editor, recorded on the editor.
    auto anchor = ui::create<ui::Button>(fnd::Rect{20, 100, 60, 30});
    transactionEditor->view()->addSubview(anchor);
    auto category = ui::create<FlowScreen>("CategoryPicker", log_, 4);
    category->setDelegate(delegate_);
    auto popover = ui::create<ui::NavigationController>(category);
    UIViewControllerOrvane::presentPopover(*transactionEditor, popover, anchor, anchor->bounds(),
                                           ui::PopoverArrowDirections::Any, {}, true,
                                           [this] { log_->push_back("popover shown"); });
    ui::testing::runUntilIdle();
    EXPECT_EQ(take(), (Lines{"start 4", "CategoryPicker.willAppear", "CategoryPicker.didAppear",
                             "popover shown"}));
    EXPECT_EQ(UIViewControllerOrvane::ovPopoverController(*transactionEditor),
              popover->popoverPresentationController());
    EXPECT_EQ(ui::testing::topPresentedViewController(), popover);
    // The stack under both; the card centred at 375 x 562 below the status
    // bar, its stack wrapped in the appearance container; the popover to the
    // right of its button (at {344.5, 263} in the window), kept below the
    // status bar.
    expectInDump({
        "TabBarLayoutView frame={{0, 0}, {1024, 768}} vc=UITabBarController "
        "presents=NavigationController selectedIndex=0\n",
        "NavigationLayoutView frame={{0, 0}, {1024, 768}} vc=NavigationController "
        "stack=[FlowScreen, FlowScreen]\n",
        "View frame={{0, 70}, {1024, 698}} id=AccountEditor vc=FlowScreen\n",
        "  TransitionView frame={{0, 0}, {1024, 768}} presentation=custom\n"
        "    View frame={{0, 0}, {1024, 768}}\n"
        "    View frame={{324.5, 113}, {375, 562}}\n"
        "      View frame={{0, 0}, {375, 562}}\n"
        "        AppearanceView frame={{0, 0}, {375, 562}} vc=NavigationController "
        "presents=NavigationController stack=[FlowScreen]\n"
        "          NavigationLayoutView frame={{0, 0}, {375, 562}}\n",
        "View frame={{0, 50}, {375, 512}} id=TransactionEditor vc=FlowScreen\n",
        "  TransitionView frame={{0, 0}, {1024, 768}} presentation=popover\n"
        "    PopoverDimmingView frame={{0, 0}, {1024, 768}}\n"
        "    PopoverView frame={{417.5, 30}, {375, 562}} arrow=left\n"
        "      AppearanceView frame={{0, 0}, {375, 562}} vc=NavigationController "
        "stack=[FlowScreen]\n",
        "View frame={{0, 50}, {375, 512}} id=CategoryPicker vc=FlowScreen\n",
    });

    // The picker closes itself with its action: the delegate hears it at
    // once and again when the popover has gone, then the action is reported.
    category->dismissWithSendUserAction(4);
    EXPECT_EQ(take(), (Lines{"dismissed CategoryPicker", "CategoryPicker.willDisappear"}));
    ui::testing::runUntilIdle();
    EXPECT_EQ(take(), (Lines{"CategoryPicker.didDisappear", "dismissed CategoryPicker", "done 4"}));

    // The editor is cancelled: the card goes, the cancel is reported.
    transactionEditor->dismiss();
    ui::testing::runUntilIdle();
    EXPECT_EQ(take(),
              (Lines{"dismissed TransactionEditor", "TransactionEditor.willDisappear",
                     "TransactionEditor.didDisappear", "dismissed TransactionEditor", "cancel 1"}));

    // The account editor is saved: it pops and reports the action done.
    accountEditor->dismissWithSendUserAction(2);
    ui::testing::runUntilIdle();
    EXPECT_EQ(take(), (Lines{"AccountEditor.willDisappear", "Accounts.willAppear",
                             "AccountEditor.didDisappear", "Accounts.didAppear", "done 2"}));

    const std::string after = dump();
    EXPECT_EQ(after.find("presents="), std::string::npos) << after;
    EXPECT_EQ(after.find("\n  TransitionView"), std::string::npos) << after;
    expectInDump({
        "NavigationLayoutView frame={{0, 0}, {1024, 768}} vc=NavigationController "
        "stack=[FlowScreen]\n",
        "View frame={{0, 70}, {1024, 698}} id=Accounts vc=FlowScreen\n",
    });
    EXPECT_EQ(after.find("BackButton"), std::string::npos) << after;
}

}  // namespace
}  // namespace orv
