// The Salt Edge bank list against the banking relay on both stores: the coordinator's push, the
// lists loading, a search, a tapped bank through its Connect page and callback to the account
// list and Done (accounts made and bound in the ledger, the bank used, their first load queued),
// a second connect of the same bank, binding one given account, a refused connect, and the
// header and the fixed black-on-white look.

#include <gtest/gtest.h>

#include "app/core/model/Balance.h"
#include "app/features/banking/base/OBAccountListViewController.h"
#include "app/features/banking/saltedge/OBSaltedgeBankListViewController.h"
#include "app/features/banking/saltedge/OBSaltedgeBankTableCell.h"
#include "app/features/banking/saltedge/OBSaltedgeLoginViewController.h"
#include "app/features/banking/saltedge/OBSaltedgeLoginViewModel.h"
#include "app/features/banking/saltedge/OVSaltedgeCoordinator.h"
#include "app/features/banking/saltedge/SaltedgeScreens.h"
#include "app/features/banking/saltedge/testing/ConnectPageRelayTest.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/views/WhiteAppearanceView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/web/WebView.h"

namespace orv {
namespace {

constexpr const char* kListThreeBank = "fakebank_three_xf";

const cg::Color kListBlack(0, 0, 0);

class SaltedgeBankListTest : public testing::ConnectPageRelayTest {
protected:
    void SetUp() override {
        ConnectPageRelayTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        scope_ = std::make_unique<ui::testing::EnvironmentScope>();
        clock_ = scope_->clock();
        rewindClock();
        web::WebViewConfiguration configuration;
        configuration.trustedCertificatesFile = server_->caFile();
        web::WebViewConfiguration::setHostDefault(configuration);
        SaltedgeScreens::registerServices();
        OBAccountListViewController::Environment environment;
        environment.openProfile = [this] { return profile_; };
        environment.balanceLogic = [this] { return balances; };
        environment.signedInUserId = [this] { return std::optional<std::string>(user_.userId); };
        OBAccountListViewController::setEnvironment(environment);
    }
    void TearDown() override {
        OBAccountListViewController::setEnvironment({});
        web::WebViewConfiguration::setHostDefault({});
        if (window_)
            window_->setRootViewController(nullptr);
        window_.reset();
        stack_.reset();
        fnd::RunLoop::main().runUntilIdle();
        ConnectPageRelayTest::TearDown();
        scope_.reset();
    }

