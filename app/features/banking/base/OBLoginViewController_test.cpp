// The login base: the bar's left item as first screen or pushed, both ways of cancelling with
// the notification posted while the stack is still whole, the account list behind the page
// dropped once it has appeared, and the form's ready rows.

#include <gtest/gtest.h>

#include "app/domain/banking/core/OBBank.h"
#include "app/features/banking/base/OBLoginViewController.h"
#include "app/kit/uikit/cells/ButtonCell.h"
#include "app/kit/uikit/cells/FormCellLayouts.h"
#include "app/kit/uikit/cells/TextFieldCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

// A login page of the base with a two-field form and its button.
class FormLoginScreen : public OBLoginViewController {
public:
    using OBLoginViewController::OBLoginViewController;
    void viewDidLoad() override {
        OBLoginViewController::viewDidLoad();
        setFillCellArrayHandler([this](std::vector<ui::TableViewCellPtr>& cells) {
            cells.push_back(textFieldCellWithPlaceholder("Login", false));
            cells.push_back(textFieldCellWithPlaceholder("Password", true));
            cells.push_back(buttonCell());
        });
    }
    void loginButtonClick() override { ++logins; }
    int logins = 0;
};

// Stands for the account selection screen by its class name.
class AccountListStandIn : public ui::ViewController {
public:
    using ui::ViewController::ViewController;
    std::string className() const override { return OBLoginViewController::kAccountListClassName; }
};

class OBLoginScreenTest : public testing::UIKitTest {
protected:
    OBLoginScreenTest() {
        FormCellLayouts::registerLayouts();
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        window_->setRootViewController(ui::create<ui::ViewController>());
        window_->makeKeyAndVisible();
        closes_ = fnd::NotificationCenter::defaultCenter().addObserver(
            OBLoginViewController::kCloseNotification, [this](const fnd::Notification&) {
                // What the stack looked like when the notification went out.
                const auto presented = window_->rootViewController()->presentedViewController();
                const auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(presented);
                closedWithStack_.push_back(navigation ? navigation->viewControllers().size() : 0);
            });
    }
    ~OBLoginScreenTest() override {
        fnd::NotificationCenter::defaultCenter().removeObserver(closes_);
        window_->setRootViewController(nullptr);
        window_.reset();
        ui::testing::runUntilIdle();
    }

    std::shared_ptr<FormLoginScreen> makeScreen() {
        auto screen = ui::create<FormLoginScreen>();
        screen->setBank(banking::OBBank::bankWithBankCode("fake_bank", "Harbor Federal Bank", 1));
        return screen;
    }
    // Presents a navigation controller of `stack` over the window's root.
    std::shared_ptr<ui::NavigationController> present(
        const std::vector<std::shared_ptr<ui::ViewController>>& stack) {
        auto navigation = ui::create<ui::NavigationController>(stack.front());
        for (size_t i = 1; i < stack.size(); ++i)
            navigation->pushViewController(stack[i], false);
        window_->rootViewController()->presentViewController(navigation, false, {});
        ui::testing::runUntilIdle();
        window_->layoutIfNeeded();
        return navigation;
    }
    std::shared_ptr<ui::ViewController> presented() const {
        return window_->rootViewController()->presentedViewController();
    }

    std::shared_ptr<ui::Window> window_;
    fnd::NotificationObserverToken closes_;
    std::vector<size_t> closedWithStack_;
};

TEST_F(OBLoginScreenTest, TheLeftItemIsKeptCloseOrBackByThePlaceInTheStack) {
    // Given a left item as first screen: kept.
    auto given = makeScreen();
    auto item = ui::BarButtonItem::itemWithTitle("Own", ui::BarButtonItemStyle::Plain);
    given->navigationItem()->setLeftBarButtonItem(item);
    present({given});
    EXPECT_EQ(given->navigationItem()->leftBarButtonItem(), item);
    EXPECT_EQ(given->navigationItem()->title(), "Harbor Federal Bank");
    window_->rootViewController()->dismissViewControllerAnimated(false, {});
    ui::testing::runUntilIdle();

    // First screen without one: the close button.
    auto alone = makeScreen();
    present({alone});
    const auto close =
        std::dynamic_pointer_cast<ui::BarButtonItem>(alone->navigationItem()->leftBarButtonItem());
    ASSERT_TRUE(close);
    EXPECT_EQ(close->accessibilityIdentifier(), "oblogin.close");
    window_->rootViewController()->dismissViewControllerAnimated(false, {});
    ui::testing::runUntilIdle();

    // Pushed: the kit's back item.
    auto pushed = makeScreen();
    present({ui::create<ui::ViewController>(), pushed});
    ASSERT_TRUE(pushed->backButton());
    EXPECT_EQ(pushed->navigationItem()->leftBarButtonItem(), pushed->backButton());
}

