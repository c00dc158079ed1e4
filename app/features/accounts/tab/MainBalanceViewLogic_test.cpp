/*
 * Exercises the accounts tab's list logic through a screen, a table and an account store supplied
 * by the AccountsTabTest fixture. A test usually stores accounts, calls showScreen() and settle()
 * so that the load and the sums finish, and then reads the outcome from the table's rows, the
 * recorded screen events, the settings or SQL on the same database. Bank calls are recorded by
 * hooks, and delays pass when ui::testing::advance() is called. Loads and recounts are queued, so
 * a check made before settle() sees the state in between, which several tests rely on.
 */
#include "app/features/accounts/tab/MainBalanceViewLogic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/model/RoundingMethods.h"
#include "app/features/accounts/tab/testing/AccountsTabTestFixture.h"
#include "app/features/accounts/views/BalanceCell.h"
#include "app/kit/uikit/cells/BalanceSectionHeader.h"
#include "app/features/accounts/views/BalanceStatusView.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class MainBalanceViewLogicTest : public testing::AccountsTabTest {
protected:
    // Read from the screen on every call, so a test that rebuilds the screen or swaps its logic
    // gets the current object and not an old one.
    std::shared_ptr<MainBalanceViewLogic> logic() { return screen->logic; }

    // Searches the provider's lists in the order of the kinds 0 to 3 and returns the first match,
    // so names must be unique within a test. Tests look accounts up here after a load because it
    // gives the object the provider holds now. Null means that no list has the name.
    std::shared_ptr<Balance> named(const std::string& name) {
        for (int32_t kind : {0, 1, 2, 3}) {
            for (const auto& account : balances->allAccounts(kind)) {
                if (account->name() == name) {
                    return account;
                }
            }
        }
        return nullptr;
    }

    // Gives null when the account has no place in the table or its cell is of another class, so
    // callers assert the result before using it. The missing path is reported with EXPECT because
    // gtest's ASSERT macros can't be used in a function that returns a value. Each call reloads
    // the table, which matters to a test that still holds a row from before.
    std::shared_ptr<BalanceCell> rowOf(const std::shared_ptr<Balance>& account) {
        auto path = logic()->indexPathForBalance(account);
        EXPECT_TRUE(path);
        if (!path) {
            return nullptr;
        }
        // The row the table shows, so that it is still in the table when asked.
        screen->table->reloadData();
        screen->table->layoutIfNeeded();
        return std::dynamic_pointer_cast<BalanceCell>(screen->table->cellForRowAtIndexPath(*path));
    }
};

