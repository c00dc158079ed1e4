// The matching list's model over the real matching provider on a profile made from the
// template: its sections, their order and amount column, the state flags with the wait and
// no-data texts they give, the search's steps, the title's refresh and what reaches the flow.

#include "app/features/banking/matching/OBPlannedTransactionMatchingViewModel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/core/services/LocalizationServiceFacade.h"
#include "app/domain/banking/providers/OBLoadTransactionsData.h"
#include "app/domain/banking/providers/OBTransactionsDelegate.h"
#include "app/domain/banking/router/OBAccountsLogic.h"
#include "app/domain/banking/router/OBBanksLogic.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/banking/router/testing/ScriptedBankProvider.h"
#include "app/features/banking/matching/testing/MatchingTestSupport.h"
#include "app/kit/ledger/rows/BillsTableViewCell.h"
#include "app/kit/ledger/rows/OVBillsTableCellViewModel.h"
#include "app/kit/uikit/cells/OVSectionHeaderCellViewModel.h"
#include "app/kit/uikit/tablekit/OVStateViewModels.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {
namespace {

using Model = OBPlannedTransactionMatchingViewModel;

std::string localized(const char* key) { return LocalizationServiceFacade::localizedStringForKey(key); }

std::string progressOf(const Model& model) {
    return model.progressViewModel() ? model.progressViewModel()->title().value_or("?") : "";
}
std::string noDataOf(const Model& model) {
    return model.noDataViewModel() ? model.noDataViewModel()->title().value_or("?") : "";
}

class MatchingViewModelTest : public testing::MatchingProfileTest {};

// Bank transactions 0, 3 and 11 days after the planned day, at the planned amount and 8% above
// it, and one on another account: the near ones are suggested (best first), every one of the
// plan's account that fits is among the others (newest first), the other account's in neither.
TEST_F(MatchingViewModelTest, SuggestedThenOtherSectionsEachWithOneAmountColumn) {
    delivered("same", 50, 0);
    delivered("higher", 54, 3);
    delivered("late", 50, 11);
    delivered("elsewhere", 50, 1, "Electricity bill", cash);
    auto model = makeModel();
    model->performFetchDataIfNeeded();
    ASSERT_TRUE(waitLoaded(model));

    ASSERT_EQ(model->numberOfSections(), 2);
    EXPECT_EQ(model->sectionTitles(),
              (std::vector<std::string>{
                  fnd::UnicodeString::uppercase(localized("TransactionListSuggestedSectionTitle")),
                  fnd::UnicodeString::uppercase(localized("OtherCurrencyGroupTitle"))}));
    EXPECT_EQ(keysOf(model->sections(), 0), "same,higher");
    EXPECT_EQ(keysOf(model->sections(), 1), "late,higher,same");
    for (int64_t section = 0; section < 2; ++section) {
        SCOPED_TRACE(section);
        EXPECT_TRUE(model->hasHeaderInSection(section));
        EXPECT_EQ(model->viewModelForHeaderInSection(section)->title(),
                  model->sectionTitles()[size_t(section)]);
        std::vector<std::shared_ptr<Transaction>> list;
        for (const auto& row : model->sections()[size_t(section)]) {
            list.push_back(row->transaction);
        }
        // The rows always show the decimals, whatever the profile's setting, so a whole amount
        // is measured with them.
        const double width = std::ceil(BillsTableViewCell::maxDisplayedSumForArray(list, true));
        EXPECT_GT(width, std::ceil(BillsTableViewCell::maxDisplayedSumForArray(list, false)));
        for (const auto& row : model->sections()[size_t(section)]) {
            EXPECT_TRUE(row->isImported);
            EXPECT_FALSE(row->canSelectCategory);
            ASSERT_TRUE(row->sumColumnWidth);
            EXPECT_EQ(*row->sumColumnWidth, width);
        }
    }
    EXPECT_EQ(noDataOf(*model), "") << "no no-data text while sections show";
    EXPECT_EQ(progressOf(*model), "");

    // A row reaches the flow with its transaction.
    model->didSelectRowAtIndexPath(ui::IndexPath::forRow(1, 1));
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"select higher"}));
}

