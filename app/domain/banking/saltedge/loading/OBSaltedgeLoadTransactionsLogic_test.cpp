// The loading logic's own steps: the figures taken from the account list, and a load without
// accounts.

#include <gtest/gtest.h>

#include <future>

#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/providers/testing/RecordingBankProvider.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/core/model/Balance.h"
#include "app/domain/banking/saltedge/loading/OBSPImportTransactionsOperation.h"
#include "app/domain/banking/saltedge/loading/OBSaltedgeLoadTransactionsLogic.h"
#include "app/domain/banking/saltedge/loading/testing/ScriptedRelayClient.h"
#include "app/domain/banking/saltedge/loading/testing/StatusRecorder.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {
namespace {

// Builds an account of the fixed bank "fakebank_three_xf". The optional pair is the limit, then
// the available amount: (1000.0, 250.0) means a limit of 1000 with 250 left. Without it neither
// figure nor the flag that they exist is set.
std::shared_ptr<banking::OBAccount> account(const std::string& identifier, const std::string& type, double balance,
                                            std::optional<std::pair<double, double>> limitAndAvailable = {}) {
    OBAccountValues values;
    values.identifier = identifier;
    values.name = identifier;
    values.type = type;
    values.bankName = "Fake Three Accounts Bank";
    values.bankCode = "fakebank_three_xf";
    values.source = 1;
    auto made = std::dynamic_pointer_cast<banking::OBAccount>(banking::OBAccount::accountWithValues(values));
    EXPECT_TRUE(made);
    made->setBalance(balance);
    if (limitAndAvailable) {
        made->setLimit(limitAndAvailable->first);
        made->setAvaliableAmount(limitAndAvailable->second);
        made->setExistAvaliableAmountAndLimit(true);
    }
    return made;
}

// Answers the account list with the accounts set on it, or its error.
class ListingProvider : public testing::RecordingBankProvider {
public:
    // Completes before it returns, on the caller's thread. Both members are passed on as they
    // stand, so the failure case below clears `accounts` as well as setting `errorAnswer`.
    void loadAccountsWithBank(const BankPtr&, bool, AccountsCompletion completion) override {
        completion(accounts, errorAnswer);
    }
    // Unset stands for a list that failed; an empty vector would be a successful list with no
    // accounts.
    std::optional<std::vector<std::shared_ptr<banking::OBAccount>>> accounts;
};

std::shared_ptr<OBSaltedgeLoadTransactionsLogic> makeLogic(const std::shared_ptr<ListingProvider>& provider,
                                                           const std::shared_ptr<testing::StatusRecorder>& status) {
    // The relay client has no script, so a call that did reach it would get its "Test/NoScript"
    // error reply. The database function is set but returns null, which keeps profileDatabase()
    // from falling back to the open profile.
    auto logic = std::make_shared<OBSaltedgeLoadTransactionsLogic>(
        nullptr, status, OBSaltedgeHelper{{"en"}, 1},
        OBSaltedgeLoadingEnvironment{std::make_shared<testing::ScriptedRelayClient>(), [] { return nullptr; }});
    logic->setBankProvider(provider);
    return logic;
}

TEST(SaltedgeLoadLogicTest, TheAccountListGivesEachAccountsBalanceAndLimit) {
    auto provider = std::make_shared<ListingProvider>();
    auto card = account("card", "credit_card", 312.4, std::make_pair(1000.0, 250.0));
    auto plainCard = account("plain-card", "credit_card", 120);
    auto checking = account("checking", "checking", 500);
    auto replaced = account("checking", "checking", 640);  // the later one of an identifier wins
    provider->accounts = std::vector{card, plainCard, checking, replaced};
    auto logic = makeLogic(provider, std::make_shared<testing::StatusRecorder>());

    std::optional<OBSaltedgeLoadTransactionsLogic::AccountActuals> actuals;
    std::optional<fnd::Error> error;
    // The test reads its locals right after this call, so it relies on the callback having run by
    // then; ListingProvider completes inside loadAccountsWithBank.
    logic->loadAccountsBalance(std::dynamic_pointer_cast<banking::OBBank>(card->bank()),
                               [&](const auto& map, const auto& failure) {
                                   actuals = map;
                                   error = failure;
                               });
    ASSERT_TRUE(actuals);
    EXPECT_FALSE(error);
    struct Row {
        const char* identifier;
        double balanceSum;
        double limitSum;
    };
    // The card's sum is its limit minus the available amount, 1000 - 250 = 750, and its own
    // balance of 312.4 plays no part. A credit card without those figures has its balance negated,
    // 120 to -120, with limit 0. The checking account keeps its sign.
    for (const Row& row : {Row{"card", 750, 1000}, Row{"plain-card", -120, 0}, Row{"checking", 640, 0}}) {
        SCOPED_TRACE(row.identifier);
        ASSERT_EQ(actuals->count(row.identifier), 1u);
        EXPECT_DOUBLE_EQ(actuals->at(row.identifier).balanceSum, row.balanceSum);
        EXPECT_DOUBLE_EQ(actuals->at(row.identifier).limitSum, row.limitSum);
        EXPECT_EQ(actuals->at(row.identifier).institutionId, "fakebank_three_xf");
    }
    // Four accounts went in, two of them with the identifier "checking", so three entries remain.
    EXPECT_EQ(actuals->size(), 3u);

    // The provider's own failure is not handed on.
    provider->accounts.reset();
    provider->errorAnswer = OBPartnersProviderError(OBPartnersProviderError::Case::customerNotFound).error();
    logic->loadAccountsBalance(std::dynamic_pointer_cast<banking::OBBank>(card->bank()),
                               [&](const auto& map, const auto& failure) {
                                   actuals = map;
                                   error = failure;
                               });
    // `actuals` holds the first load's map until the second callback overwrites it, so this also
    // shows that the callback ran and brought no map.
    EXPECT_FALSE(actuals);
    ASSERT_TRUE(error);
    EXPECT_EQ(OBPartnersProviderError::fromError(*error)->errorCase(), OBPartnersProviderError::Case::cantLoadAccounts);
}

TEST(SaltedgeLoadLogicTest, ALoadWithoutAccountsEndsAtOnceWithoutError) {
    auto provider = std::make_shared<ListingProvider>();
    auto status = std::make_shared<testing::StatusRecorder>();
    auto logic = makeLogic(provider, status);
    std::promise<std::optional<fnd::Error>> ended;
    int partials = 0;
    logic->loadTransactions({}, nullptr, "1042", false, [&](const auto&, const auto&) { ++partials; },
                            [&](const std::optional<fnd::Error>& error) { ended.set_value(error); });
    auto future = ended.get_future();
    // The bounded wait turns a load that never ends into a failed test instead of a hang.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(future.get());
    // The end callback may run while the queue still has work. Draining the queue first means that
    // a late partial answer is counted before the check.
    logic->loadTransactionsQueue()->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(partials, 0);
}

// The account starts with the bank code from account(), "fakebank_three_xf". The first row's
// institution id replaces it; the second row leaves it as it was.
TEST(SaltedgeImportOperationTest, TheAccountTakesTheListsBankCodeUnlessTheListGaveNone) {
    for (const auto& [institution, expected] : std::vector<std::pair<std::string, std::string>>{
             {"fakebank_moved_xf", "fakebank_moved_xf"}, {"", "fakebank_three_xf"}}) {
        SCOPED_TRACE(institution);
        auto balance = Balance::create();
        balance->setPrimaryKey("checking");
        auto online = account("5001", "checking", 10);
        balance->setOnlineAccount(online);
        OBLoadTransactionsResult loaded;
        loaded.balancePrimaryKey = "checking";
        std::optional<fnd::Error> answered;
        // The database function returns null, so the operation finds no profile to write to. It
        // has to answer an error, yet the bank code must be settled all the same.
        auto import = std::make_shared<OBSPImportTransactionsOperation>(
            balance, nullptr, loaded, OBAccountActual{10, 0, institution}, OBSaltedgeHelper{{"en"}, 1},
            [&answered](const std::optional<fnd::Error>& error) { answered = error; },
            OBSaltedgeLoadingEnvironment{nullptr, [] { return nullptr; }});
        auto queue = fnd::OperationQueue::make("import-test");
        queue->addOperation(import);
        queue->waitUntilAllOperationsAreFinished();
        EXPECT_EQ(online->bank()->bankCode(), expected);
        EXPECT_TRUE(answered) << "without an open profile nothing is imported";
    }
}

}  // namespace
}  // namespace orv
