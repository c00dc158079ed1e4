/*
 * Connects the statement import to the rest of the application. registerServices enters the
 * screens' classes, layouts, controller identifiers and segues, and optionally the hooks object
 * through which the accounts screens reach the import. Each hook that needs data looks up the
 * logic of the open profile at the time of the call, so nothing of a profile is kept here, and
 * without an open profile it answers with zero, an empty list or no action. The hooks that make
 * screens go through the same registry, so registerServices has to run before them.
 */
#include "app/features/import/statements/OfxImportScreens.h"

#include "app/domain/import/ofx/OfxBalance.h"
#include "app/domain/import/ofx/ImportTransactionLogLogic.h"
#include "app/domain/import/ofx/OfxBalanceLogic.h"
#include "app/features/import/statements/MainOfxViewController.h"
#include "app/features/import/statements/OfxHelpViewController.h"
#include "app/features/import/statements/OfxTransactionViewController.h"
#include "app/core/model/Balance.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"

namespace orv {

namespace {

namespace resize = ui::Autoresizing;

// Looks the class up by `T::kClassName` first, so a repeated registerServices registers no class
// twice. Only classes are guarded this way; the layouts, controllers and segues are added again on
// each call.
template <typename T, typename Super>
void registerClassOnce() {
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, Super>(T::kClassName);
    }
}

// Null when there is no model environment or no profile provider, so callers test the result.
// Asking anew each time makes the answer follow a change of profile.
std::shared_ptr<OfxBalanceLogic> balanceLogic() {
    auto environment = ModelEnvironment::shared();
    auto provider = environment ? environment->openProfileProvider() : nullptr;
    return provider ? provider->getLogic<OfxBalanceLogic>() : nullptr;
}

std::shared_ptr<ImportTransactionLogLogic> importLogLogic() {
    auto environment = ModelEnvironment::shared();
    auto provider = environment ? environment->openProfileProvider() : nullptr;
    return provider ? provider->getLogic<ImportTransactionLogLogic>() : nullptr;
}

// A screen whose view is one grouped table filling it.
template <typename Screen>
ui::Layouts::TopLevelObjects buildTableScreen(ui::LayoutContext& context,
                                              const std::string& tableIdentifier) {
    auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
    root->setBackgroundColor(cg::Color::clear());
    auto table = context.make<ui::TableView>(fnd::Rect(0, 0, 375, 667), ui::TableViewStyle::Grouped);
    // The 375 by 667 frame is only a starting size: with flexible width and height the table goes
    // on filling the root as that is resized.
    table->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
    table->setBackgroundColor(cg::Color::clear());
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setAccessibilityIdentifier(tableIdentifier);
    root->addSubview(table);
    // An owner of another class gets no table set. MainOfxViewController holds its table weakly,
    // so the table lives on through the view tree returned here, not through the screen.
    if (auto owner = context.ownerAs<Screen>()) {
        owner->setTableView(table);
    }
    return {root};
}

ui::Layouts::TopLevelObjects buildHelpScreen(ui::LayoutContext& context) {
    auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
    root->setBackgroundColor(cg::Color::clear());
    // A margin of 15 points on each side: 375 - 2 * 15 = 345 wide and 667 - 2 * 15 = 637 high.
    // Only width and height are flexible, so the margins stay when the root is resized.
    auto text = context.make<ui::TextView>(fnd::Rect(15, 15, 345, 637));
    text->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
    text->setEditable(false);
    text->setBackgroundColor(cg::Color::clear());
    text->setAccessibilityIdentifier("help.text");
    root->addSubview(text);
    if (auto owner = context.ownerAs<OfxHelpViewController>()) {
        owner->setNoDataLabel(text);
    }
    return {root};
}

std::shared_ptr<ui::StoryboardSegue> pushSegue(const char* identifier,
                                               const std::shared_ptr<ui::ViewController>& source,
                                               std::shared_ptr<ui::ViewController> destination) {
    return std::make_shared<ui::StoryboardSegue>(identifier, source, std::move(destination));
}

}  // namespace

// MARK: Hooks

double OfxAccountsScreenHooks::statementBalance(const Balance& account) const {
    auto logic = balanceLogic();
    auto record = logic ? logic->getObjectByBalancePrimaryKey(account.primaryKey()) : nullptr;
    // Zero stands for no open profile and for an account without a statement record as well as for
    // a true zero balance; a caller can't tell them apart. An account whose last statement closed
    // at 2000 gives 2000.
    return record ? record->ofxBalance() : 0;
}

void OfxAccountsScreenHooks::createAdjustmentForBalance(const std::shared_ptr<Balance>& account) {
    // Without an open profile or an account nothing happens. The logic's result is dropped, since
    // the hook has no return value to pass it on.
    if (auto logic = balanceLogic(); logic && account) {
        (void)logic->createAdjustmentForBalance(account);
    }
}

void OfxAccountsScreenHooks::ignoreAdjustmentForBalance(const std::shared_ptr<Balance>& account) {
    if (auto logic = balanceLogic(); logic && account) {
        (void)logic->ignoreAdjustmentForBalance(account);
    }
}

std::vector<std::shared_ptr<Transaction>> OfxAccountsScreenHooks::lastImportedTransactionsArray(
    const std::shared_ptr<Balance>& account) {
    auto logic = importLogLogic();
    // The account is handed on as it came, null included; only a missing profile gives the empty
    // list here.
    return logic ? logic->lastImportedTransactionsArray(account)
                 : std::vector<std::shared_ptr<Transaction>>{};
}

