// The account selection on a real ledger: what each mode ticks and offers, what Done and a tap
// write, how a load error or an empty bank leaves the screen, the footer's height and the row's
// amount.

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/domain/banking/configuration/OBConfigurationManager.h"
#include "app/domain/banking/providers/OBErrorStorage.h"
#include "app/domain/banking/router/OBAccountsLogic.h"
#include "app/domain/banking/router/OBBanksLogic.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/banking/router/testing/RouterTestSupport.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/features/banking/base/OBAccountListViewController.h"
#include "app/features/banking/base/OBAccountTableCell.h"
#include "app/features/banking/base/OBBankListViewController.h"
#include "app/features/banking/base/OBErrorAlertMaker.h"
#include "app/features/banking/connect/OBErrorsAlertFactory.h"
#include "app/features/banking/flow/OBConnectionsCoordinator.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIKitViews.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/SandboxFolder.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv {
namespace {

using Case = OBPartnersProviderError::Case;
using AccountList = std::vector<std::shared_ptr<banking::OBAccount>>;

// A provider whose accounts load answers the scripted accounts (or error).
class AccountsProvider : public testing::ScriptedBankProvider {
public:
    using ScriptedBankProvider::ScriptedBankProvider;
    // Answers before the call returns, with the accounts and the error together. A test scripts a
    // load by setting `accounts` or `errorAnswer` before it shows the list.
    void loadAccountsWithBank(const BankPtr& bank, bool isReloading,
                              AccountsCompletion completion) override {
        // Recorded as the scripted provider does; its own answer is dropped for the script's.
        ScriptedBankProvider::loadAccountsWithBank(bank, isReloading,
                                                   [](const auto&, const auto&) {});
        completion(accounts, errorAnswer);
    }
    // Starts as an empty list and not as nullopt, so a load left unscripted answers like a bank
    // without accounts.
    std::optional<AccountList> accounts = AccountList{};
};

// Stands for an open account editor by its class name.
class EditorStandIn : public ui::ViewController {
public:
    using ui::ViewController::ViewController;
    std::string className() const override { return "BalanceEditViewController"; }
};

// Writes each request down as one string, such as "update bank0", so a single comparison covers
// the kind, the bank, the order and the number of requests.
class ListDelegate : public OBAccountListViewControllerDelegate {
public:
    void needUpdateBankConnection(const std::shared_ptr<banking::OBBank>& bank) override {
        calls.push_back("update " + bank->bankCode());
    }
    void needReconnectBank(const std::shared_ptr<banking::OBBank>& bank) override {
        calls.push_back("reconnect " + bank->bankCode());
    }
    std::vector<std::string> calls;
};

// Makes an account as the provider would list it. The bank is "harbour" whatever bank the list is
// shown for, and the source 1 is the number that `direct` and the test banks are built with.
std::shared_ptr<banking::OBAccount> bankAccount(const std::string& identifier,
                                                const std::string& name,
                                                const std::string& type = "checking",
                                                double balance = 120) {
    OBAccountValues values;
    values.identifier = identifier;
    values.name = name;
    values.type = type;
    values.bankName = "Bank harbour";
    values.bankCode = "harbour";
    values.source = 1;
    auto account = banking::OBAccount::accountWithValues(values);
    account->setBalance(balance);
    return account;
}

// Puts the list on a ledger profile and a router whose one provider is scripted. The list reaches
// its surroundings through the static environment, whose closures read the fixture's members when
// they are called, so a test can still set `signedIn` after SetUp. Windows, presentation and the
// run loop are driven by the helpers below.
class AccountListTest : public testing::RouterProfileTest {
protected:
    void SetUp() override {
        RouterProfileTest::SetUp();
        // The sandbox folder stands before the defaults are reset here, and TearDown resets them
        // again before it takes the folder down, so both resets happen inside the sandbox.
        sandbox_.setUpFolder();
        OVUserDefaults::resetStandardUserDefaults();
        ActivityManager::resetSharedInstance();
        // The same provider list goes to the router and to its banks and accounts logic, so all
        // three end up at `direct`.
        const std::vector<OBCommonProvidersLogic::ProviderPtr> providers{direct};
        router = std::make_shared<OBCommonProvidersLogic>(
            providers, std::make_shared<OBBanksLogic>(providers),
            std::make_shared<OBAccountsLogic>(providers, accountList), nullptr);
        manager->setObProvidersLogic(router);
        manager->setErrorStorage(std::make_shared<OBErrorStorage>());
        OBAccountListViewController::Environment environment;
        environment.openProfile = [this] { return profile; };
        environment.balanceLogic = [this] { return balances; };
        environment.signedInUserId = [this] { return signedIn; };
        environment.transactionsDelegate = [] { return std::shared_ptr<OBTransactionsDelegate>(); };
        // Ends with a slash, because the footer's links put "terms/" and "privacy/" straight after
        // it.
        environment.homePageURL = [] { return std::string("https://orvane.test/"); };
        OBAccountListViewController::setEnvironment(environment);

        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        root_ = ui::create<ui::ViewController>();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        // The environment is static and its closures hold `this`, so it has to be emptied before
        // the fixture goes. The alert maker and the support sender are static as well and would
        // otherwise reach the next test.
        OBAccountListViewController::setEnvironment({});
        OBErrorAlertMaker::setMaker(nullptr);
        OBSupportRequest::setSender(nullptr);
        // The root goes first, then the window, and the queue is drained last, so blocks still
        // waiting run while the fixture's members exist.
        window_->setRootViewController(nullptr);
        window_.reset();
        ui::testing::runUntilIdle();
        ActivityManager::resetSharedInstance();
        OVUserDefaults::resetStandardUserDefaults();
        sandbox_.tearDownFolder();
        RouterProfileTest::TearDown();
    }