// Two accounts are hidden by the last argument, and each would shift a total if it were counted:
// the purse would make the assets 3530.5 and the loan would make the liabilities 5200.
TEST_F(MainBalanceViewLogicTest, LoadBuildsSectionsTotalsAndCachedTotals) {
    addAccount("Card", Balance::kCreditCard, -200);
    addAccount("House", Balance::kOtherAsset, 1000);
    addAccount("Car", Balance::kOtherAsset, 2500.5);
    addAccount("Loan", Balance::kOtherLiability, 5000, true);
    addAccount("Old purse", Balance::kCashFlow, 30, true);
    showScreen();
    settle();

    // A section exists only for a kind with an account to show. The single account of kind 3 is
    // hidden, so 3 is missing here. Within kind 2 the account added later stands first, which puts
    // Car above House.
    EXPECT_EQ(logic()->sectionLocations(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(tableRows(), (Rows{{"Wallet"}, {"Card"}, {"Car", "House"}}));
    EXPECT_FALSE(logic()->isCalculatingAssets());
    EXPECT_FALSE(logic()->isCalculatingLiabilities());
    // Plain SQL over the same rows: the visible accounts' opening balances by side.
    auto side = [this](const char* kinds) {
        return number(
            "SELECT TOTAL(t.`sum`) FROM `transactions` t JOIN `balance` b ON "
            "t.`cashFlowPrimaryKey` = b.`primaryKey` WHERE b.`isDeleted` = 0 AND "
            "t.`isDeleted` = 0 AND b.`balanceType` IN " +
            std::string(kinds));
    };
    // Assets are the kinds 0 and 2. House and Car give 1000 + 2500.5 = 3500.5, so the Wallet adds
    // nothing.
    EXPECT_DOUBLE_EQ(logic()->totalAssets(), side("(0, 2)"));
    EXPECT_DOUBLE_EQ(logic()->totalAssets(), 3500.5);
    // Liabilities are debts: the card's -200 counts as 200 owed.
    EXPECT_DOUBLE_EQ(logic()->totalLiabilities(), 200);
    // The finished totals are also written to the settings under keys made from the profile key,
    // which is what a later launch can show before its own sums are ready.
    auto& defaults = OVUserDefaults::standardUserDefaults();
    EXPECT_DOUBLE_EQ(
        defaults.objectForKey(MainBalanceViewLogic::totalAssetsKey(profileKey)).doubleValue(),
        3500.5);
    EXPECT_DOUBLE_EQ(
        defaults.objectForKey(MainBalanceViewLogic::totalLiabilitiesKey(profileKey)).doubleValue(),
        200);
    EXPECT_EQ(logic()->cashAssetsString(),
              RoundingMethods::bankingRoundingString(
                  3500.5, provider->getLogic<CurrencyLogic>()->getDefaultCurrency().get()));
    EXPECT_EQ(logic()->amountStringFromSection(2),
              RoundingMethods::bankingRoundingString(
                  3500.5, provider->getLogic<CurrencyLogic>()->getDefaultCurrency().get(), false));
    // A section number that isn't in the table yields an empty text and not an error.
    EXPECT_EQ(logic()->amountStringFromSection(7), "");
    // Four visible accounts are reported: Wallet, Card, House and Car. The two hidden ones are
    // left out of the count.
    EXPECT_EQ(screen->counts.back(), 4);
    EXPECT_EQ(screen->events.back(), "editEnabled");

    // Editing shows the hidden accounts after the visible ones, and the loan's own section.
    logic()->setEditing(true);
    // Section 3 appears because its only account, though hidden, now has a row.
    EXPECT_EQ(logic()->sectionLocations(), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(tableRows(), (Rows{{"Wallet", "Old purse"}, {"Card"}, {"Car", "House"}, {"Loan"}}));
    auto loanRow = rowOf(named("Loan"));
    ASSERT_TRUE(loanRow);
    // The faded content is the only mark checked on a hidden row; a visible row in the same table
    // keeps full opacity.
    EXPECT_DOUBLE_EQ(loanRow->contentView()->alpha(), MainBalanceViewLogic::kHiddenRowAlpha);
    EXPECT_DOUBLE_EQ(rowOf(named("Wallet"))->contentView()->alpha(), 1);
    // Hidden sums come after the visible ones and never count in the totals.
    EXPECT_DOUBLE_EQ(logic()->totalLiabilities(), 200);
    // Leaving the edit mode must take section 3 away again, since it held nothing but a hidden
    // account.
    logic()->setEditing(false);
    EXPECT_EQ(logic()->sectionLocations(), (std::vector<int32_t>{0, 1, 2}));
}

// A card at (320.50) and a loan of 820 are two debts: the liabilities total adds them, in the
// header's figure and in its cache, and never takes the card off the loan.
TEST_F(MainBalanceViewLogicTest, LiabilitiesAddUpAsDebts) {
    // One card is stored below zero and the other above, and both count by their size: 320.5 + 820
    // + 100 = 1240.5. Adding the signed values would give 599.5.
    addAccount("Visa", Balance::kCreditCard, -320.5);
    addAccount("Car loan", Balance::kOtherLiability, 820);
    addAccount("Store card", Balance::kCreditCard, 100);
    showScreen();
    settle();
    EXPECT_DOUBLE_EQ(logic()->totalLiabilities(), 1240.5);
    EXPECT_DOUBLE_EQ(OVUserDefaults::standardUserDefaults()
                         .objectForKey(MainBalanceViewLogic::totalLiabilitiesKey(profileKey))
                         .doubleValue(),
                     1240.5);
    EXPECT_DOUBLE_EQ(logic()->totalAssets(), 0);
}

// Reading accounts stores nothing: the tab opened again and again, its accounts read afresh each
// time, leaves the app-wide settings with the keys it had, and every account key stored there
// names an account of the profile.
TEST_F(MainBalanceViewLogicTest, OpeningTheTabAgainAddsNoSettingsKeys) {
    // Taken before any account is added, so that keys which were there already can be left out of
    // the check on names below.
    const auto before = OVUserDefaults::standardUserDefaults().dictionaryRepresentation();
    addAccount("Card", Balance::kCreditCard, 10);
    addAccount("House", Balance::kOtherAsset, 1000);
    showScreen();
    settle();
    auto& defaults = OVUserDefaults::standardUserDefaults();
    // The baseline is read after the first complete load, since that load may store totals and
    // other keys of its own. Only growth after this point is a failure.
    const size_t keys = defaults.dictionaryRepresentation().size();
    for (int round = 0; round < 4; ++round) {
        // The lists are emptied before the old screen goes, so the next load can't be served from
        // the accounts already in memory.
        balances->clearArrays();
        screen.reset();
        showScreen();
        settle();
        EXPECT_EQ(defaults.dictionaryRepresentation().size(), keys) << "round " << round;
    }
    std::vector<std::string> accountKeys;
    for (const auto& name : {"Wallet", "Card", "House"}) {
        accountKeys.push_back(named(name)->primaryKey());
    }
    // An account's key in the settings is the profile key, a dash and the account's primary key,
    // with or without "Status" at the end.
    const std::string prefix = AccountDataProvider::lastOpenedProfileKey() + "-";
    for (const auto& [key, value] : defaults.dictionaryRepresentation()) {
        // rfind with position 0 can match only at the start, so this is a test for the prefix.
        // Keys of other kinds and keys from before the test are passed over.
        if (key.rfind(prefix, 0) != 0 || before.count(key) > 0) {
            continue;
        }
        std::string account = key.substr(prefix.size());
        // Cuts the ending off before the lookup: a rest of "abcStatus" has 9 characters and
        // becomes "abc". A rest that is just "Status" has 6 and stays whole, so it fails the
        // lookup under its own name and doesn't turn into an empty one.
        if (account.size() > 6 && account.compare(account.size() - 6, 6, "Status") == 0) {
            account.resize(account.size() - 6);
        }
        EXPECT_NE(std::find(accountKeys.begin(), accountKeys.end(), account), accountKeys.end())
            << key;
    }
}

// Follows one account from an unknown sum to a known one. The cached total has to survive the
// first half and gives way to the computed total in the second.
TEST_F(MainBalanceViewLogicTest, AnUncomputedAccountKeepsThePartialTotalAndTheCache) {
    auto house = addAccount("House", Balance::kOtherAsset, 1000);
    auto& defaults = OVUserDefaults::standardUserDefaults();
    // The cached figure differs from the true total of 1000, so the checks can tell which of the
    // two is in use.
    defaults.setObject(fnd::Value::real(77), MainBalanceViewLogic::totalAssetsKey(profileKey));
    // As at a launch: the sums are not computed yet, and the recounts wait.
    balances->balanceSumQueue()->setSuspended(true);
    // The queue is suspended first and the sum marked as unknown afterwards; the other way round,
    // a recount could finish before the screen looks at the account.
    house->setCalculateSum(false);
    showScreen(false);
    // The loop runs once before the wait and once after it, so that whatever the finished load
    // hands back to the loop is done before the checks. The recount itself is still held by the
    // suspended queue.
    ui::testing::runUntilIdle();
    screen->logic->waitForLoads();
    ui::testing::runUntilIdle();
    EXPECT_TRUE(logic()->isCalculatingAssets());
    EXPECT_DOUBLE_EQ(
        defaults.objectForKey(MainBalanceViewLogic::totalAssetsKey(profileKey)).doubleValue(), 77)
        << "the cache is written only once every account has a sum";
    // While the sum is missing, the header's text comes from the cache and not from the partial
    // total.
    EXPECT_EQ(logic()->cashAssetsString(),
              RoundingMethods::bankingRoundingString(
                  77, provider->getLogic<CurrencyLogic>()->getDefaultCurrency().get()));
    // Once the queue runs again the recount arrives without another call to the logic, and the
    // total replaces the cached figure.
    balances->balanceSumQueue()->setSuspended(false);
    settle();
    EXPECT_FALSE(logic()->isCalculatingAssets());
    EXPECT_DOUBLE_EQ(logic()->totalAssets(), 1000);
}

// Covers the two passes at a launch: the visible sums come first, then a lighter refresh that
// takes in the hidden accounts.
TEST_F(MainBalanceViewLogicTest, HiddenAccountsAreSummedAfterTheVisibleOnes) {
    auto card = addAccount("Card", Balance::kCreditCard, 10);
    auto loan = addAccount("Loan", Balance::kOtherLiability, 500, true);
    // As at a launch: nothing computed yet.
    for (const auto& account : {named("Wallet"), card, loan}) {
        account->setCalculateSum(false);
    }
    showScreen();
    settle();
    EXPECT_FALSE(logic()->isCalculatingLiabilities());
    EXPECT_TRUE(card->calculateSum());
    EXPECT_TRUE(loan->calculateSum()) << "the light refresh after the visible sums asks for it";
    // The flag for hidden sums still to do must be down at the end, or the pass would be asked for
    // again.
    EXPECT_FALSE(logic()->needCalcHideBalance());
    // The loan now has a sum, yet the total is 10 and not 510: computing a hidden account doesn't
    // bring it into the total.
    EXPECT_DOUBLE_EQ(logic()->totalLiabilities(), 10);
}

TEST_F(MainBalanceViewLogicTest, ARestoredBackupEmptiesTheTabAndLoadsAgain) {
    addAccount("Card", Balance::kCreditCard, 10);
    showScreen();
    settle();
    // A selection is made first, so that the test can see it dropped; the account it points to may
    // not exist in the restored data.
    logic()->setSelectedBalance(named("Card"));
    screen->events.clear();
    // The three checks that follow come before settle(), so the selection, the loaded flag and the
    // "clear" event must all be handled within the post itself. The new load comes only after
    // that.
    fnd::NotificationCenter::defaultCenter().post(DatabaseProvider::kRestoreBackupNotification);
    EXPECT_FALSE(logic()->selectedBalance());
    EXPECT_FALSE(logic()->isDataLoaded());
    // The events were emptied just above, so the first entry is the first reaction to the
    // notification.
    EXPECT_EQ(screen->events.front(), "clear");
    settle();
    EXPECT_TRUE(logic()->isDataLoaded());
    EXPECT_EQ(tableRows(), (Rows{{"Wallet"}, {"Card"}}));
}

TEST_F(MainBalanceViewLogicTest, AProfileWithoutAccountsAsksForTheEditState) {
    // The Wallet is the one account the profile starts with, so removing it leaves nothing to
    // show.
    ASSERT_TRUE(balances->fullDeleteObject(named("Wallet")).ok());
    showScreen();
    settle();
    EXPECT_TRUE(logic()->sectionLocations().empty());
    EXPECT_EQ(screen->counts.back(), 0);
    auto& events = screen->events;
    // The request for the edit state may come anywhere in the sequence, so it is searched for;
    // only the closing "editDisabled" has a fixed place.
    EXPECT_NE(std::find(events.begin(), events.end(), "editState"), events.end());
    EXPECT_EQ(events.back(), "editDisabled");
    EXPECT_DOUBLE_EQ(logic()->totalAssets(), 0);
    EXPECT_DOUBLE_EQ(logic()->totalLiabilities(), 0);
}

// The three calls come with no turn of the loop between them, so none can finish before the next
// one replaces it. The screen's counter may rise by one, not three.
TEST_F(MainBalanceViewLogicTest, QuickLoadsApplyOnlyTheLast) {
    showScreen();
    settle();
    int before = screen->loads;
    logic()->loadData();
    logic()->loadData();
    logic()->loadData();
    settle();
    EXPECT_EQ(screen->loads, before + 1);
}

// A row fades by the share of its height that the table's edge cuts off. The test moves the bottom
// edge up into the row and back down again.
TEST_F(MainBalanceViewLogicTest, ANewTableFrameFadesTheRowsForItsEdges) {
    addAccount("Card", Balance::kCreditCard, -20);
    showScreen();
    auto row = rowOf(named("Card"));
    ASSERT_TRUE(row);
    auto& table = *screen->table;
    const fnd::Rect full = table.frame();
    // The row's frame is in the table's scrolled content, so the offset is taken off to get the
    // distance from the top of the visible area. That distance can then be compared with the
    // table's height.
    const double rowBottom = row->frame().origin.y + row->frame().height() - table.contentOffset().y;
    // The row must start wholly inside the table. Otherwise it would be faded already and the
    // heights below would prove nothing.
    ASSERT_LT(rowBottom, full.height());
    EXPECT_DOUBLE_EQ(row->alpha(), 1);

    struct Case {
        const char* what;
        double height;
        double alpha;
    };
    // For a row 44 high with its bottom at 144, the first case sets the table's height to 122,
    // which leaves 22 of 44 in view and an opacity of 0.5. The second case shows that the opacity
    // rises again and isn't only ever lowered.
    const Case cases[] = {
        {"the bottom edge cuts the row in half", rowBottom - row->frame().height() / 2, 0.5},
        {"the edge moves below the row again", full.height(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        table.setFrame({full.origin.x, full.origin.y, full.width(), c.height});
        // The frame alone changes nothing until the screen lays out.
        screen->view()->setNeedsLayout();
        screen->view()->layoutIfNeeded();
        // The cell is asked for anew in each case, because the layout may have put another one in
        // its place.
        auto shown = std::dynamic_pointer_cast<BalanceCell>(
            table.cellForRowAtIndexPath(*logic()->indexPathForBalance(named("Card"))));
        ASSERT_TRUE(shown);
        EXPECT_NEAR(shown->alpha(), c.alpha, 1e-6);
    }
}

// While another tab is selected a change of the accounts only sets needReloadData, and the load
// itself waits until this tab, index 1, is chosen again.
TEST_F(MainBalanceViewLogicTest, AnotherTabRecordsTheLoadForTheNextAppearance) {
    showScreen();
    settle();
    tabs->setSelectedIndex(0);
    settle();
    int before = screen->loads;
    addAccount("Card", Balance::kCreditCard, 10);
    settle();
    // Unchanged although the account is stored and everything has settled: the hidden tab does no
    // load of its own.
    EXPECT_EQ(screen->loads, before);
    EXPECT_TRUE(logic()->needReloadData());
    tabs->setSelectedIndex(1);
    settle();
    EXPECT_EQ(screen->loads, before + 1);
    EXPECT_EQ(tableRows(), (Rows{{"Wallet"}, {"Card"}}));
}

// The mode leaves out accounts with a bank link and those of kind 2. Cards stay on offer beside
// the cash accounts, as the expected rows show.
TEST_F(MainBalanceViewLogicTest, StatementImportModeOffersOnlyUnlinkedCashAccounts) {
    addAccount("Card", Balance::kCreditCard, 10);
    addAccount("Checking", Balance::kCashFlow, 10);
    addAccount("House", Balance::kOtherAsset, 10);
    showScreen();
    settle();
    // The link is made after the load, so the mode has to look at the account's state at the
    // moment it starts.
    bind(named("Checking"));
    logic()->startOfxMode();
    EXPECT_EQ(tableRows(), (Rows{{"Wallet"}, {"Card"}}));
    // A load finishing in the mode filters again and keeps the full lists aside.
    logic()->loadData();
    settle();
    EXPECT_EQ(tableRows(), (Rows{{"Wallet"}, {"Card"}}));
    // The unfiltered lists are kept here during the mode. The first section still holds both
    // Checking and Wallet while the table shows the Wallet alone; losing this copy would leave
    // endOfxMode() nothing to restore.
    ASSERT_TRUE(logic()->tmpSectionDataSources());
    EXPECT_EQ((*logic()->tmpSectionDataSources())[0].size(), 2u);
    auto header = std::dynamic_pointer_cast<BalanceSectionHeader>(
        logic()->tableViewViewForHeaderInSection(*screen->table, 0));
    ASSERT_TRUE(header);
    // The section's sum is blank in this mode, where only some of its accounts are listed.
    EXPECT_EQ(header->sumLabel()->text(), "");
    // Row 0 of section 1 is the Card in the filtered table. In this mode a tap reports the account
    // for the import and doesn't open its editor.
    logic()->processSelectRowAtIndexPath(ui::IndexPath::forRow(0, 1));
    EXPECT_EQ(screen->events.back(), "ofx Card");
    logic()->endOfxMode();
    EXPECT_EQ(tableRows(), (Rows{{"Checking", "Wallet"}, {"Card"}, {"House"}}));
}

// Counts the table reloads that reach the data source.
class CountingLogic : public MainBalanceViewLogic {
public:
    int64_t numberOfSectionsInTableView(ui::TableView& table) override {
        // Counts questions from the table and not reloads as such, since one reload may ask more
        // than once. The test therefore measures the number for one reload first.
        ++reloads;
        return MainBalanceViewLogic::numberOfSectionsInTableView(table);
    }
    int reloads = 0;
};

// Many calls to updateCells() share one pending refresh, and that refresh sets up the next one by
// itself.
TEST_F(MainBalanceViewLogicTest, RowsRefreshOnceAMinuteWhateverTheCalls) {
    showScreen();
    settle();
    // The counting logic takes the place of the one showScreen() set up, so it gets the controller
    // and the table by hand before didLoad() and loadInterface() run.
    auto counting = std::make_shared<CountingLogic>();
    screen->logic = counting;
    counting->setViewController(screen);
    counting->setTableView(screen->table);
    counting->didLoad();
    counting->loadInterface();
    settle();
    counting->reloads = 0;
    counting->reloadTableIfShown();
    // This is the yardstick for the minutes below. It must be above zero, or a refresh that never
    // happened would pass as equal.
    const int perReload = counting->reloads;
    ASSERT_GT(perReload, 0);

    // Three calls in a row; if each set its own timer, the first minute would show three times the
    // measured number.
    counting->updateCells();
    counting->updateCells();
    counting->updateCells();
    counting->reloads = 0;
    ui::testing::advance(60);
    EXPECT_EQ(counting->reloads, perReload);
    counting->reloads = 0;
    // No call to updateCells() is made before this second minute, so the reload seen here proves
    // that the refresh repeats.
    ui::testing::advance(60);
    EXPECT_EQ(counting->reloads, perReload);

    // The pending refresh holds the logic weakly.
    std::weak_ptr<MainBalanceViewLogic> weak = counting;
    // The table is detached and both shared pointers held here are dropped, so a logic that is
    // still alive could only be held by something else, such as the waiting refresh.
    screen->table->setDataSource({});
    screen->table->setDelegate({});
    screen->logic.reset();
    counting.reset();
    EXPECT_TRUE(weak.expired());
    // Runs past the moment of the waiting refresh, which has to find its logic gone and do
    // nothing.
    ui::testing::advance(60);
}

// Walks the tap on a row's status icon through the states of the account's bank link. Each case
// lists the expected hook calls in order and says whether the popup or an alert is on screen
// afterwards.
TEST_F(MainBalanceViewLogicTest, StatusTapsFollowTheBankLinkState) {
    enum class Link { None, Error, NotReceived, CanUpdate, ButtonOnly, Loading };
    struct Case {
        const char* name;
        Link link;
        bool requirementsMet;
        std::vector<std::string> calls;
        bool popup;
        bool alert;
    };
    // Where an error is stored, code 3 is only explained, while code -6 is cleared and the tap
    // goes on as if there had been none. Past the check of the requirements, a bank that can
    // update is loaded; one that can't gets just the short flash of the loading state.
    const Case cases[] = {
        {"a stored error is explained", Link::Error, true, {"errorAlert 3"}, false, true},
        {"a connection not received is cleared and refreshed",
         Link::NotReceived,
         true,
         {"clearError FB01 -6", "checkRequirements Checking 1"},
         false,
         false},
        {"a link that can update refreshes its bank",
         Link::CanUpdate,
         true,
         {"checkRequirements Checking 1", "load Checking"},
         false,
         false},
        {"a refusal of the requirements is shown",
         Link::CanUpdate,
         false,
         {"checkRequirements Checking 1"},
         false,
         true},
        {"the update button alone only flashes",
         Link::ButtonOnly,
         true,
         {"checkRequirements Checking 1"},
         false,
         false},
        {"a refresh under way does nothing", Link::Loading, true, {}, false, false},
        {"an unlinked account opens the popup", Link::None, true, {}, true, false},
    };
    addAccount("Checking", Balance::kCashFlow, 10);
    showScreen();
    settle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hooks->calls.clear();
        hooks->errors.clear();
        auto account = named("Checking");
        // All cases share one account, so each begins by removing the link the case before it may
        // have left.
        account->setOnlineAccount(nullptr);
        if (c.link != Link::None) {
            auto bank = bind(account);
            bank->canUpdate = c.link == Link::CanUpdate;
            bank->showUpdateButton = c.link == Link::ButtonOnly;
            bank->loading = c.link == Link::Loading;
            if (c.link == Link::Error) {
                // Errors are looked up by the bank's identifier, so a stored error needs a bound
                // bank. The two error cases differ only in the code.
                hooks->errors.emplace(*bank->identifier(), fnd::Error("OB", 3));
            }
            if (c.link == Link::NotReceived) {
                hooks->errors.emplace(*bank->identifier(), fnd::Error("OB", -6));
            }
        }
        // The outcome is built anew for each case, so that the error of a refusal can't carry over
        // to a later case that should pass.
        hooks->requirementResult = {};
        hooks->requirementResult.success = c.requirementsMet;
        if (!c.requirementsMet) {
            hooks->requirementResult.error = fnd::Error("OB", 9);
        }
        // Fetched after the link and its errors are set, so the row is built from the state under
        // test.
        auto row = rowOf(account);
        ASSERT_TRUE(row);
        row->statusImageClick();
        ui::testing::runUntilIdle();
        EXPECT_EQ(hooks->calls, c.calls);
        // A status view that is still referenced but has no parent view counts as closed, hence
        // both conditions.
        EXPECT_EQ(logic()->currentStatusView() != nullptr &&
                      logic()->currentStatusView()->superview() != nullptr,
                  c.popup);
        auto alert = ui::testing::presentedAlert();
        EXPECT_EQ(alert != nullptr, c.alert);
        if (alert) {
            // An alert left open would be found by presentedAlert() in the next case and taken for
            // its result.
            alert->dismissViewControllerAnimated(false, nullptr);
            ui::testing::runUntilIdle();
        }
        // Both of these cases pass the requirements without a bank that can update, so nothing is
        // loaded. The loading state is turned on for a second as a sign that the tap was taken.
        if (c.link == Link::ButtonOnly || c.link == Link::NotReceived) {
            EXPECT_TRUE(account->onlineBankingIsLoading()) << "the flash starts";
            ui::testing::advance(1.01);
            EXPECT_FALSE(account->onlineBankingIsLoading()) << "and ends a second later";
        }
        if (auto popup = logic()->currentStatusView()) {
            popup->close();
            ui::testing::runUntilIdle();
        }
        account->setOnlineAccount(nullptr);
        account->setOnlineBankingIsLoading(false);
    }
}

// Goes through the rows of the status popup. Three choices store their own index and select the
// account's row again; the other two leave both alone.
TEST_F(MainBalanceViewLogicTest, PopupChoicesAreStoredAndReselectTheRow) {
    struct Case {
        const char* row;
        int stored;
        bool reselected;
    };
    const Case cases[] = {
        {"status.show", 0, true},     {"status.adjust", 1, true},   {"status.duplicates", 3, true},
        {"status.ignore", -1, false}, {"status.cancel", -1, false},
    };
    auto account = addAccount("Savings", Balance::kCashFlow, 10);
    showScreen();
    settle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // Set to -1 before each choice, so that -1 afterwards means the choice stored nothing and
        // isn't left from the case before.
        logic()->setBalanceButtonIndex(-1);
        screen->events.clear();
        hooks->calls.clear();
        auto shown = named("Savings");
        // Differs from its statement, with duplicates.
        OVUserDefaults::standardUserDefaults().setObject(fnd::Value::unsignedInteger(2 | 16),
                                                         shown->userDefaultsCashStatusKey());
        shown->refreshStatus();
        settle();
        // Written a second time because the refresh and the settling in between may have put a
        // computed status in its place, and the row should be built with this one.
        OVUserDefaults::standardUserDefaults().setObject(fnd::Value::unsignedInteger(2 | 16),
                                                         shown->userDefaultsCashStatusKey());
        auto popupRow = rowOf(shown);
        ASSERT_TRUE(popupRow);
        popupRow->statusImageClick();
        auto popup = logic()->currentStatusView();
        ASSERT_TRUE(popup);
        // The popup is given the two combined flags, 2 | 16 = 18, directly, so its rows follow
        // from this value whatever the account's own refresh came to.
        popup->setStatusValue(2 | 16);
        ui::testing::runUntilIdle();
        std::shared_ptr<ui::TableViewCell> cell;
        for (const auto& section : popup->sections()) {
            for (const auto& candidate : section) {
                if (candidate->accessibilityIdentifier() == c.row) {
                    cell = candidate;
                }
            }
        }
        if (std::string(c.row) == "status.show") {
            // Shown with a last update only.
            shown->setOfxLastUpdateDate(fnd::Date(1'700'000'000));
            popup->setBalance(shown);
            popup->setStatusValue(2 | 16);
            cell = popup->showCell();
        }
        ASSERT_TRUE(cell);
        // The popup is tapped by index path, so the cell is turned back into one by comparing
        // pointers across the sections. A cell that isn't among the rows on show leaves the path
        // empty and stops the test.
        std::optional<ui::IndexPath> path;
        for (size_t section = 0; section < popup->sections().size(); ++section) {
            const auto& rows = popup->sections()[section];
            for (size_t index = 0; index < rows.size(); ++index) {
                if (rows[index] == cell) {
                    path = ui::IndexPath::forRow(int64_t(index), int64_t(section));
                }
            }
        }
        ASSERT_TRUE(path);
        popup->tableViewDidSelectRowAtIndexPath(*popup->tableView(), *path);
        ui::testing::runUntilIdle();
        EXPECT_EQ(logic()->balanceButtonIndex(), c.stored);
        bool reselected = std::find(screen->events.begin(), screen->events.end(), "edit Savings") !=
                          screen->events.end();
        EXPECT_EQ(reselected, c.reselected);
        // Removes the date again, so that the next case meets the popup without the row that
        // depends on it.
        shown->setOfxLastUpdateDate(std::nullopt);
    }
}

// Checks where a dragged row may land, then makes one allowed move and reads the stored order
// back.
TEST_F(MainBalanceViewLogicTest, ReorderStaysInItsSectionAboveHiddenRows) {
    addAccount("Checking", Balance::kCashFlow, 10);
    addAccount("Savings", Balance::kCashFlow, 10);
    addAccount("Old purse", Balance::kCashFlow, 10, true);
    addAccount("Card", Balance::kCreditCard, 10);
    showScreen();
    settle();
    logic()->setEditing(true);
    EXPECT_EQ(tableRows()[0],
              (std::vector<std::string>{"Savings", "Checking", "Wallet", "Old purse"}));
    auto& table = *screen->table;
    struct Case {
        const char* name;
        ui::IndexPath proposed;
        ui::IndexPath expected;
    };
    // The dragged row is Savings at the top. A refused target is answered with this same path,
    // which sends the row back to where it started.
    const ui::IndexPath from = ui::IndexPath::forRow(0, 0);
    // Rows 0 to 2 are visible and row 3 is hidden, so 2 is the last place a visible row may take.
    const Case cases[] = {
        {"within the section", ui::IndexPath::forRow(2, 0), ui::IndexPath::forRow(2, 0)},
        {"onto a hidden row", ui::IndexPath::forRow(3, 0), from},
        {"into another section", ui::IndexPath::forRow(0, 1), from},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            logic()->tableViewTargetIndexPathForMoveFromRowAtIndexPath(table, from, c.proposed),
            c.expected);
    }
    // A hidden row can't be picked up either, so it stays below the visible ones from both sides.
    EXPECT_FALSE(logic()->tableViewCanMoveRowAtIndexPath(table, ui::IndexPath::forRow(3, 0)));
    // The row is taken out first and put in at index 2 of what remains: Checking, Wallet, then
    // Savings. The hidden row keeps its place at the end.
    logic()->tableViewMoveRowAtIndexPath(table, from, ui::IndexPath::forRow(2, 0));
    EXPECT_EQ(tableRows()[0],
              (std::vector<std::string>{"Checking", "Wallet", "Savings", "Old purse"}));
    // The stored order is 0 to n-1 in the new order.
    for (const auto& [name, index] :
         std::vector<std::pair<std::string, int>>{{"Checking", 0}, {"Wallet", 1}, {"Savings", 2}}) {
        EXPECT_EQ(count("SELECT `indexNumber` FROM `balance` WHERE `name` = '" + name + "'"), index)
            << name;
    }
}

// A reorder whose third write is refused stores no place at all and no journal entry, and the
// section shows the stored order again; once the write is allowed, the same move stores it all.
TEST_F(MainBalanceViewLogicTest, ReorderIsStoredWholeOrNotAtAll) {
    addAccount("Checking", Balance::kCashFlow, 10);
    addAccount("Savings", Balance::kCashFlow, 10);
    showScreen();
    settle();
    logic()->setEditing(true);
    const std::vector<std::string> before{"Savings", "Checking", "Wallet"};
    ASSERT_EQ(tableRows()[0], before);
    // Lists the stored places in the fixed order Savings, Checking, Wallet, whatever the table
    // shows, so that two readings can be compared directly.
    auto stored = [&] {
        std::vector<int64_t> out;
        for (const auto& name : before) {
            out.push_back(
                count("SELECT `indexNumber` FROM `balance` WHERE `name` = '" + name + "'"));
        }
        return out;
    };
    const auto storedBefore = stored();
    const int64_t journalBefore = count("SELECT COUNT(*) FROM `sync`");
    auto& table = *screen->table;
    // Refuses the write for Savings only, after Checking and Wallet have taken places 0 and 1. In
    // SQLite, RAISE(ABORT) undoes the failing statement alone, so the two earlier writes go away
    // only if the whole move is rolled back.
    ASSERT_EQ(provider->executeSQL("CREATE TRIGGER `fail_third` BEFORE UPDATE OF `indexNumber` ON "
                                   "`balance` WHEN OLD.`name` = 'Savings' BEGIN "
                                   "SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    // Savings moves to the end, so its write is the third.
    logic()->tableViewMoveRowAtIndexPath(table, ui::IndexPath::forRow(0, 0),
                                         ui::IndexPath::forRow(2, 0));
    EXPECT_EQ(stored(), storedBefore);
    // Each stored change would add to the `sync` table, so an equal count shows that nothing of
    // the failed move was left to be sent on.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `sync`"), journalBefore);
    EXPECT_EQ(tableRows()[0], before);

    ASSERT_EQ(provider->executeSQL("DROP TRIGGER `fail_third`"), SQLITE_DONE);
    // The same indexes work again because the failed move put Savings back at row 0.
    logic()->tableViewMoveRowAtIndexPath(table, ui::IndexPath::forRow(0, 0),
                                         ui::IndexPath::forRow(2, 0));
    EXPECT_EQ(tableRows()[0], (std::vector<std::string>{"Checking", "Wallet", "Savings"}));
    // In the order of the list above: Savings is at 2, Checking at 0 and Wallet at 1.
    EXPECT_EQ(stored(), (std::vector<int64_t>{2, 0, 1}));
}

// Deleting asks first. The sheet has a hide button only where the account isn't hidden already.
TEST_F(MainBalanceViewLogicTest, DeleteSheetOffersHidingOnlyForVisibleAccounts) {
    addAccount("House", Balance::kOtherAsset, 1000);
    addAccount("Loan", Balance::kOtherLiability, 500, true);
    showScreen();
    settle();
    // The edit mode is needed for the Loan to have a row at all, and so an index path to delete.
    logic()->setEditing(true);
    settle();
    auto& table = *screen->table;
    table.reloadData();
    for (const auto& [name, titles] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"House", {"DeleteShortButtonTitle", "HideMenuTitle", "CancelButtonTitle"}},
             {"Loan", {"DeleteShortButtonTitle", "CancelButtonTitle"}}}) {
        SCOPED_TRACE(name);
        auto path = logic()->indexPathForBalance(named(name));
        ASSERT_TRUE(path);
        // The hidden account offers no delete control of its own. The commit below is called
        // directly, so the sheet's contents are checked for it as well.
        EXPECT_EQ(logic()->tableViewEditingStyleForRowAtIndexPath(table, *path),
                  name == "Loan" ? ui::TableViewCellEditingStyle::None
                                 : ui::TableViewCellEditingStyle::Delete);
        logic()->tableViewCommitEditingStyle(table, ui::TableViewCellEditingStyle::Delete, *path);
        ui::testing::runUntilIdle();
        auto sheet = ui::testing::presentedAlert();
        ASSERT_TRUE(sheet);
        std::vector<std::string> shown;
        for (const auto& action : sheet->actions()) {
            shown.push_back(action->title());
        }
        std::vector<std::string> expected;
        for (const auto& key : titles) {
            expected.push_back(InterfaceLanguage::localizedString(key));
        }
        EXPECT_EQ(shown, expected);
        // Cancelling closes the sheet, so the next account's sheet is the only one found, and both
        // accounts stay in place.
        EXPECT_TRUE(
            ui::testing::tapAlertButton(InterfaceLanguage::localizedString("CancelButtonTitle")));
    }
}

// Follows the add button through the sheet to the editor and checks that the chosen kind reaches
// the new account.
TEST_F(MainBalanceViewLogicTest, AddMenuOpensTheEditorWithANewAccountOfTheKind) {
    showScreen();
    settle();
    logic()->addBalance();
    ui::testing::runUntilIdle();
    auto sheet = ui::testing::presentedAlert();
    ASSERT_TRUE(sheet);
    std::vector<std::string> titles;
    for (const auto& action : sheet->actions()) {
        titles.push_back(action->title());
    }
    std::vector<std::string> expected;
    // The order is part of the check, with the cancel button first. Titles are looked up by key,
    // so the test holds in whatever language the interface uses.
    for (const char* key :
         {"CancelButtonTitle", "BalanceTypeCashFlow", "BalanceTypeCreditCard",
          "BalanceTypeOtherAsset", "BalanceTypeOtherLiability", "OnlineBankingTitle"}) {
        expected.push_back(InterfaceLanguage::localizedString(key));
    }
    EXPECT_EQ(titles, expected);
    EXPECT_TRUE(ui::testing::tapAlertButton(
        InterfaceLanguage::localizedString("BalanceTypeOtherLiability")));
    EXPECT_TRUE(screen->opened.empty()) << "the editor opens a moment after the sheet closed";
    // Runs the short delay after which the editor opens; without it the list of opened accounts
    // would still be empty.
    ui::testing::advance(0.01);
    ASSERT_EQ(screen->opened.size(), 1u);
    EXPECT_EQ(screen->opened[0]->balanceType(), Balance::kOtherLiability);
    // A new account starts with its kind's default picture, or with an empty name if the kind has
    // none.
    EXPECT_EQ(screen->opened[0]->imageName(), screen->opened[0]->defaultImageName().value_or(""));
    EXPECT_EQ(screen->events.back(), "new ");

    // Indexes 1 to 3 stand for themselves, and everything else tried here falls back to 0: -1
    // gives 0, 3 gives 3 and 4 gives 0 again.
    for (int64_t index : {-1, 0, 1, 2, 3, 4}) {
        EXPECT_EQ(MainBalanceViewLogic::balanceTypeForIndex(index),
                  index >= 1 && index <= 3 ? index : 0);
    }
}

// The row is fetched once and never again, so the changes have to reach a row already on screen.
// Each one is followed by a turn of the loop, which carries it there.
TEST_F(MainBalanceViewLogicTest, RowsFollowTheBankLoadingStateOfTheirAccount) {
    addAccount("Checking", Balance::kCashFlow, 10);
    showScreen();
    settle();
    auto account = named("Checking");
    bind(account);
    auto row = rowOf(account);
    ASSERT_TRUE(row);
    auto indicator = row->activityIndicator();
    ASSERT_TRUE(indicator);
    EXPECT_FALSE(indicator->isAnimating());
    account->setOnlineBankingIsLoading(true);
    ui::testing::runUntilIdle();
    EXPECT_TRUE(indicator->isAnimating());
    account->setOnlineBankingIsLoading(false);
    ui::testing::runUntilIdle();
    EXPECT_FALSE(indicator->isAnimating());
    account->setOnlineBankingLoadingStatus(std::string("Loading 2 of 5"));
    ui::testing::runUntilIdle();
    EXPECT_EQ(row->onlineBankingLoadingStatus(), std::optional<std::string>("Loading 2 of 5"));
    // An empty optional must clear the text from the row, or the last progress message would stay
    // after the load ended.
    account->setOnlineBankingLoadingStatus(std::nullopt);
    ui::testing::runUntilIdle();
    EXPECT_EQ(row->onlineBankingLoadingStatus(), std::nullopt);
}

// A second tap on the selected row drops the selection on a full-screen pad, while in split screen
// it opens the same account again.
TEST_F(MainBalanceViewLogicTest, TappingTheSelectedRowOnATabletTogglesItOff) {
    setEnvironment(ui::Environment::pad());
    showScreen();
    settle();
    struct Case {
        const char* name;
        bool splitScreen;
        std::vector<std::string> events;
        bool selectedAfter;
    };
    // The order matters, as both cases share one screen. The first ends with nothing selected, so
    // the second starts clean; the other way round, the row left selected would be switched off by
    // the first tap. "edit -" is the event for no account.
    const Case cases[] = {
        {"full screen", false, {"edit Wallet", "edit -"}, false},
        {"split screen", true, {"edit Wallet", "edit Wallet"}, true},
    };
    const auto path = ui::IndexPath::forRow(0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell().setShowOnSplitScreen(c.splitScreen);
        screen->events.clear();
        logic()->processSelectRowAtIndexPath(path);
        EXPECT_EQ(logic()->selectedIndexPath(), std::optional<ui::IndexPath>(path));
        if (!c.splitScreen) {
            // rowOf() reloads the table between the two taps, so this also shows that the
            // selection outlives a reload.
            auto row = rowOf(named("Wallet"));
            ASSERT_TRUE(row);
            EXPECT_TRUE(row->accessoryView()) << "the check mark";
        }
        logic()->processSelectRowAtIndexPath(path);
        EXPECT_EQ(screen->events, c.events);
        EXPECT_EQ(logic()->selectedIndexPath().has_value(), c.selectedAfter);
    }
    // Put back because the setting belongs to the shell and not to the screen of this test.
    shell().setShowOnSplitScreen(false);
}

// A tap on a row opens the account's register over the list, and the row's arrow says so; on a
// pad whose register fills the other side the chosen row takes the check mark instead.
TEST_F(MainBalanceViewLogicTest, RowsThatOpenTheRegisterShowTheArrow) {
    struct Case {
        const char* name;
        bool pad;
        bool splitScreen;
        bool statementImport;
        bool chosen;
        const char* shown;  // "arrow", "check" or "none"
    };
    // On a phone the arrow is expected throughout. On a pad it takes split screen or the statement
    // import to bring it out; without either, a row is bare until it is chosen.
    const Case cases[] = {
        {"phone", false, false, false, false, "arrow"},
        {"phone, statement import", false, false, true, false, "arrow"},
        {"pad beside the list", true, false, false, false, "none"},
        {"pad beside the list, the chosen row", true, false, false, true, "check"},
        {"pad split screen", true, true, false, false, "arrow"},
        {"pad, statement import", true, false, true, false, "arrow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setEnvironment(c.pad ? ui::Environment::pad() : ui::Environment::phone());
        shell().setShowOnSplitScreen(c.splitScreen);
        // The screen is shown anew for each case, after the environment and the split setting are
        // in place, so that its rows are built for them.
        showScreen();
        if (c.statementImport) {
            logic()->startOfxMode();
        }
        if (c.chosen) {
            logic()->processSelectRowAtIndexPath(ui::IndexPath::forRow(0, 0));
        }
        auto row = rowOf(named("Wallet"));
        ASSERT_TRUE(row);
        std::string shown = "none";
        if (const auto accessory = row->accessoryView()) {
            // The arrow is known by being the row's own indicator view; any other accessory is
            // taken for the check mark.
            shown = accessory == row->accessoryDisclosureIndicatorView() ? "arrow" : "check";
            EXPECT_FALSE(accessory->isHidden());
        }
        EXPECT_EQ(shown, c.shown);
        // The row's accessory type has to agree with the view in both directions: set with the
        // arrow, and not set with a check mark or nothing.
        EXPECT_EQ(row->accessoryType() == ui::TableViewCellAccessoryType::DisclosureIndicator,
                  shown == "arrow");
        if (c.statementImport) {
            logic()->endOfxMode();
        }
    }
    shell().setShowOnSplitScreen(false);
}

// The arrow stands at the row's trailing edge with the bank's status icon clear of it, on the
// right or, laid out right to left, mirrored on the left; while editing it gives the edge to the
// reorder handle.
TEST_F(MainBalanceViewLogicTest, TheArrowStandsClearOfTheStatusIconInBothDirections) {
    // Filled in the left to right pass and compared in the right to left pass, so the loop has to
    // run in that order.
    fnd::Rect editingContent;
    for (const bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        auto environment = ui::Environment::phone();
        if (rightToLeft) {
            environment.layoutDirection = ui::UserInterfaceLayoutDirection::RightToLeft;
        }
        setEnvironment(environment);
        showScreen();
        auto account = named("Wallet");
        // A bank that can update gives the row its "update" icon. Without an icon there would be
        // nothing for the arrow to keep clear of.
        bind(account)->canUpdate = true;
        auto row = rowOf(account);
        ASSERT_TRUE(row);
        ASSERT_EQ(row->statusImageName(), std::optional<std::string>("update"));
        const auto arrow = row->accessoryView();
        ASSERT_TRUE(arrow);
        ASSERT_EQ(arrow, row->accessoryDisclosureIndicatorView());
        const fnd::Rect arrowFrame = arrow->frame();
        const fnd::Rect content = row->contentView()->frame();
        fnd::Rect status = row->statusImageRect();
        // The icon's rectangle is relative to the content view, the arrow's to the row. Adding the
        // content's origin makes them comparable: an icon at 10 in content that starts at 40
        // stands at 50 in the row.
        status.origin.x += content.origin.x;
        const double width = row->bounds().size.width;
        EXPECT_GT(arrowFrame.size.width, 0);
        if (!rightToLeft) {
            // The arrow ends 16 short of the row's right edge: in a row 375 wide, at 359. The
            // content stops before the arrow, and at least 8 stays free between it and the icon.
            EXPECT_DOUBLE_EQ(arrowFrame.origin.x + arrowFrame.size.width, width - 16);
            EXPECT_LE(content.origin.x + content.size.width, arrowFrame.origin.x);
            EXPECT_GE(arrowFrame.origin.x - (status.origin.x + status.size.width), 8);
        } else {
            // The mirror image: the arrow begins 16 from the left, the content starts after it and
            // runs to the right edge, and the gap of 8 is measured from the arrow's right side.
            EXPECT_DOUBLE_EQ(arrowFrame.origin.x, 16);
            EXPECT_GE(content.origin.x, arrowFrame.origin.x + arrowFrame.size.width);
            EXPECT_DOUBLE_EQ(content.origin.x + content.size.width, width);
            EXPECT_GE(status.origin.x - (arrowFrame.origin.x + arrowFrame.size.width), 8);
        }
        logic()->setEditing(true);
        // Fetched again, since the row held so far was laid out before the edit mode.
        row = rowOf(account);
        ASSERT_TRUE(row);
        EXPECT_TRUE(!row->accessoryView() || row->accessoryView()->isHidden());
        // No room is kept for the hidden arrow: the content stands where it does left to right.
        if (!rightToLeft) {
            editingContent = row->contentView()->frame();
        } else {
            EXPECT_EQ(row->contentView()->frame(), editingContent);
        }
        // The next pass expects the arrow to be showing, which it wouldn't be in the edit mode.
        logic()->setEditing(false);
    }
}

// Opens and closes the popup first, so that the handlers it installs are covered too, and then
// drops the logic while the row is still held.
TEST_F(MainBalanceViewLogicTest, RowsAndTheirHandlersDoNotKeepTheLogic) {
    addAccount("Checking", Balance::kCashFlow, 10, false);
    showScreen();
    settle();
    auto row = rowOf(named("Checking"));
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->hasStatusHandler());
    row->statusImageClick();
    ui::testing::runUntilIdle();
    ASSERT_TRUE(logic()->currentStatusView());
    logic()->currentStatusView()->close();
    ui::testing::runUntilIdle();
    std::weak_ptr<MainBalanceViewLogic> weak = screen->logic;
    // The screen's pointer is the only owner the test knows of. Anything else that kept a strong
    // reference would leave the weak pointer alive.
    screen->logic.reset();
    EXPECT_TRUE(weak.expired()) << "the table's rows, their handlers and the popup hold it weakly";
    // A tap on a row of a table that outlived its logic does nothing.
    row->statusImageClick();
    ui::testing::runUntilIdle();
}

}  // namespace
}  // namespace orv
