#pragma once

// Test support for the tablet's accounts screen (header only): the screen made as the program
// makes it on a tablet (inside its navigation stack, in the second tab of a tab bar) over a
// template profile, with stand-ins for every popover's content that record what they were
// given, and hooks that hand out a statement import, its help and the bank connection.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/features/accounts/register/BalanceViewLogic.h"
#include "app/features/accounts/tab/MainBalanceViewController_iPad.h"
#include "app/features/accounts/tab/testing/AccountsScreenTestFixture.h"
#include "app/kit/common/AccountPicking.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/TabBar.h"

namespace orv::testing {

// The add-transaction screen: what it was opened with.
class PadAddTransaction : public ViewController, public TransactionAddFlow {
public:
    void setCashFlow(const fnd::ObjectPtr&) override {}
    void setOpenByBalance(bool) override {}
    void setOpenBalanceList(bool) override {}
    void setAsset(const fnd::ObjectPtr&) override {}
    void setLiability(const fnd::ObjectPtr&) override {}
    void setTransactionTypePreset(int32_t) override {}
    void setParentCategory(const fnd::ObjectPtr&) override {}
    void setGuideValue(const fnd::ObjectPtr& value) override {
        guideValue = value;
        guideValueSet = true;
    }
    void setSkipStepSelectCategory(bool) override {}
    void setDelegate(std::weak_ptr<TransactionViewControllerDelegate>) override {}
    fnd::ObjectPtr guideValue;
    bool guideValueSet = false;
};

// The transaction editor: the item it edits in place or as new, and its delegate.
class PadTransactionEditor : public ViewController, public TransactionEditing {
public:
    void setItem(const fnd::ObjectPtr& transaction) override { item = transaction; }
    void setItemEditing(const fnd::ObjectPtr& transaction) override { editing = transaction; }
    void setCategoryOrTransactionType(const fnd::ObjectPtr&) override {}
    void setRootViewController(std::weak_ptr<ui::ViewController>) override {}
    void setDelegate(std::weak_ptr<TransactionViewControllerDelegate> value) override {
        transactionDelegate = std::move(value);
    }
    fnd::ObjectPtr item;
    fnd::ObjectPtr editing;
    std::weak_ptr<TransactionViewControllerDelegate> transactionDelegate;
};

// The account editor, as an application screen (it has a delegate).
class PadAccountEditor : public ViewController, public AccountEditing {
public:
    const std::shared_ptr<Balance>& balance() const override { return account; }
    void setBalance(std::shared_ptr<Balance> value) override { account = std::move(value); }
    void setIsNew(bool value) override { isNew = value; }
    void setSaveHandler(std::function<void()> handler) override { saveHandler = std::move(handler); }
    std::shared_ptr<Balance> account;
    std::optional<bool> isNew;
    std::function<void()> saveHandler;
};

class PadCategoryPicker : public ViewController, public CategoryPicking {
public:
    void setFlowType(int64_t type) override { flowType = type; }
    void setPickerAction(PickerAction value) override { action = std::move(value); }
    void stopLoading() override { ++stops; }
    int64_t flowType = 0;
    PickerAction action;
    int stops = 0;
};

class PadAccountPicker : public ViewController, public AccountPicking {
public:
    void setSelectType(int32_t type) override { selectType = type; }
    void setSelectBalanceHandler(BalanceHandler handler) override { this->handler = std::move(handler); }
    int32_t selectType = -1;
    BalanceHandler handler;
};

// A plain application screen standing for the statement import, its help and the connection.
class PadPlainScreen : public ViewController {
public:
    explicit PadPlainScreen(std::string name = {}) : name(std::move(name)) {}
    std::string name;
};

class PadTabHooks : public AccountsTabHooks {
public:
    std::shared_ptr<ui::ViewController> makeStatementImport(
        const std::shared_ptr<Balance>& account, const std::optional<std::string>& file,
        const std::shared_ptr<ui::ViewController>& root,
        std::function<void(bool)> endImport) override {
        calls.push_back("import " + (account ? account->name() : std::string("-")) + " " +
                        file.value_or("-"));
        importRoot = root;
        endImportHandler = std::move(endImport);
        auto screen = ui::create<PadPlainScreen>("import");
        importScreen = screen;
        return ui::create<ui::NavigationController>(screen);
    }
    std::shared_ptr<ui::ViewController> makeStatementImportHelp() override {
        calls.push_back("help");
        return ui::create<ui::NavigationController>(ui::create<PadPlainScreen>("help"));
    }
    std::shared_ptr<ui::ViewController> makeOnlineBankingConnect() override {
        calls.push_back("connect");
        return ui::create<PadPlainScreen>("connect");
    }