    // The list in `mode` on top of `below`, presented over the root; waits for its load to end.
    std::shared_ptr<OBAccountListViewController> show(
        OBControllerMode mode, std::vector<std::shared_ptr<ui::ViewController>> below = {},
        std::shared_ptr<Balance> balance = nullptr, const std::string& bankCode = "harbour") {
        // The bank, mode, ledger account and delegate are set before the list is presented,
        // because its load starts from them.
        auto list = ui::create<OBAccountListViewController>();
        list->setBank(testing::testBankOf(bankCode, 1));
        list->setObConfigurationManager(manager);
        list->setMode(mode);
        list->setBalance(std::move(balance));
        list->setDelegate(delegate);
        below.push_back(list);
        stack_ = ui::create<ui::NavigationController>(below.front());
        // The navigation controller is built with the lowest screen. When there are more, the
        // whole stack is set in one step, which leaves the list on top without separate pushes.
        if (below.size() > 1) {
            stack_->setViewControllers(below, false);
        }
        root_->presentViewController(stack_, false, nullptr);
        // A load counts as ended when the provider has been asked and the table is visible. Calls
        // recorded for an earlier list satisfy the first half at once unless the test has cleared
        // them. The result is not checked here, so a load that does not settle shows in the
        // caller's own assertions.
        settle([&] { return direct->count("loadAccounts") > 0 && !list->tableView()->isHidden(); });
        ui::testing::runUntilIdle();
        return list;
    }
    // Drains the UI's pending work before each look at the condition, so transitions and posted
    // blocks move on between looks. The condition runs repeatedly and must have no side effects.
    // Gives false when it has not held within the limit.
    bool settle(const std::function<bool()>& condition) {
        return fnd::RunLoop::main().runUntil(
            [&] {
                ui::testing::runUntilIdle();
                return condition();
            },
            20);
    }
    // Follows the chain of presented controllers from the stack up to the topmost one. The answer
    // is null when that one is not an alert, which covers a stack with nothing presented over it
    // and no stack at all.
    std::shared_ptr<ui::AlertController> shownAlert() const {
        auto top = std::dynamic_pointer_cast<ui::ViewController>(stack_);
        while (top && top->presentedViewController()) {
            top = top->presentedViewController();
        }
        return std::dynamic_pointer_cast<ui::AlertController>(top);
    }
    // A failed assertion in here leaves only this helper; the test that called it carries on with
    // its next line.
    void tapRow(const std::shared_ptr<OBAccountListViewController>& list, size_t row) {
        const auto tapped = ui::input::tapRow(list->tableView(), {0, int64_t(row)});
        ASSERT_TRUE(tapped);
        ui::testing::runUntilIdle();
    }
    // The query has to yield a number, as std::stoll throws on text without one.
    int64_t count(const std::string& sql) { return std::stoll(text(sql)); }
    // Takes whatever is presented off the root once its transitions have ended.
    void closeAll() {
        ui::testing::runUntilIdle();
        root_->dismissViewControllerAnimated(false, nullptr);
        // Waits for the dismissal to end, so that the next show() can present over the root again.
        ASSERT_TRUE(settle([&] { return !root_->presentedViewController(); }));
    }