    // The coordinator's list in a presented stack over a plain root, as the accounts tab shows it.
    std::shared_ptr<OBSaltedgeBankListViewController> showList(
        OBControllerMode mode = 4, const std::shared_ptr<Balance>& account = nullptr) {
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        auto root = ui::create<ui::ViewController>();
        window_->setRootViewController(root);
        window_->makeKeyAndVisible();
        stack_ = ui::create<ui::NavigationController>();
        OVSaltedgeCoordinator(stack_, manager_, mode, account).start();
        const auto list =
            std::dynamic_pointer_cast<OBSaltedgeBankListViewController>(stack_->topViewController());
        if (!list)
            return nullptr;
        list->setOpenProfileSource([this] { return profile_; });
        root->presentViewController(stack_, false, nullptr);
        ui::testing::runUntilIdle();
        return list;
    }
    bool listed(const std::shared_ptr<OBSaltedgeBankListViewController>& list,
                const std::string& code) {
        return waitFor([&] {
            for (const auto& item : list->items())
                if (const auto bank = std::dynamic_pointer_cast<banking::OBBank>(item);
                    bank && bank->bankCode() == code)
                    return true;
            return false;
        });
    }
    std::vector<std::string> codesOf(const std::shared_ptr<OBSaltedgeBankListViewController>& list) {
        std::vector<std::string> codes;
        for (const auto& item : list->items())
            if (const auto bank = std::dynamic_pointer_cast<banking::OBBank>(item))
                codes.push_back(bank->bankCode());
        return codes;
    }
    std::shared_ptr<OBAccountListViewController> accountList() {
        return stack_ ? std::dynamic_pointer_cast<OBAccountListViewController>(
                            stack_->topViewController())
                      : nullptr;
    }
    // Searches, taps the bank and waits for its account list with its accounts loaded.
    std::shared_ptr<OBAccountListViewController> connectThroughTheList(
        const std::shared_ptr<OBSaltedgeBankListViewController>& list, const std::string& name,
        const std::string& code) {
        EXPECT_TRUE(ui::input::type("saltedge.search", name));
        EXPECT_TRUE(listed(list, code));
        // The relay stamps the connection's attempts by its real clock in whole seconds, and
        // the page judges them against the moment it was shown: the manual clock starts a
        // minute behind and moves at most five times as fast as real time, so the page is
        // shown (and its fetches run) before the relay's stamps however slow the machine.
        clock_->setNow(fnd::Date(std::floor(fnd::Date::now().timeIntervalSince1970()) - 60));
        EXPECT_TRUE(ui::input::tap("saltedge.bank." + code));
        EXPECT_TRUE(waitSlowly([&] {
            const auto shown = accountList();
            return shown && shown->isLoaded();
        }));
        return accountList();
    }
    bool waitSlowly(const std::function<bool()>& done, double realSeconds = 120) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
        while (std::chrono::steady_clock::now() < deadline) {
            fnd::RunLoop::main().runUntilIdle();
            if (done())
                return true;
            clock_->advance(0.01);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    int64_t count(const std::string& sql) { return std::stoll(text(sql)); }

    std::unique_ptr<ui::testing::EnvironmentScope> scope_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::NavigationController> stack_;
};

TEST_P(SaltedgeBankListTest, TheCoordinatorPushesTheWhiteListWithItsModeConfigurationAndAccount) {
    auto account = addAccount("bound-later", Balance::kCashFlow, 0);
    auto stack = ui::create<ui::NavigationController>();
    OVSaltedgeCoordinator(stack, manager_, 0, account).start();
    const auto list =
        std::dynamic_pointer_cast<OBSaltedgeBankListViewController>(stack->topViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->mode(), 0u);
    EXPECT_EQ(list->obConfigurationManager(), manager_);
    EXPECT_EQ(list->balance(), account);
    ASSERT_TRUE(list->classAppearanceView());
    EXPECT_EQ(list->classAppearanceView()->type, std::type_index(typeid(WhiteAppearanceView)));
    EXPECT_EQ(list->bankSources(), (std::vector<OBBankSource>{1, 2}));
    // No navigation controller: nothing is made or shown.
    OVSaltedgeCoordinator(nullptr, manager_, 4, nullptr).start();
}

TEST_P(SaltedgeBankListTest, ASearchedBankConnectsThroughItsPageAndDoneMakesItsAccounts) {
    const auto list = showList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->navigationItem()->title(), "Select Your Bank");
    // A fresh profile has no preferred banks once the lists are in: no header, no rows.
    ASSERT_TRUE(waitFor([&] { return list->currentState() == 0; }));
    EXPECT_TRUE(list->items().empty());
    EXPECT_TRUE(list->headers().empty());

    const auto accounts = connectThroughTheList(list, "Three", kListThreeBank);
    ASSERT_TRUE(accounts);
    EXPECT_EQ(accounts->mode(), 4u);
    EXPECT_EQ(accounts->bank()->bankCode(), kListThreeBank);
    ASSERT_EQ(accounts->accounts().size(), 3u);
    for (size_t row = 0; row < 3; ++row)
        EXPECT_TRUE(accounts->isChosen(row)) << row;
    // One left out: only the other two are made.
    ASSERT_TRUE(ui::input::tap("obaccounts.row.1"));
    EXPECT_FALSE(accounts->isChosen(1));
    ASSERT_TRUE(ui::input::tap("obaccounts.row.1"));
    ASSERT_TRUE(ui::input::tap("obaccounts.row.2"));
    ui::input::tap(accounts->doneItem());
    ASSERT_TRUE(waitFor([&] { return !stack_->presentingViewController(); }));