TEST_F(OBLoginScreenTest, CancelPostsFirstThenDismissesTheFlowAsRootOrGoesBackOnePushed) {
    const auto application = ui::Application::sharedApplication();
    ASSERT_TRUE(application);

    // As root: the whole presented flow goes.
    auto root = makeScreen();
    present({root});
    application->setIdleTimerDisabled(true);
    root->cancelButtonClick();
    ui::testing::runUntilIdle();
    EXPECT_FALSE(application->isIdleTimerDisabled());
    EXPECT_FALSE(presented());
    ASSERT_EQ(closedWithStack_.size(), 1u);
    EXPECT_EQ(closedWithStack_[0], 1u);

    // Pushed on another screen: only this page goes; the flow stays presented.
    auto first = ui::create<ui::ViewController>();
    auto pushed = makeScreen();
    auto navigation = present({first, pushed});
    application->setIdleTimerDisabled(true);
    ui::input::tap(pushed->backButton());
    ui::testing::runUntilIdle();
    EXPECT_FALSE(application->isIdleTimerDisabled());
    EXPECT_EQ(presented(), navigation);
    ASSERT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(navigation->viewControllers().front(), first);
    ASSERT_EQ(closedWithStack_.size(), 2u);
    EXPECT_EQ(closedWithStack_[1], 2u);
}

TEST_F(OBLoginScreenTest, AnAccountListBehindThePageIsDroppedOnceItHasAppeared) {
    auto first = ui::create<ui::ViewController>();
    auto accounts = ui::create<AccountListStandIn>();
    auto page = makeScreen();
    auto navigation = ui::create<ui::NavigationController>(first);
    navigation->pushViewController(accounts, false);
    window_->rootViewController()->presentViewController(navigation, false, {});
    ui::testing::runUntilIdle();
    navigation->pushViewController(page, false);
    ui::testing::runUntilIdle();

    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_EQ(navigation->viewControllers()[0], first);
    EXPECT_EQ(navigation->viewControllers()[1], page);
    // Going back from the page skips the removed list.
    page->cancelButtonClick();
    ui::testing::runUntilIdle();
    ASSERT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(navigation->topViewController(), first);
}

TEST_F(OBLoginScreenTest, TheFormShowsItsReadyRowsWithTheirTraits) {
    auto screen = makeScreen();
    present({screen});
    const auto table = screen->tableView();
    ASSERT_TRUE(table);
    ASSERT_EQ(table->numberOfRowsInSection(0), 3);
    std::vector<ui::TableViewCellPtr> shown;
    for (int64_t row = 0; row < 3; ++row)
        shown.push_back(table->dataSource()->tableViewCellForRowAtIndexPath(
            *table, ui::IndexPath::forRow(row, 0)));
    EXPECT_EQ(shown, screen->cellArray());

    // Both text rows, secure or not, without autocorrection or capitalisation.
    for (const auto& [row, placeholder, secure] :
         std::vector<std::tuple<int, std::string, bool>>{{0, "Login", false},
                                                        {1, "Password", true}}) {
        SCOPED_TRACE(placeholder);
        const auto cell = std::dynamic_pointer_cast<TextFieldCell>(shown[row]);
        ASSERT_TRUE(cell);
        const auto field = cell->textField();
        ASSERT_TRUE(field);
        EXPECT_EQ(field->autocorrectionType(), OBLoginViewController::kAutocorrectionNo);
        EXPECT_EQ(field->autocapitalizationType(), OBLoginViewController::kAutocapitalizationNone);
        EXPECT_EQ(field->returnKeyType(), TextFieldCell::kReturnKeyDone);
        EXPECT_EQ(cell->secure(), secure);
        EXPECT_EQ(field->isSecureTextEntry(), secure);
        EXPECT_EQ(cell->placeholder(), placeholder);
        EXPECT_TRUE(field->text().empty());
        EXPECT_TRUE(UITableViewCellExtensions::bottomSeparator(*cell));
    }

    // The button row: the neutral style at the bottom, its tap logging in.
    const auto button = std::dynamic_pointer_cast<ButtonCell>(shown[2]);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->style(), OBLoginViewController::kNeutralButtonStyle);
    EXPECT_TRUE(button->bottomVerticallyAlignment());
    button->buttonTap();
    EXPECT_EQ(screen->logins, 1);
    // The row holds the screen weakly: a row outliving its screen taps into nothing.
    window_->rootViewController()->dismissViewControllerAnimated(false, {});
    ui::testing::runUntilIdle();
    std::weak_ptr<FormLoginScreen> gone = screen;
    screen.reset();
    shown.clear();
    EXPECT_TRUE(gone.expired());
    button->buttonTap();
}

}  // namespace
}  // namespace orv