    std::weak_ptr<ui::ViewController> importRoot;
    std::weak_ptr<ui::ViewController> importScreen;
};

class PadAccountsScreenTest : public AccountsScreenTest {
protected:
    explicit PadAccountsScreenTest(Measurer measurer = Measurer::FixedWidth,
                                   const ui::Environment& environment = ui::Environment::pad())
        : AccountsScreenTest(measurer, environment) {
        AccountsScreenHooks::setShared(padHooks);
        ControllerRegistry::add(MainBalanceViewController_iPad::kAccountEditorID, [] {
            return std::static_pointer_cast<ui::ViewController>(
                ui::create<ui::NavigationController>(ui::create<PadAccountEditor>()));
        });
        ControllerRegistry::add(MainBalanceViewController_iPad::kTransactionEditorID,
                                [] { return ui::create<PadTransactionEditor>(); });
        ControllerRegistry::add(MainBalanceViewController_iPad::kAddTransactionID,
                                [] { return ui::create<PadAddTransaction>(); });
        ControllerRegistry::add(MainBalanceViewController_iPad::kCategoryPickerID, [] {
            return std::static_pointer_cast<ui::ViewController>(
                ui::create<ui::NavigationController>(ui::create<PadCategoryPicker>()));
        });
        ControllerRegistry::add(MainBalanceViewController_iPad::kAccountPickerID,
                                [] { return ui::create<PadAccountPicker>(); });
    }
    ~PadAccountsScreenTest() override {
        for (const char* identifier :
             {MainBalanceViewController_iPad::kAccountEditorID,
              MainBalanceViewController_iPad::kAddTransactionID,
              MainBalanceViewController_iPad::kCategoryPickerID,
              MainBalanceViewController_iPad::kAccountPickerID,
              MainBalanceViewController_iPad::kClassName}) {
            ControllerRegistry::remove(identifier);
        }
    }
    void TearDown() override {
        pad.reset();
        padTab.reset();
        AccountsScreenTest::TearDown();
    }

    // The screen made as the program makes it on a tablet, shown in the second tab.
    void makePadScreen() {
        window = ui::create<ui::Window>(ui::Environment::current().screenBounds());
        padTab = std::dynamic_pointer_cast<ui::NavigationController>(
            ControllerRegistry::instantiate(MainBalanceViewController_iPad::kClassName));
        ASSERT_TRUE(padTab);
        pad = std::dynamic_pointer_cast<MainBalanceViewController_iPad>(padTab->topViewController());
        ASSERT_TRUE(pad);
        auto other = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        tabs = ui::create<ui::TabBarController>();
        tabs->setViewControllers({other, padTab}, false);
        tabs->setSelectedIndex(1);
        if (shellLook) {
            // The bars and the ground under them as the shell draws them.
            testing::setShellRoot(*window, tabs);
        } else {
            window->setRootViewController(tabs);
        }
        window->makeKeyAndVisible();
        shell().setWindow(window);
        shell().setMainTabbarControllerView(tabs->view());
        shell().setCurrentTabBar(tabs->tabBar());
        settlePad();
    }
    void settlePad() {
        for (int round = 0; round < 6; ++round) {
            if (balances) {
                balances->balanceSumQueue()->waitUntilAllOperationsAreFinished();
                balances->statusQueue()->waitUntilAllOperationsAreFinished();
            }
            if (pad) {
                pad->viewLogic()->waitForLoads();
                pad->detailViewLogic()->waitForLoads();
            }
            ui::testing::runUntilIdle();
        }
        ui::testing::advance(0.5);
        ui::testing::runUntilIdle();
    }
    // A list row chosen as the table reports a tap.
    void selectPadRow(int64_t section, int64_t row) {
        pad->viewLogic()->tableViewDidSelectRowAtIndexPath(*pad->tableView(),
                                                           ui::IndexPath::forRow(row, section));
        ui::testing::advance(1);
        settlePad();
    }
    // The identifiers of a bar side's items, outer first ("-" for an unnamed spacer).
    static std::string ids(const std::vector<std::shared_ptr<ui::BarItemViewProvider>>& items) {
        std::string out;
        for (const auto& item : items) {
            auto bar = std::dynamic_pointer_cast<ui::BarButtonItem>(item);
            const std::string id = bar && !bar->accessibilityIdentifier().empty()
                                       ? bar->accessibilityIdentifier()
                                       : std::string("-");
            out += (out.empty() ? "" : " ") + id;
        }
        return out;
    }
    // The popover on top of the screen, or none.
    std::shared_ptr<ui::ViewController> shownPopover() {
        auto presented = pad->presentedViewController();
        return presented && presented->modalPresentationStyle() == ui::ModalPresentationStyle::Popover
                   ? presented
                   : nullptr;
    }
    double fade() { return padTab->view()->alpha(); }

    std::shared_ptr<PadTabHooks> padHooks = std::make_shared<PadTabHooks>();
    std::shared_ptr<ui::NavigationController> padTab;
    std::shared_ptr<MainBalanceViewController_iPad> pad;
};

}  // namespace orv::testing