    EXPECT_EQ(count("SELECT COUNT(*) FROM balance WHERE obBankCode = '" + std::string(kListThreeBank) +
                    "' AND obAccountOwnerUserId = '" + user_.userId + "'"),
              2);
    EXPECT_EQ(text("SELECT GROUP_CONCAT(obAccountName, ',') FROM (SELECT obAccountName FROM balance "
                   "WHERE obBankCode = '" + std::string(kListThreeBank) + "' ORDER BY obAccountName)"),
              "Everyday checking,Savings");
    // The bank is the profile's now, and the accounts' first load was asked for.
    EXPECT_TRUE(router_->isBankConnectedForBank(bankOf(kListThreeBank), profile_));
    EXPECT_EQ(accounts->boundAccounts().size(), 2u);
    for (const auto& bound : accounts->boundAccounts())
        EXPECT_FALSE(statuses_->of(bound->primaryKey()).empty()) << bound->name();
}

TEST_P(SaltedgeBankListTest, ASecondConnectOffersTheKnownAccountsUnchosenAndMakesNoneTwice) {
    auto first = showList();
    ASSERT_TRUE(first);
    auto accounts = connectThroughTheList(first, "Three", kListThreeBank);
    ASSERT_TRUE(accounts);
    ASSERT_TRUE(ui::input::tap("obaccounts.row.2"));
    ui::input::tap(accounts->doneItem());
    ASSERT_TRUE(waitFor([&] { return !stack_->presentingViewController(); }));
    window_->setRootViewController(nullptr);
    fnd::RunLoop::main().runUntilIdle();

    // The bank is preferred now: the header comes with it and stays through a search.
    const auto again = showList();
    ASSERT_TRUE(listed(again, kListThreeBank));
    ASSERT_EQ(again->headers().size(), 1u);
    auto firstRow = again->tableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(firstRow);
    EXPECT_TRUE(UITableViewCellExtensions::topSeparator(*firstRow));
    accounts = connectThroughTheList(again, "Three", kListThreeBank);
    ASSERT_TRUE(accounts);
    EXPECT_EQ(again->headers().size(), 1u);
    ASSERT_EQ(accounts->accounts().size(), 3u);
    // The two made before are marked as bound, not offered; only the third is new.
    EXPECT_TRUE(accounts->isAlreadyBound(0));
    EXPECT_TRUE(accounts->isAlreadyBound(1));
    EXPECT_FALSE(accounts->isAlreadyBound(2));
    EXPECT_TRUE(accounts->isChosen(2));
    ui::input::tap(accounts->doneItem());
    ASSERT_TRUE(waitFor([&] { return !stack_->presentingViewController(); }));
    EXPECT_EQ(count("SELECT COUNT(*) FROM balance WHERE obBankCode = '" + std::string(kListThreeBank) + "'"), 3);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT obAccountIdentifier) FROM balance WHERE obBankCode = '" +
                    std::string(kListThreeBank) + "'"),
              3);
}

TEST_P(SaltedgeBankListTest, AGivenAccountIsBoundToTheOneChosenBankAccount) {
    auto account = addAccount("mine", Balance::kCashFlow, 0);
    const auto list = showList(0, account);
    ASSERT_TRUE(list);
    const auto accounts = connectThroughTheList(list, "Three", kListThreeBank);
    ASSERT_TRUE(accounts);
    EXPECT_EQ(accounts->mode(), 0u);
    EXPECT_EQ(accounts->balance(), account);
    // Binding is one tap: no Done, nothing chosen beforehand; from the bank list the tap saves
    // and closes the flow.
    EXPECT_FALSE(accounts->doneItem());
    EXPECT_FALSE(accounts->isChosen(0));
    ASSERT_TRUE(ui::input::tap("obaccounts.row.1"));
    ASSERT_TRUE(waitFor([&] { return !stack_->presentingViewController(); }));
    EXPECT_EQ(storedOnlineAccountOf("mine"),
              std::string(kListThreeBank) + "/" + *accounts->accounts()[1]->identifier() + "/Savings");
    EXPECT_EQ(count("SELECT COUNT(*) FROM balance WHERE obBankCode = '" + std::string(kListThreeBank) + "'"), 1);
}

TEST_P(SaltedgeBankListTest, ARefusedConnectShowsTheErrorAndLetsAnotherBankBeTapped) {
    const auto list = showList();
    ASSERT_TRUE(list);
    ASSERT_TRUE(ui::input::type("saltedge.search", "Three"));
    ASSERT_TRUE(listed(list, kListThreeBank));
    // The relay is gone by the tap: the session cannot be made.
    server_.reset();
    ASSERT_TRUE(ui::input::tap("saltedge.bank." + std::string(kListThreeBank)));
    std::shared_ptr<ui::AlertController> alert;
    ASSERT_TRUE(waitFor([&] {
        alert = std::dynamic_pointer_cast<ui::AlertController>(stack_->presentedViewController());
        return alert != nullptr;
    }));
    EXPECT_TRUE(alert->title().empty());
    EXPECT_TRUE(alert->message() && !alert->message()->empty());
    EXPECT_FALSE(list->selectedBank());
    EXPECT_EQ(stack_->topViewController(), list);
    // The alert's Ok leaves the list as it was; another tap starts a new connect (once the
    // row's deselection has passed), refused again.
    alert->dismissViewControllerAnimated(false, nullptr);
    ui::testing::runUntilIdle();
    ASSERT_FALSE(stack_->presentedViewController());
    ASSERT_TRUE(ui::input::tap("saltedge.bank." + std::string(kListThreeBank)));
    EXPECT_TRUE(waitFor([&] {
        const auto again = std::dynamic_pointer_cast<ui::AlertController>(stack_->presentedViewController());
        return again && again != alert;
    }));
    EXPECT_FALSE(list->selectedBank());
}