    fnd::testing::SandboxFolder sandbox_;
    ui::testing::EnvironmentScope scope_;
    std::shared_ptr<AccountsProvider> direct = std::make_shared<AccountsProvider>(1, "orvane-se");
    std::shared_ptr<OBCommonProvidersLogic> router;
    std::shared_ptr<OBConfigurationManager> manager =
        std::make_shared<OBConfigurationManager>(nullptr);
    std::shared_ptr<ListDelegate> delegate = std::make_shared<ListDelegate>();
    std::optional<std::string> signedIn;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<ui::NavigationController> stack_;
};

// Modes 4 and 5: accounts bound already (by identifier, or by name after the bank renamed it)
// are ticked, dimmed and deaf; all others start ticked; Done follows the ticks and runs once.
TEST_F(AccountListTest, CreatingModesTickTheNewAccountsAndDoneMakesThemOnce) {
    // onlineBalance binds the account to an identifier made from its key, here "prov-kept" and
    // "prov-renamed". The bank then lists "prov-kept" under another name and "renamed" under
    // another identifier, so one row can match only by identifier and the other only by name.
    onlineBalance("kept", "harbour", 1);     // bound to "prov-kept"
    onlineBalance("renamed", "harbour", 1);  // bound to "prov-renamed", now reissued
    direct->accounts =
        AccountList{bankAccount("prov-kept", "other name"), bankAccount("new-id", "renamed"),
                    bankAccount("a", "Savings"), bankAccount("b", "Card", "credit_card")};
    // Taken over as the owner of the accounts that Done makes, which is read back from the ledger
    // below.
    signedIn = "user-7";
    const auto list = show(OBAccountListViewController::kModeAddAccounts);
    ASSERT_TRUE(list->isLoaded());
    // Holds the accounts bound before and not all ticked ones: "Savings" and "Card" are ticked as
    // well, as the loop below shows, but are missing here.
    EXPECT_EQ(list->selectedIdentifiersArray(), (std::vector<std::string>{"prov-kept", "new-id"}));
    for (size_t row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(list->isChosen(row));
        const auto cell = list->tableView()->cellForRowAtIndexPath({0, int64_t(row)});
        ASSERT_TRUE(cell);
        EXPECT_DOUBLE_EQ(cell->alpha(), row < 2 ? 0.5 : 1.0);
    }
    // A bound account ignores the tap; the others untick, and Done goes with the last.
    tapRow(list, 0);
    EXPECT_TRUE(list->isChosen(0));
    ASSERT_TRUE(list->doneItem()->isEnabled());
    // With "Savings" unticked, "Card" still keeps Done enabled. Unticking "Card" too disables it,
    // although rows 0 and 1 still read as chosen, so bound rows do not count for Done. Ticking
    // "Savings" again leaves it as the only account to be made.
    tapRow(list, 2);
    EXPECT_TRUE(list->doneItem()->isEnabled());
    tapRow(list, 3);
    EXPECT_FALSE(list->isChosen(3));
    EXPECT_FALSE(list->doneItem()->isEnabled());
    tapRow(list, 2);
    ASSERT_TRUE(list->doneItem()->isEnabled());

    // The second call stands for a double tap. The single bankUsed and the single transactions
    // load checked below show that it did nothing.
    list->createButtonClick();
    list->createButtonClick();
    ASSERT_TRUE(settle([&] { return !stack_->presentingViewController(); }));
    // Three rows are "kept", "renamed" and the new "Savings"; "Card" was unticked and is not made.
    EXPECT_EQ(count("SELECT COUNT(*) FROM balance WHERE obBankCode = 'harbour' AND isDeleted = 0"),
              3);
    EXPECT_EQ(text("SELECT obAccountOwnerUserId FROM balance WHERE obAccountIdentifier = 'a'"),
              "user-7");
    // Mode 4 leaves the renamed binding as it was.
    EXPECT_EQ(count("SELECT COUNT(*) FROM balance WHERE obAccountIdentifier = 'prov-renamed'"), 1);
    EXPECT_EQ(direct->count("bankUsed harbour"), 1u);
    // One load of the bank's accounts, the new one and those bound before.
    ASSERT_TRUE(direct->waitFor("loadTransactions harbour", 1));
    EXPECT_EQ(direct->count("loadTransactions"), 1u);
}

// Done on a tablet closes the presented stack once: its own dismissal is the stack's, so no
// second dismissal meets the first one's transition (the platform refuses it and says so),
// and the presenter is free again once it ends.
TEST_F(AccountListTest, DoneOnATabletClosesThePresentedStackOnce) {
    const auto before = ui::Environment::current();
    ui::Environment::setCurrent(ui::Environment::pad());
    direct->accounts = AccountList{bankAccount("a", "Savings"), bankAccount("b", "Checking")};
    const auto list = show(OBAccountListViewController::kModeAddAccounts);
    ASSERT_TRUE(list->isLoaded());
    ASSERT_TRUE(list->doneItem()->isEnabled());
    ::testing::internal::CaptureStderr();
    // Only the output from here until the stack has closed is captured, so messages from the
    // set-up cannot affect the check.
    list->createButtonClick();
    const bool closed = settle([&] { return !root_->presentedViewController(); });
    // The capture ends and the environment is put back before the next assertion, which leaves the
    // test when it fails and would otherwise skip both.
    const std::string said = ::testing::internal::GetCapturedStderr();
    ui::Environment::setCurrent(before);
    ASSERT_TRUE(closed);
    // A refused second dismissal shows in this message and not in the final state, so the wording
    // on stderr is what gets checked.
    EXPECT_EQ(said.find("while a transition is in progress"), std::string::npos) << said;
    EXPECT_EQ(count("SELECT COUNT(*) FROM balance WHERE obBankCode = 'harbour' AND isDeleted = 0"),
              2);
}

// Mode 5 first re-identifies: each account bound for the bank takes the identifier of the
// loaded account of its name, and every one so matched starts its history afresh; one whose
// name the bank no longer lists keeps both.
TEST_F(AccountListTest, RenewingModeGivesRenamedAccountsTheirNewIdentifierAndAnEmptyCursor) {
    // The three accounts start with the identifiers "prov-kept", "prov-renamed" and "prov-gone",
    // each with a cursor of its own. The bank lists the first unchanged, the second under "new-id"
    // and the third not at all.
    onlineBalance("kept", "harbour", 1);
    onlineBalance("renamed", "harbour", 1);
    onlineBalance("gone", "harbour", 1);
    direct->accounts = AccountList{bankAccount("prov-kept", "kept"),
                                   bankAccount("new-id", "renamed"), bankAccount("c", "Savings")};
    const auto list = show(OBAccountListViewController::kModeRenewAccounts);
    ASSERT_TRUE(list->isLoaded());
    // Identifier and cursor are compared as one text. IFNULL is needed because joining with NULL
    // gives NULL in SQL; with it, a null and an empty cursor both read as "new-id|".
    EXPECT_EQ(text("SELECT obAccountIdentifier || '|' || IFNULL(obCursor, '') FROM balance "
                   "WHERE primaryKey = 'renamed'"),
              "new-id|");
    // The identifier was right already, yet the cursor is emptied too: the match by name decides,
    // not a change of identifier.
    EXPECT_EQ(text("SELECT obAccountIdentifier || '|' || IFNULL(obCursor, '') FROM balance "
                   "WHERE primaryKey = 'kept'"),
              "prov-kept|");
    // No loaded account bears the name "gone", so the old identifier and cursor both stay.
    EXPECT_EQ(text("SELECT obAccountIdentifier || '|' || IFNULL(obCursor, '') FROM balance "
                   "WHERE primaryKey = 'gone'"),
              "prov-gone|cursor-gone");
    // Done has not been pressed in this test, so the re-identification after the load is what
    // reports the bank as used.
    EXPECT_EQ(direct->count("bankUsed harbour"), 1u);
    // Fails only if the row is ticked as a new account; being unticked, or ticked as a bound one,
    // both pass.
    EXPECT_FALSE(list->isChosen(0) && !list->isAlreadyBound(0));
    EXPECT_TRUE(list->isChosen(2));
    EXPECT_FALSE(list->isAlreadyBound(2));
}

// Mode 0: a tap binds only a bank account of the ledger account's kind, then goes back to an
// open editor (unsaved), or from a bank list saves, loads and closes, or else returns to the root.
TEST_F(AccountListTest, BindingTapTakesTheWayItsStackOffers) {
    // `tapped` is an index into the two accounts loaded for each row: 0 is the checking account, 1
    // the credit card. `bound` speaks of the ledger account in memory, `saved` of its row in the
    // database.
    struct Row {
        const char* name;
        std::string below;  // "editor", "banks" or "plain"
        size_t tapped;
        bool bound;
        bool saved;
    };
    const std::vector<Row> rows{
        {"a card for a cash account does nothing", "banks", 1, false, false},
        {"back to the editor, which saves", "editor", 0, true, false},
        {"from a bank list: saved and loaded", "banks", 0, true, true},
        {"neither: back to the root", "plain", 0, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The name joins the stack's kind and the tapped row, such as "mine-banks1" and
        // "mine-banks0", so the two cases over a bank list get separate ledger accounts.
        const auto account = addAccount(
            std::string("mine-") + row.below + std::to_string(row.tapped), Balance::kCashFlow, 0);
        // Names of their own: an earlier row's binding stays on its ledger account in memory.
        direct->accounts =
            AccountList{bankAccount("x-" + account->primaryKey(), account->primaryKey()),
                        bankAccount("card-" + account->primaryKey(),
                                    "Card " + account->primaryKey(), "credit_card")};
        // Forgets the calls of the row before, which could otherwise pass for this row's load.
        direct->clear();
        // The plain screen at the bottom is there in every case. It is the root that the "plain"
        // row expects to return to, and it puts the editor at below[1].
        std::vector<std::shared_ptr<ui::ViewController>> below{ui::create<ui::ViewController>()};
        if (row.below == "editor")
            below.push_back(ui::create<EditorStandIn>());
        if (row.below == "banks")
            below.push_back(ui::create<OBBankListViewController>());
        const auto list = show(OBAccountListViewController::kModeBindAccount, below, account);
        ASSERT_TRUE(list->isLoaded());
        // Binding has no Done item, because the tap on a row is itself the choice.
        EXPECT_FALSE(list->doneItem());
        // The tap needs the list on top with nothing presented over it. These checks stop the test
        // here if an earlier row left a screen or an alert behind.
        ASSERT_EQ(stack_->topViewController(), list);
        ASSERT_EQ(root_->presentedViewController(), stack_);
        ASSERT_FALSE(stack_->presentedViewController())
            << stack_->presentedViewController()->className();
        tapRow(list, row.tapped);
        // A binding tap either closes the whole stack or takes the list off its top, so either one
        // ends the wait. For the row that binds nothing there is no change to wait for, and the
        // condition holds at once.
        settle([&] {
            return !row.bound || !stack_->presentingViewController() ||
                   stack_->topViewController() != list;
        });
        // Memory and database are checked apart: over an editor or a plain screen the account is
        // bound but its row in the database stays without an identifier until something saves it.
        EXPECT_EQ(account->onlineAccount() != nullptr, row.bound);
        EXPECT_EQ(
            count("SELECT COUNT(*) FROM balance WHERE primaryKey = '" + account->primaryKey() +
                  "' AND obAccountIdentifier IS NOT NULL AND obAccountIdentifier != ''"),
            row.saved ? 1 : 0);
        if (!row.bound) {
            EXPECT_EQ(stack_->topViewController(), list);
        } else if (row.below == "editor") {
            EXPECT_EQ(stack_->topViewController(), below[1]);
        } else if (row.saved) {
            EXPECT_FALSE(stack_->presentingViewController());
            // The recorded call names the ledger account in brackets, so this also shows that the
            // load was asked for the account just bound.
            EXPECT_TRUE(
                direct->waitFor("loadTransactions harbour [" + account->primaryKey() + "]", 1));
        } else {
            EXPECT_EQ(stack_->topViewController(), below[0]);
        }
        closeAll();
    }
}

// Every load error leaves the screen: an inactive connection asks for a renewal, a lost one
// shows the repair of the first bound account (or asks for a reconnect without one), any other
// error is shown as it is.
TEST_F(AccountListTest, LoadErrorsLeaveTheScreenWithTheirAnswer) {
    // The maker is given no coordinator; this test reads the alerts but presses none of their
    // actions.
    OBErrorsAlertFactory::registerMaker([] { return std::shared_ptr<OBConnectionsCoordinator>(); });
    struct Row {
        const char* name;
        fnd::Error error;
        bool bound;
        std::string delegateCall;
        std::string alertMessage;
    };
    // The same error serves two rows, so only the presence of a bound account can make their
    // outcomes differ.
    const auto lost = OBPartnersProviderError(Case::connectionNotFound).error();
    const fnd::Error other("OrvaneTestErrorDomain", 3,
                           {{fnd::kLocalizedDescriptionKey, fnd::Value("The relay failed.")}});
    const std::vector<Row> rows{
        {"inactive", OBPartnersProviderError(Case::connectionInactive).error(), true,
         "update bank0", ""},
        {"lost, with a bound account", lost, true, "", lost.localizedDescription()},
        {"lost, without", lost, false, "reconnect bank2", ""},
        {"another error", other, false, "", "The relay failed."},
    };
    for (size_t index = 0; index < rows.size(); ++index) {
        const auto& row = rows[index];
        SCOPED_TRACE(row.name);
        // Each row has a bank of its own, "bank0" to "bank3", so an account bound for one row is
        // not found by the next. The expected delegate calls contain these numbers: a row that
        // moves in the table needs its string changed too.
        const std::string code = "bank" + std::to_string(index);
        if (row.bound)
            onlineBalance("acct-" + code, code, 1);
        delegate->calls.clear();
        // `accounts` still holds its empty list beside the error, so this also shows that an error
        // is answered as such and not with the support offer for a bank without accounts.
        direct->errorAnswer = row.error;
        // The screen below gives the list something to go back to when the error takes it off the
        // stack.
        const auto list = show(OBAccountListViewController::kModeAddAccounts,
                               {ui::create<ui::ViewController>()}, nullptr, code);
        settle([&] { return stack_->topViewController() != list; });
        // The wait above does not report a timeout, so this is the line that fails if the list
        // stayed.
        EXPECT_NE(stack_->topViewController(), list);
        EXPECT_EQ(delegate->calls, row.delegateCall.empty()
                                       ? std::vector<std::string>{}
                                       : std::vector<std::string>{row.delegateCall});
        const auto alert = shownAlert();
        // An alert has to be there exactly when the row names a message; a stray alert fails the
        // rows that expect only a delegate call.
        EXPECT_EQ(alert != nullptr, !row.alertMessage.empty());
        if (alert)
            EXPECT_EQ(alert->message().value_or(""), row.alertMessage);
        closeAll();
    }
}

// A bank without accounts offers support: the sheet's switch starts on, the request goes to
// the registered sender with the logs and empties the list for good; Cancel goes back.
TEST_F(AccountListTest, ABankWithoutAccountsOffersASupportMail) {
    std::vector<bool> requests;
    // Takes the place of the mail sender and notes only whether logs were asked for. It refers to
    // the local vector, and TearDown removes it.
    OBSupportRequest::setSender([&](const std::shared_ptr<OBSupportRequest::Presenter>&,
                                    bool logs) { requests.push_back(logs); });
    direct->accounts = AccountList{};
    const auto list =
        show(OBAccountListViewController::kModeAddAccounts, {ui::create<ui::ViewController>()});
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle().value_or(""), localizedText("ErrorDialogTitle"));
    EXPECT_EQ(alert->message().value_or(""), localizedText("OBZeroAccountsErrorText"));
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[1]->title(), localizedText("RequestSupportButtonTitle"));
    // Switched off before the sheet is shown, so the check further down proves that showing the
    // sheet turns it on again, not merely that it starts on.
    list->diagnosticActionSheetView()->diagnosticDataSwitch()->setOn(false);
    // The alert is taken down completely before its handler is called by hand. The sheet which
    // that handler presents then meets no running transition, and shownAlert cannot mistake this
    // alert for it.
    alert->dismissViewControllerAnimated(false, nullptr);
    ASSERT_TRUE(settle([&] { return !shownAlert(); }));
    alert->actions()[1]->handler()(*alert->actions()[1]);
    ui::testing::runUntilIdle();
    const auto sheet = shownAlert();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->preferredStyle(), ui::AlertControllerStyle::ActionSheet);
    EXPECT_TRUE(list->diagnosticActionSheetView()->diagnosticDataSwitch()->isOn());
    // The switch belongs to a view of the list's own that is placed inside the sheet, which is why
    // it is reached through the list and not through the alert's actions.
    EXPECT_EQ(list->diagnosticActionSheetView()->superview(), sheet->view());
    sheet->dismissViewControllerAnimated(false, nullptr);
    ASSERT_TRUE(settle([&] { return !shownAlert(); }));
    // Action 0 of the sheet sends the request and action 1, used at the end of the test, is
    // Cancel. In the alert before it, action 1 was the support request.
    sheet->actions()[0]->handler()(*sheet->actions()[0]);
    // One request and with logs: the switch was on again although it had been turned off before
    // the sheet opened.
    EXPECT_EQ(requests, std::vector<bool>{true});
    EXPECT_TRUE(list->isLoaded());
    EXPECT_TRUE(list->accounts().empty());
    // Shown again, the screen loads nothing more.
    const auto loads = direct->count("loadAccounts");
    list->viewDidAppear(false);
    ui::testing::runUntilIdle();
    EXPECT_EQ(direct->count("loadAccounts"), loads);

    // The sheet's Cancel goes back one screen.
    list->showSendDiagnosticDataActionSheet();
    ui::testing::runUntilIdle();
    const auto again = shownAlert();
    ASSERT_TRUE(again);
    // The same order as before: the sheet's dismissal has to end before Cancel's handler changes
    // the stack underneath it.
    again->dismissViewControllerAnimated(false, nullptr);
    ASSERT_TRUE(settle([&] { return !shownAlert(); }));
    again->actions()[1]->handler()(*again->actions()[1]);
    ASSERT_TRUE(settle([&] { return stack_->topViewController() != list; }));
}