// Only one kind of candidate: one section with its header; none at all: the empty text and no
// header. Loading twice in one cycle loads once.
TEST_F(MatchingViewModelTest, SectionsAreLeftOutWhenEmptyAndLoadOnceACycle) {
    {
        auto model = makeModel();
        model->performFetchDataIfNeeded();
        EXPECT_EQ(model->currentState(), uint64_t(OBPlannedTransactionMatchingStateLoading));
        EXPECT_EQ(progressOf(*model), localized("WaitMessage"));
        const int updates = recorder->updates;
        model->performFetchDataIfNeeded();
        EXPECT_EQ(recorder->updates, updates) << "a second call in the cycle does nothing";
        ASSERT_TRUE(waitLoaded(model));
        EXPECT_EQ(model->currentState(), uint64_t(OBPlannedTransactionMatchingStateLoaded));
        EXPECT_EQ(model->numberOfSections(), 0);
        EXPECT_FALSE(model->hasHeaderInSection(0));
        EXPECT_EQ(noDataOf(*model), OVNoDataViewModel::viewModelWithType(2)->title().value());
        EXPECT_EQ(progressOf(*model), "");
        model->performFetchDataIfNeeded();
        EXPECT_EQ(model->currentState(), uint64_t(OBPlannedTransactionMatchingStateLoaded))
            << "a loaded list is not loaded again";
    }
    delivered("late", 50, 11);
    auto model = makeModel();
    model->performFetchDataIfNeeded();
    ASSERT_TRUE(waitLoaded(model));
    ASSERT_EQ(model->numberOfSections(), 1);
    EXPECT_EQ(model->sectionTitles()[0],
              fnd::UnicodeString::uppercase(localized("OtherCurrencyGroupTitle")));
    EXPECT_TRUE(model->hasHeaderInSection(0));
    EXPECT_EQ(noDataOf(*model), "");
}

// The search's steps, each with the flags and the texts it leaves.
TEST_F(MatchingViewModelTest, SearchFlagsAndTheirWaitAndEmptyTexts) {
    delivered("power", 50, 1, "Electricity bill");
    delivered("water", 50, 2, "Water works");
    auto model = makeModel();
    model->performFetchDataIfNeeded();
    ASSERT_TRUE(waitLoaded(model));
    const uint64_t loadedState = OBPlannedTransactionMatchingStateLoaded;
    const uint64_t searching = loadedState | OBPlannedTransactionMatchingStateSearching;
    const uint64_t finished = loadedState | OBPlannedTransactionMatchingStateSearchFinished;

    model->setSearchText("Water");
    EXPECT_EQ(model->currentState(), searching);
    EXPECT_EQ(progressOf(*model), localized("WaitViewTypeSearchString"));
    EXPECT_EQ(noDataOf(*model), "");
    EXPECT_EQ(model->numberOfSections(), 0) << "nothing found yet";
    ASSERT_TRUE(finishSearch(model));
    EXPECT_EQ(model->currentState(), finished);
    EXPECT_EQ(model->searchResultSearchText(), "Water");
    ASSERT_EQ(model->numberOfSections(), 1);
    EXPECT_FALSE(model->hasHeaderInSection(0)) << "a search result has no header";
    EXPECT_EQ(keysOf(model->searchResultSections(), 0), "water");
    EXPECT_EQ(progressOf(*model), "");
    EXPECT_EQ(noDataOf(*model), "");

    // The same word with a trailing blank sends no new search: finished at once.
    model->setSearchText("Water ");
    EXPECT_EQ(model->currentState(), finished);
    EXPECT_EQ(model->searchText(), "Water ");
    EXPECT_EQ(keysOf(model->searchResultSections(), 0), "water");

    // No hits: the not-found text.
    // A new text searches again (the last result stays marked finished meanwhile).
    model->setSearchText("Gas");
    EXPECT_TRUE(model->isSearching());
    EXPECT_EQ(progressOf(*model), localized("WaitViewTypeSearchString"));
    ASSERT_TRUE(finishSearch(model));
    EXPECT_EQ(model->currentState(), finished);
    EXPECT_EQ(model->numberOfSections(), 0);
    EXPECT_EQ(noDataOf(*model), OVNoDataViewModel::viewModelWithType(1)->title().value());

    // Blanks only: the search is reset; a search text stands, so no list and no texts.
    model->setSearchText("   ");
    EXPECT_EQ(model->currentState(), loadedState);
    EXPECT_TRUE(model->showsSearchResult());
    EXPECT_EQ(model->numberOfSections(), 0);
    EXPECT_EQ(model->searchResultSearchText(), "");
    EXPECT_EQ(progressOf(*model), "");
    EXPECT_EQ(noDataOf(*model), "");

    // Cleared: the loaded sections again.
    model->setSearchText("");
    EXPECT_EQ(model->currentState(), loadedState);
    EXPECT_EQ(model->numberOfSections(), 2);
}