TEST_P(SaltedgeBankListTest, NoTintOrAppearanceGivenChangesTheBlackOnWhiteLook) {
    const auto list = showList();
    ASSERT_TRUE(list);
    list->setCustomTintColor(cg::Color(1, 0, 0));
    list->setClassAppearanceView(AppearanceView::receiver<AppearanceView>());
    ASSERT_TRUE(ui::input::type("saltedge.search", "Fake"));
    ASSERT_TRUE(listed(list, kListThreeBank));
    list->applyTheme();
    ui::testing::runUntilIdle();
    EXPECT_EQ(list->customTintColor(), kListBlack);
    EXPECT_EQ(list->classAppearanceView()->type, std::type_index(typeid(WhiteAppearanceView)));
    EXPECT_EQ(list->preferredStatusBarStyle(), ui::StatusBarStyle::Default);
    EXPECT_EQ(list->view()->backgroundColor(), cg::Color(1, 1, 1));
    EXPECT_EQ(list->searchBar()->barTintColor(), kListBlack);
    EXPECT_EQ(stack_->navigationBar()->tintColor(), kListBlack);
    const auto cell = std::dynamic_pointer_cast<OBSaltedgeBankTableCell>(
        list->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->titleLabel()->textColor(), kListBlack);
    EXPECT_EQ(cell->detailLabel()->textColor(), kListBlack);
    EXPECT_EQ(cell->accessoryViewColor(), kListBlack.colorWithAlphaComponent(0.3));
    // Only the two Salt Edge sources are searched.
    for (const auto& item : list->items())
        if (const auto bank = std::dynamic_pointer_cast<banking::OBBank>(item))
            EXPECT_TRUE(bank->source() == 1 || bank->source() == 2) << bank->bankCode();
    // No header before a preferred list was shown, so no top line on the first row.
    EXPECT_TRUE(list->headers().empty());
    EXPECT_FALSE(UITableViewCellExtensions::topSeparator(*cell));
}

TEST_P(SaltedgeBankListTest, AnAccountListWhoseBankIsNotConnectedShowsTheErrorAndBindsNothing) {
    window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
    auto root = ui::create<ui::ViewController>();
    window_->setRootViewController(root);
    window_->makeKeyAndVisible();
    auto accounts = ui::create<OBAccountListViewController>();
    accounts->setBank(bankOf(kListThreeBank));
    accounts->setObConfigurationManager(manager_);
    accounts->setMode(OBAccountListViewController::kModeAddAccounts);
    stack_ = ui::create<ui::NavigationController>(accounts);
    root->presentViewController(stack_, false, nullptr);
    std::shared_ptr<ui::AlertController> alert;
    ASSERT_TRUE(waitFor([&] {
        alert = std::dynamic_pointer_cast<ui::AlertController>(stack_->presentedViewController());
        return alert != nullptr;
    }));
    EXPECT_TRUE(alert->title().empty());
    EXPECT_TRUE(alert->message() && !alert->message()->empty());
    EXPECT_FALSE(accounts->isLoaded());
    EXPECT_TRUE(accounts->accounts().empty());
    EXPECT_FALSE(accounts->doneItem()->isEnabled());
    // Done does nothing either way: no account is made, the bank is not the profile's.
    accounts->createButtonClick();
    EXPECT_EQ(count("SELECT COUNT(*) FROM balance WHERE obBankCode = '" + std::string(kListThreeBank) + "'"), 0);
    EXPECT_FALSE(router_->isBankConnectedForBank(bankOf(kListThreeBank), profile_));
    EXPECT_EQ(stack_->presentingViewController(), root);
}

INSTANTIATE_TEST_SUITE_P(Stores, SaltedgeBankListTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orv
