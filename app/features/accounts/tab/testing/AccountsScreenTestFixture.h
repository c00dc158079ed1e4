#pragma once

// Test support for the phone's accounts screen (header only): the screen made as the program
// makes it (inside its navigation stack, in the second tab of a tab bar) over a template
// profile, a recording application host, recording hooks for the statement import, the report
// and the online-banking screens, and stand-ins registered under the screen's segues.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/features/accounts/register/AccountsRegister.h"
#include "app/features/accounts/register/BalanceViewController.h"
#include "app/features/accounts/tab/AccountsTab.h"
#include "app/features/accounts/tab/MainBalanceViewController.h"
#include "app/features/accounts/tab/testing/AccountsTabTestFixture.h"
#include "app/features/accounts/views/AccountEditing.h"
#include "app/kit/services/BadgeManager.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv::testing {

// The application delegate as the accounts screen sees it.
class RecordingHost : public ui::ApplicationDelegate, public AccountsTabHosting {
public:
    void setMainBalanceController(std::shared_ptr<ui::ViewController> controller) override {
        registered = controller;
    }
    bool needShowOnlineBanking() const override { return needOnlineBanking; }
    void setNeedShowOnlineBanking(bool need) override { needOnlineBanking = need; }

    std::weak_ptr<ui::ViewController> registered;
    bool needOnlineBanking = false;
};

// The account editor as the screen's segues see it.
class FakeAccountEditor : public ui::ViewController, public AccountEditing {
public:
    const std::shared_ptr<Balance>& balance() const override { return account; }
    void setBalance(std::shared_ptr<Balance> value) override { account = std::move(value); }
    void setIsNew(bool value) override { isNew = value; }
    void setSaveHandler(std::function<void()> handler) override { saveHandler = std::move(handler); }

    std::shared_ptr<Balance> account;
    std::optional<bool> isNew;
    std::function<void()> saveHandler;
};

// The add flow and the editor a preview's add action opens.
class FakeAddFlow : public ui::ViewController, public TransactionAddFlow {
public:
    void setCashFlow(const fnd::ObjectPtr&) override {}
    void setOpenByBalance(bool) override {}
    void setOpenBalanceList(bool) override {}
    void setAsset(const fnd::ObjectPtr&) override {}
    void setLiability(const fnd::ObjectPtr&) override {}
    void setTransactionTypePreset(int32_t) override {}
    void setParentCategory(const fnd::ObjectPtr&) override {}
    void setGuideValue(const fnd::ObjectPtr& value) override { guideValue = value; }
    void setSkipStepSelectCategory(bool) override {}
    void setDelegate(std::weak_ptr<TransactionViewControllerDelegate>) override {}
    fnd::ObjectPtr guideValue;
};

class FakeTransactionEditor : public ui::ViewController, public TransactionEditing {
public:
    void setItem(const fnd::ObjectPtr&) override {}
    void setItemEditing(const fnd::ObjectPtr& transaction) override { editing = transaction; }
    void setCategoryOrTransactionType(const fnd::ObjectPtr&) override {}
    void setRootViewController(std::weak_ptr<ui::ViewController>) override {}
    void setDelegate(std::weak_ptr<TransactionViewControllerDelegate>) override {}
    fnd::ObjectPtr editing;
};

// The hooks of the views plus what the tab's destinations record.
class AccountsTabHooks : public RecordingScreenHooks {
public:
    void prepareStatementImport(ui::StoryboardSegue& segue, const std::shared_ptr<Balance>& account,
                                const std::optional<std::string>& file,
                                std::function<void(bool)> closeReturn,
                                std::function<void(bool)> endImport) override {
        calls.push_back("import " + segue.identifier() + " " +
                        (account ? account->name() : std::string("-")) + " " +
                        file.value_or("-"));
        closeReturnHandler = std::move(closeReturn);
        endImportHandler = std::move(endImport);
    }
    void prepareAccountsTabBanking(ui::StoryboardSegue& segue) override {
        calls.push_back("banking " + segue.identifier());
    }
    void startAutomaticBalanceUpdate() override { calls.push_back("automatic update"); }
    void openReport(ReportType type, const std::string& source) override {
        calls.push_back("report " + std::to_string(storedValue(type)) + " " + source);
    }
    std::shared_ptr<ui::ViewController> assetsLiabilitiesReport() override { return report; }
    bool canOpenAssetsLiabilitiesReport() override { return report != nullptr; }

    std::function<void(bool)> closeReturnHandler;
    std::function<void(bool)> endImportHandler;
    std::shared_ptr<ui::ViewController> report;
};