// Typing within the provider's pause searches the last text only; a reset drops a search in
// flight, so a late result never replaces the loaded list.
TEST_F(MatchingViewModelTest, OnlyTheLastTextOfABurstIsSearchedAndAResetDropsIt) {
    delivered("power", 50, 1, "Electricity bill");
    delivered("water", 50, 2, "Water works");
    auto model = makeModel();
    model->performFetchDataIfNeeded();
    ASSERT_TRUE(waitLoaded(model));
    model->setSearchText("E");
    model->setSearchText("El");
    model->setSearchText("Ele");
    ASSERT_TRUE(finishSearch(model));
    EXPECT_EQ(model->searchResultSearchText(), "Ele");
    EXPECT_EQ(keysOf(model->searchResultSections(), 0), "power");

    model->setSearchText("Wat");
    model->setSearchText("");
    clock->advance(1);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(fnd::testing::settleQueues());
    EXPECT_EQ(model->searchResultSearchText(), "");
    EXPECT_EQ(model->currentState(), uint64_t(OBPlannedTransactionMatchingStateLoaded));
    EXPECT_EQ(model->numberOfSections(), 2);
}

// The refresh button is there only for a plan on exactly one online account; a cancelled
// check brings it back without a reload, and an account that cannot load online simply gets
// its button back.
TEST_F(MatchingViewModelTest, TheTitlesRefreshForOneOnlineAccount) {
    {
        auto twoAccounts = transaction(Transaction::kTransfer, 50);
        twoAccounts->setPrimaryKey("move");
        twoAccounts->setTransactionClassType(Transaction::kClassPlanned);
        twoAccounts->setCashFlow(bank);
        twoAccounts->setSecondCashFlow(card);
        twoAccounts->setSecondSum(50);
        twoAccounts->setDate(fnd::Date(plannedDay));
        planned = twoAccounts;
        auto model = makeModel();
        ASSERT_TRUE(model->barTitleViewModel());
        EXPECT_EQ(model->barTitleViewModel()->title(), localized("TransactionsPageTitle"));
        EXPECT_EQ(model->barTitleViewModel()->accessoryType(), BarTitleViewAccessoryType::none);
        planned = bill(50, {{"food", 50}});
    }
    delivered("power", 50, 1);
    auto model = makeModel();
    const auto& title = model->barTitleViewModel();
    ASSERT_TRUE(title);
    EXPECT_EQ(title->title(), "Everyday account");
    EXPECT_EQ(title->accessoryType(), BarTitleViewAccessoryType::reload);
    model->performFetchDataIfNeeded();
    ASSERT_TRUE(waitLoaded(model));

    ASSERT_TRUE(title->accessoryAction());
    title->accessoryAction()();
    EXPECT_EQ(title->accessoryType(), BarTitleViewAccessoryType::activity);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"check"}));

    model->checkOnlineBankingRequirementsCompleteWithResult(false, false);
    ASSERT_TRUE(fnd::testing::runMainUntil(
        [&] { return title->accessoryType() == BarTitleViewAccessoryType::reload; }));
    EXPECT_EQ(model->currentState(), uint64_t(OBPlannedTransactionMatchingStateLoaded))
        << "a cancelled check reloads nothing";

    // No router behind the provider: the account cannot load online.
    title->accessoryAction()();
    model->checkOnlineBankingRequirementsCompleteWithResult(true, false);
    ASSERT_TRUE(fnd::testing::runMainUntil(
        [&] { return title->accessoryType() == BarTitleViewAccessoryType::reload; }));
    EXPECT_TRUE(recorder->alerts.empty());
    EXPECT_EQ(model->currentState(), uint64_t(OBPlannedTransactionMatchingStateLoaded));
    EXPECT_EQ(model->numberOfSections(), 2);
}