// The footer fills the space under few rows and fits its text under many; the links open the
// maker's pages.
TEST_F(AccountListTest, TheFooterFillsTheSpaceUnderFewRowsAndFitsItsTextUnderMany) {
    // Counted at 60 points a row, 2 rows take 120 points and leave space in the 667-point window,
    // while 20 rows take 1200 and run past it.
    for (const size_t rows : {size_t(2), size_t(20)}) {
        SCOPED_TRACE(rows);
        AccountList accounts;
        for (size_t i = 0; i < rows; ++i)
            accounts.push_back(bankAccount("id" + std::to_string(i), "A" + std::to_string(i)));
        direct->accounts = accounts;
        const auto list = show(OBAccountListViewController::kModeAddAccounts);
        ASSERT_TRUE(list->isLoaded());
        // Forces the layout, so the footer and label frames read below are the final ones.
        list->view()->layoutIfNeeded();
        ASSERT_EQ(list->tableView()->tableFooterView(), list->footerView());
        const double viewHeight = list->view()->bounds().size.height;
        const double height = list->footerView()->frame().size.height;
        // For 20 rows this is negative, so the first comparison below passes for any footer with a
        // height. The upper limit and the label's height plus 20 points are what test that case.
        const double underRows = viewHeight - 60.0 * double(rows);
        if (rows == 2) {
            EXPECT_DOUBLE_EQ(height, underRows);
        } else {
            EXPECT_GT(height, underRows);
            EXPECT_LT(height, 200);
            EXPECT_GE(height, list->footerLabel()->frame().size.height + 20);
        }
        closeAll();
    }
    std::vector<std::string> opened;
    // Catches the addresses instead of opening them. The handler belongs to the shared application
    // and refers to the local `opened`, so it is removed again at the end of the test.
    ui::Application::sharedApplication()->setOpenURLHandler(
        [&](const std::string& url) { opened.push_back(url); });
    direct->accounts = AccountList{bankAccount("z", "Z")};
    const auto list = show(OBAccountListViewController::kModeBindAccount);
    list->termsButtonClick();
    list->privacyButtonClick();
    ui::testing::runUntilIdle();
    EXPECT_EQ(opened, (std::vector<std::string>{"https://orvane.test/terms/",
                                                "https://orvane.test/privacy/"}));
    // The binding mode has a footer text of its own, which is why this part shows the list in that
    // mode.
    EXPECT_EQ(list->footerLabel()->text(), localizedText("SelectOnlineAccountsFooterText_3"));
    ui::Application::sharedApplication()->setOpenURLHandler(nullptr);
}