std::vector<std::shared_ptr<Transaction>> OfxAccountsScreenHooks::duplicateTransactionArray(
    const std::shared_ptr<Balance>& account) {
    auto logic = importLogLogic();
    // Unlike the last import's list, a null account is answered here with an empty list and never
    // reaches the logic.
    return logic && account ? logic->duplicateTransactionArray(account)
                            : std::vector<std::shared_ptr<Transaction>>{};
}

void OfxAccountsScreenHooks::prepareStatementImport(ui::StoryboardSegue& segue,
                                                    const std::shared_ptr<Balance>& account,
                                                    const std::optional<std::string>& fileToOpen,
                                                    std::function<void(bool)> closeReturnHandler,
                                                    std::function<void(bool)> endImportHandler) {
    auto destination = segue.destinationViewController();
    // The destination may be the list itself, as the segue registered below makes it, or a
    // navigation controller holding it, so the container is opened first.
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(destination)) {
        destination = navigation->topViewController();
    }
    auto list = std::dynamic_pointer_cast<MainOfxViewController>(destination);
    // A segue to any other screen, or to an empty navigation controller, is left untouched, and
    // the handlers passed in are dropped.
    if (!list) {
        return;
    }
    list->setBalance(account);
    list->setFileToOpen(fileToOpen);
    list->setCloseReturnHandler(std::move(closeReturnHandler));
    list->setEndImportHandler(std::move(endImportHandler));
}

std::shared_ptr<ui::ViewController> OfxAccountsScreenHooks::makeStatementImport(
    const std::shared_ptr<Balance>& account, const std::optional<std::string>& fileToOpen,
    const std::shared_ptr<ui::ViewController>& root, std::function<void(bool)> endImportHandler) {
    auto navigation = ControllerRegistry::instantiate(MainOfxViewController::kNavigationID);
    auto stack = std::dynamic_pointer_cast<ui::NavigationController>(navigation);
    // Anything but a navigation controller with the statement list on top ends in null, so callers
    // must check the result before presenting it.
    auto list = stack ? std::dynamic_pointer_cast<MainOfxViewController>(stack->topViewController())
                      : nullptr;
    if (!list) {
        return nullptr;
    }
    list->setBalance(account);
    list->setFileToOpen(fileToOpen);
    // The tablet's list needs the root screen because the fade on it goes before the popover
    // closes. No close-return handler is set, as that one serves the phone's Cancel.
    list->setRootViewController(root);
    list->setEndImportHandler(std::move(endImportHandler));
    // The container is returned, not the list, so that the list is shown with its navigation bar
    // and can push the preview.
    return navigation;
}

std::shared_ptr<ui::ViewController> OfxAccountsScreenHooks::makeStatementImportHelp() {
    // `needClose` keeps its default of false, so this help adds no close button and removes no
    // screen from the stack.
    return ControllerRegistry::instantiate(OfxHelpViewController::kClassName);
}

// MARK: Registration

void OfxImportScreens::registerServices(bool registerHooks) {
    registerClassOnce<MainOfxViewController, ui::ViewController>();
    registerClassOnce<OfxTransactionViewController, ui::ViewController>();
    registerClassOnce<OfxHelpViewController, ui::ViewController>();
    // Layouts are entered under the same `kClassName` as the classes above, so a screen added here
    // needs both entries under one name.
    ui::Layouts::add(MainOfxViewController::kClassName, [](ui::LayoutContext& context) {
        return buildTableScreen<MainOfxViewController>(context, "statements.table");
    });
    ui::Layouts::add(OfxTransactionViewController::kClassName, [](ui::LayoutContext& context) {
        return buildTableScreen<OfxTransactionViewController>(context, "ofx.table");
    });
    ui::Layouts::add(OfxHelpViewController::kClassName, buildHelpScreen);

    // The factory runs for each request, so every import flow starts with a new list in a new
    // navigation controller and no state is carried over from an earlier one.
    ControllerRegistry::add(MainOfxViewController::kNavigationID, [] {
        return std::static_pointer_cast<ui::ViewController>(
            ui::create<ui::NavigationController>(ui::create<MainOfxViewController>()));
    });
    ControllerRegistry::add(OfxTransactionViewController::kClassName, [] {
        return std::static_pointer_cast<ui::ViewController>(ui::create<OfxTransactionViewController>());
    });
    ControllerRegistry::add(OfxHelpViewController::kClassName, [] {
        return std::static_pointer_cast<ui::ViewController>(ui::create<OfxHelpViewController>());
    });
    // Here the list comes without a navigation controller of its own, since the phone pushes it
    // onto the stack already there; `kNavigationID` above gives the wrapped form for the tablet.
    ui::Segues::add(MainOfxViewController::kSegue,
                    [](const std::shared_ptr<ui::ViewController>& source) {
                        return pushSegue(MainOfxViewController::kSegue, source,
                                         ui::create<MainOfxViewController>());
                    });
    ui::Segues::add(MainOfxViewController::kPreviewSegue,
                    [](const std::shared_ptr<ui::ViewController>& source) {
                        return pushSegue(MainOfxViewController::kPreviewSegue, source,
                                         ui::create<OfxTransactionViewController>());
                    });
    // This makes a plain help screen; whether it takes the list's place is for the source to say
    // through `needClose` before the help's view loads.
    ui::Segues::add(MainOfxViewController::kHelpSegue,
                    [](const std::shared_ptr<ui::ViewController>& source) {
                        return pushSegue(MainOfxViewController::kHelpSegue, source,
                                         ui::create<OfxHelpViewController>());
                    });
    // With false the screens can be opened but the accounts screens' hooks stay as they were. The
    // hooks object has no fields, so one shared instance serves all callers.
    if (registerHooks) {
        AccountsScreenHooks::add("OfxImportScreens", std::make_shared<OfxAccountsScreenHooks>());
    }
}

}  // namespace orv