// The refresh from the bank through the router: the check's success loads every account of
// the plan's bank; while the load runs the title shows the spinner. A load that succeeds starts
// a new cycle (a transaction it brought shows among the suggested) and repeats the search under
// way; one that fails shows its error and keeps the sections as they were.
TEST_F(MatchingViewModelTest, ARefreshFromTheBankReloadsAndSearchesAgainOrShowsItsError) {
    struct Case {
        const char* name;
        bool fails;
        const char* search;  // typed before the refresh; "" none
    };
    const Case cases[] = {
        {"success", false, ""},
        {"success while searching", false, "Electricity"},
        {"failure", true, ""},
    };
    int turn = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++turn;
        auto bankProvider = std::make_shared<testing::ScriptedBankProvider>(OBBankHelper::kSaltedge);
        std::vector<OBCommonProvidersLogic::ProviderPtr> providers{bankProvider};
        auto router = std::make_shared<OBCommonProvidersLogic>(
            providers, std::make_shared<OBBanksLogic>(providers),
            std::make_shared<OBAccountsLogic>(providers, nullptr), nullptr);
        auto provider = OBPlannedTransactionMatchingProvider::initWithPlannedTransaction(
            planned, transactions,
            OBPlannedTransactionMatchingProvider::Services{router, accountList, balances, {}});
        auto model = Model::initWithProvider(provider);
        auto events = std::make_shared<testing::MatchingRecorder>();
        model->setViewDelegate(events);
        model->setCoordinatorDelegate(events);
        model->performFetchDataIfNeeded();
        ASSERT_TRUE(waitLoaded(model));
        if (*c.search) {
            model->setSearchText(c.search);
            ASSERT_TRUE(finishSearch(model));
        }
        const std::string before = keysOf(model->sections(), 0);
        const auto& title = model->barTitleViewModel();
        ASSERT_TRUE(title && title->accessoryAction());
        title->accessoryAction()();
        EXPECT_EQ(title->accessoryType(), BarTitleViewAccessoryType::activity);
        EXPECT_EQ(events->events, (std::vector<std::string>{"check"}));
        model->checkOnlineBankingRequirementsCompleteWithResult(true, false);
        ASSERT_TRUE(fnd::testing::runMainUntil([&] { return !bankProvider->loads().empty(); }, 30));
        EXPECT_EQ(bankProvider->calls(),
                  (std::vector<std::string>{"loadTransactions harbour [bank,card]"}));
        EXPECT_EQ(title->accessoryType(), BarTitleViewAccessoryType::activity);
        // What the load brought, on the plan's day.
        const std::string fresh = "fresh" + std::to_string(turn);
        delivered(fresh, 50, 0);
        const auto data = bankProvider->loads().front();
        std::optional<fnd::Error> error;
        if (c.fails) {
            error = fnd::Error("OBPartnersProviderError", 7,
                               {{fnd::kLocalizedDescriptionKey, "The connection is inactive"}});
        }
        data->transactionsDelegate()->didFinishLoadTransactionsWithData(data, error);
        ASSERT_TRUE(fnd::testing::runMainUntil(
            [&] { return title->accessoryType() == BarTitleViewAccessoryType::reload; }, 30));
        if (c.fails) {
            ASSERT_EQ(events->alerts.size(), 1u);
            EXPECT_EQ(events->alerts.front()->message().value_or(""), "The connection is inactive");
            EXPECT_EQ(keysOf(model->sections(), 0), before);
            EXPECT_EQ(model->currentState(), uint64_t(OBPlannedTransactionMatchingStateLoaded));
            continue;
        }
        EXPECT_TRUE(events->alerts.empty());
        ASSERT_TRUE(waitLoaded(model));
        const std::string suggested = keysOf(model->sections(), 0);
        EXPECT_NE(suggested.find(fresh), std::string::npos) << suggested;
        if (*c.search) {
            EXPECT_TRUE(model->isSearching()) << "the search runs again";
            ASSERT_TRUE(finishSearch(model));
            EXPECT_EQ(model->searchResultSearchText(), c.search);
            bool found = false;
            for (const auto& section : model->searchResultSections()) {
                for (const auto& row : section) {
                    found = found || row->transaction->primaryKey() == fresh;
                }
            }
            EXPECT_TRUE(found) << "the search again finds what the load brought";
        }
    }
}

// Skip removes the one-off planned transaction before the flow hears it; cancel changes
// nothing in the ledger.
TEST_F(MatchingViewModelTest, SkipDeletesTheOneOffPlanAndCancelKeepsIt) {
    ASSERT_TRUE(transactions->addObject(planned).ok());
    auto model = makeModel();
    model->cancel();
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE primaryKey = 'plan' AND isDeleted = 0"),
              1);
    model->skip();
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE primaryKey = 'plan' AND isDeleted = 0"),
              0);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"cancel", "skip"}));
}

// A model that ends while its load runs leaves nothing behind to run.
TEST_F(MatchingViewModelTest, AModelGoneBeforeItsLoadEndsIsNotTouched) {
    delivered("power", 50, 1);
    auto model = makeModel();
    model->performFetchDataIfNeeded();
    std::weak_ptr<Model> weak = model;
    model.reset();
    EXPECT_TRUE(fnd::testing::settleQueues());
    EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace orv