class AccountsScreenTest : public AccountsTabTest {
protected:
    explicit AccountsScreenTest(Measurer measurer = Measurer::FixedWidth,
                                const ui::Environment& environment = ui::Environment::phone())
        : AccountsTabTest(measurer, environment) {
        AccountsRegister::registerServices();
        AccountsTab::registerServices();
        AccountsScreenHooks::setShared(tabHooks);
        ui::Application::sharedApplication()->setDelegate(host);
        // The destinations only record what they were given; none is shown.
        for (const char* identifier :
             {MainBalanceViewController::kAddSegue, MainBalanceViewController::kEditSegue}) {
            ui::Segues::add(identifier, [this, identifier](const std::shared_ptr<ui::ViewController>& source) {
                editor = ui::create<FakeAccountEditor>();
                performed.push_back(identifier);
                return std::make_shared<ui::StoryboardSegue>(identifier, source, editor,
                                                             ui::StoryboardSegue::Kind::Custom);
            });
        }
        ui::Segues::add(MainBalanceViewController::kRegisterSegue,
                        [this](const std::shared_ptr<ui::ViewController>& source) {
                            registerScreen = ui::create<BalanceViewController>();
                            performed.push_back(MainBalanceViewController::kRegisterSegue);
                            return std::make_shared<ui::StoryboardSegue>(
                                MainBalanceViewController::kRegisterSegue, source, registerScreen,
                                ui::StoryboardSegue::Kind::Custom);
                        });
        for (const char* identifier :
             {MainBalanceViewController::kOfxSegue, MainBalanceViewController::kOfxHelpSegue,
              MainBalanceViewController::kConnectSegue, MainBalanceViewController::kBankListSegue}) {
            ui::Segues::add(identifier, [this, identifier](const std::shared_ptr<ui::ViewController>& source) {
                performed.push_back(identifier);
                return std::make_shared<ui::StoryboardSegue>(identifier, source,
                                                             ui::create<ui::ViewController>(),
                                                             ui::StoryboardSegue::Kind::Custom);
            });
        }
        ControllerRegistry::add(TransactionAddFlow::kControllerID,
                                [] { return ui::create<FakeAddFlow>(); });
        ControllerRegistry::add(TransactionEditing::kControllerID,
                                [] { return ui::create<FakeTransactionEditor>(); });
    }
    ~AccountsScreenTest() override {
        ui::Application::sharedApplication()->setDelegate(nullptr);
        for (const char* identifier :
             {MainBalanceViewController::kAddSegue, MainBalanceViewController::kEditSegue,
              MainBalanceViewController::kRegisterSegue, MainBalanceViewController::kOfxSegue,
              MainBalanceViewController::kOfxHelpSegue, MainBalanceViewController::kConnectSegue,
              MainBalanceViewController::kBankListSegue}) {
            ui::Segues::remove(identifier);
        }
        ControllerRegistry::remove(TransactionAddFlow::kControllerID);
        ControllerRegistry::remove(TransactionEditing::kControllerID);
        ControllerRegistry::remove(MainBalanceViewController::kClassName);
    }
    void TearDown() override {
        accounts.reset();
        accountsTab.reset();
        AccountsTabTest::TearDown();
    }

    // The screen made as the program makes it, in the second tab; the first tab selected unless
    // `select`.
    // Whether makeScreen dresses the tabs in the theme's bar look as the shell does (for
    // renderings in a theme that has its screen backgrounds).
    bool shellLook = false;
    void makeScreen(bool select = true) {
        window = ui::create<ui::Window>(ui::Environment::current().screenBounds());
        accountsTab = std::dynamic_pointer_cast<ui::NavigationController>(
            ControllerRegistry::instantiate(MainBalanceViewController::kClassName));
        ASSERT_TRUE(accountsTab);
        accounts = std::dynamic_pointer_cast<MainBalanceViewController>(
            accountsTab->topViewController());
        ASSERT_TRUE(accounts);
        auto other = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        tabs = ui::create<ui::TabBarController>();
        tabs->setViewControllers({other, accountsTab}, false);
        tabs->setSelectedIndex(select ? 1 : 0);
        if (shellLook) {
            // The bars and the ground under them as the shell's tab bar draws them.
            testing::setShellRoot(*window, tabs);
        } else {
            window->setRootViewController(tabs);
        }
        window->makeKeyAndVisible();
        shell().setWindow(window);
        shell().setMainTabbarControllerView(tabs->view());
        settleScreen();
    }
    void settleScreen() {
        for (int round = 0; round < 6; ++round) {
            if (balances) {
                balances->balanceSumQueue()->waitUntilAllOperationsAreFinished();
                balances->statusQueue()->waitUntilAllOperationsAreFinished();
            }
            if (accounts) {
                accounts->viewLogic()->waitForLoads();
            }
            ui::testing::runUntilIdle();
        }
    }
    // A row chosen as the table reports a tap.
    void selectRow(int64_t section, int64_t row) {
        accounts->viewLogic()->tableViewDidSelectRowAtIndexPath(*accounts->tableView(),
                                                                ui::IndexPath::forRow(row, section));
        // The row's deselection animation runs first.
        ui::testing::advance(1);
        settleScreen();
    }
    std::shared_ptr<ui::BarButtonItem> left() {
        return std::dynamic_pointer_cast<ui::BarButtonItem>(
            accounts->navigationItem()->leftBarButtonItem());
    }
    std::shared_ptr<ui::BarButtonItem> right() {
        return std::dynamic_pointer_cast<ui::BarButtonItem>(
            accounts->navigationItem()->rightBarButtonItem());
    }
    std::string bar() {
        auto l = left();
        auto r = right();
        return (l ? l->accessibilityIdentifier() : std::string("-")) + " " +
               (r ? r->accessibilityIdentifier() : std::string("-")) + " " +
               accounts->navigationItem()->title();
    }
    static void setBankingBadges(bool list, bool tab) {
        auto& defaults = OVUserDefaults::standardUserDefaults();
        defaults.setBool(list, BadgeManager::kBankingNeedShowKey);
        defaults.setBool(tab, BadgeManager::kBankingNeedShowInTabbarKey);
    }

    std::shared_ptr<AccountsTabHooks> tabHooks = std::make_shared<AccountsTabHooks>();
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::shared_ptr<ui::NavigationController> accountsTab;
    std::shared_ptr<MainBalanceViewController> accounts;
    std::shared_ptr<FakeAccountEditor> editor;
    std::shared_ptr<BalanceViewController> registerScreen;
    std::vector<std::string> performed;
};

}  // namespace orv::testing