// The row: its amount as wide as its text plus 10 points, in the negative colour for a card
// and a liability only.
TEST_F(AccountListTest, TheRowSizesItsAmountAndColoursDebts) {
    struct Row {
        const char* type;
        bool negative;
    };
    // All four accounts have the same positive balance, 1234.5, so a difference in colour can only
    // come from the account's type and not from the sign of its amount.
    for (const auto& row : {Row{"checking", false}, Row{"credit_card", true}, Row{"credit", true},
                            Row{"savings", false}}) {
        SCOPED_TRACE(row.type);
        const auto account = bankAccount("r", "Row", row.type, 1234.5);
        auto cell = ui::create<OBAccountTableCell>();
        // The same cell is configured twice, first with both flags on and then with both off. The
        // second pass must clear the amount and hide the check mark that the first one set, as a
        // reused row needs.
        cell->configureForAccount(*account, true, true);
        const auto& amount = cell->balanceLabel();
        ASSERT_FALSE(amount->text().empty());
        // The size offered is far larger than the text, so the label answers with its natural
        // width. A width of 71.6 would round to 72 and make the expected width 82.
        const auto fitted = amount->sizeThatFits({10000, 10000});
        EXPECT_DOUBLE_EQ(cell->balanceLabelWidth(), std::round(fitted.width) + 10);
        EXPECT_EQ(amount->textColor(), row.negative ? UIColorOrvane::negativeValueColor()
                                                    : UIColorOrvane::positiveValueColor());
        EXPECT_FALSE(cell->checkMarkImageView()->isHidden());
        cell->configureForAccount(*account, false, false);
        EXPECT_TRUE(amount->text().empty());
        EXPECT_TRUE(cell->checkMarkImageView()->isHidden());
    }
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// The screen drawn as it shows at phone 3x and pad 2x, light and dark: adding accounts with one
// already bound (dimmed), and binding one account (back item, its own footer text).
class AccountListRendersTest : public AccountListTest {
protected:
    void SetUp() override {
        AccountListTest::SetUp();
        // Read before the asset pictures are registered, so TearDown can put back the folders that
        // were there before.
        previousImageFolders_ = cg::Image::namedImageFolders();
        UIKitEnvironment::setShared(shell_);
        ThemeSource::setShared(theme_);
        UIKitViews::registerAssetPictures();
        // Empties the picture cache so nothing drawn under an earlier theme is reused; TearDown
        // does the same for the tests that follow.
        UIImageOrvane::clearCache();
    }
    void TearDown() override {
        // The base goes first here, so the window and its views are released while the theme and
        // the shell are still set.
        AccountListTest::TearDown();
        UIImageOrvane::clearCache();
        cg::Image::setNamedImageFolders(previousImageFolders_);
        ThemeSource::setShared(nullptr);
        UIKitEnvironment::setShared(nullptr);
    }
    std::vector<std::filesystem::path> previousImageFolders_;
    // As a member of the derived fixture this scope is destroyed before the base's `scope_`, so
    // the two environments are unwound in the reverse of their order.
    ui::testing::EnvironmentScope drawing_{ui::Environment::phone(),
                                           ui::testing::EnvironmentScope::Measurer::Drawing};
    std::shared_ptr<testing::TestThemeSource> theme_ = std::make_shared<testing::TestThemeSource>();
    std::shared_ptr<testing::FakeShell> shell_ = std::make_shared<testing::FakeShell>();
};

TEST_F(AccountListRendersTest, AddingWithABoundAccountAndBindingOne) {
    // Bound to "prov-Everyday", the identifier of the first account loaded below, so that row is
    // drawn as already bound.
    onlineBalance("Everyday", "harbour", 1);
    const auto cash = addAccount("Wallet", Balance::kCashFlow, 0);
    // Two devices, two looks and two modes give eight pictures, with file names such as
    // "AccountListBind-pad-dark.png".
    for (const auto& [environment, scale, device] :
         {std::tuple{ui::Environment::phone(), 3.0, "phone"},
          std::tuple{ui::Environment::pad(), 2.0, "pad"}}) {
        for (const auto look : {testing::LookTheme::Light, testing::LookTheme::Dark}) {
            for (const auto mode : {OBAccountListViewController::kModeAddAccounts,
                                    OBAccountListViewController::kModeBindAccount}) {
                const std::string dark = look == testing::LookTheme::Dark ? "dark" : "light";
                const std::string name = mode == OBAccountListViewController::kModeBindAccount
                                             ? "AccountListBind-"
                                             : "AccountListAdd-";
                SCOPED_TRACE(name + device + " " + dark);
                // A copy of the look, so the colours set below change this pass only.
                auto look_ = testing::lookTheme(look);
                // The shipped themes' grey of secondary texts.
                look_.colors["budgetLightTextColor"] =
                    cg::Color(102 / 255.0, 108 / 255.0, 121 / 255.0);
                look_.colors["positiveValueColor"] = cg::Color(0.16, 0.55, 0.3);
                look_.colors["negativeValueColor"] = cg::Color(0.8, 0.2, 0.2);
                // The theme is filled before the switch to it, and the window and the list are
                // made afterwards, so their views are created under the new look.
                theme_->setTheme("look", look_);
                theme_->switchToTheme("look");
                // Set before the window is made, because the window takes its size from the same
                // environment.
                drawing_.setEnvironment(environment);
                window_ = ui::create<ui::Window>(
                    fnd::Rect(0, 0, environment.screenSize.width, environment.screenSize.height));
                direct->accounts =
                    AccountList{bankAccount("prov-Everyday", "Everyday", "checking", 1520.4),
                                bankAccount("s-1", "Savings", "savings", 12000),
                                bankAccount("c-1", "Travel card", "credit_card", -310.25)};
                direct->clear();
                // Built by hand and not through show(), which presents over the fixture's own
                // root. Here the stack is itself the shell's content in a window of the device's
                // size.
                auto list = ui::create<OBAccountListViewController>();
                list->setBank(testing::testBankOf("harbour", 1));
                list->setObConfigurationManager(manager);
                list->setMode(mode);
                list->setBalance(cash);
                // The plain screen underneath makes the list a pushed one, so the bar is drawn
                // with a back item.
                stack_ = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
                stack_->pushViewController(list, false);
                testing::setShellRoot(*window_, stack_);
                window_->makeKeyAndVisible();
                // The picture must show the loaded rows, so drawing waits for the load to end,
                // then for the layout and for the work this leaves on the queue.
                ASSERT_TRUE(settle([&] { return list->isLoaded(); }));
                window_->layoutIfNeeded();
                ui::testing::runUntilIdle();
                auto image = ui::Renderer::imageOfView(*window_, scale);
                // Has to be fatal because the image is dereferenced next. The comparison itself is
                // not, so one differing picture does not keep the remaining ones from being
                // compared.
                ASSERT_NE(image, nullptr);
                EXPECT_TRUE(cg::testing::matchesGolden(
                    *image,
                    cg::testing::sourcePath("app/features/banking/connect/testing/goldens/" + name +
                                            device + "-" + dark + ".png")));
                // Takes this pass's stack out of its window and lets pending work finish before
                // the next pass replaces both.
                window_->setRootViewController(nullptr);
                ui::testing::runUntilIdle();
            }
        }
    }
}

}  // namespace
}  // namespace orv
