/*
 * Checks Balance, the account record, against fakes: its displayed sums and status, the copies of
 * both in the app-wide settings, its archive and JSON forms, and how sums reach the settings file.
 * The fixture registers a fake account logic with LogicFactory; a status request from an account
 * lands there, and the test answers by calling the completion it kept. Settings, logic factory and
 * shared hooks are process-wide, so the fixture and some tests clear what they put there. Expected
 * strings mostly come from a second account holding the expected sum, which keeps the checks
 * independent of number formatting.
 */
#include "app/core/model/Balance.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "app/core/foundation/prefs/StandardDefaultsWrites.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelLogicHooks.h"
#include "app/core/model/ModelSettingsHooks.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/core/storage/BaseLogic.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/LogicFactory.h"

namespace orv {
namespace {

// The account logic as the account asks it: records the status requests and answers them when
// the test says so.
class FakeAccountLogic : public BaseLogic, public AccountLogicHooks {
public:
    using BaseLogic::BaseLogic;
    // Returns without calling the completion, so a test can look at the account between its
    // request and the answer.
    void calcStatus(const std::shared_ptr<Balance>& account, uint32_t oldStatus,
                    std::function<void(uint32_t)> completion) override {
        asked.push_back({account.get(), oldStatus});
        // Holds one completion: a second request replaces the first, so a test has to answer the
        // earlier one before asking again if that answer matters.
        pending = std::move(completion);
    }
    void liteRefresh() override { ++liteRefreshes; }

    // The asking account and the status passed as the old one, in the order of the requests.
    std::vector<std::pair<Balance*, uint32_t>> asked;
    std::function<void(uint32_t)> pending;
    int liteRefreshes = 0;
};

// Fixed texts that the JSON test looks for again, in the written keys and in the log line.
class FakeBank : public OBBank {
public:
    std::string name() const override { return "First Bank"; }
    std::string bankCode() const override { return "FB01"; }
    int32_t source() const override { return 3; }
    std::string sourceName() const override { return "Plaid"; }
};

// A bank account in which only the identifier and the loading flag vary; the other values are
// constants, and the optional ones left empty let a test see how an absent value is written.
class FakeBankAccount : public fnd::Object, public OBAccount {
public:
    explicit FakeBankAccount(std::string identifier) : identifier_(std::move(identifier)) {}
    std::optional<std::string> identifier() const override { return identifier_; }
    std::optional<std::string> name() const override { return "Checking"; }
    std::optional<std::string> accountName() const override { return std::nullopt; }
    std::optional<std::string> type() const override { return "depository"; }
    std::shared_ptr<OBBank> bank() const override { return std::make_shared<FakeBank>(); }
    std::optional<fnd::Date> createdDate() const override { return fnd::Date(1700000000); }
    bool needEnterCode() const override { return false; }
    bool isFinished() const override { return true; }
    std::optional<std::string> customerHash() const override { return std::nullopt; }
    double loadedSum() const override { return 12.5; }
    std::optional<fnd::Date> loadDate() const override { return std::nullopt; }
    bool isCalculated() const override { return true; }
    double pendingSum() const override { return 0; }
    bool showRunningBalance() const override { return false; }
    std::optional<std::string> loginId() const override { return "login-1"; }
    std::optional<std::string> accountOwnerUserId() const override { return std::nullopt; }
    bool isLoading() const override { return loading; }
    void setIsLoading(bool value) override { loading = value; }

    // Public so that a test can see whether binding the account passed the loading flag on.
    bool loading = false;

private:
    std::string identifier_;
};

// Online banking's factory with its rule: no bank account without the five texts.
class FakeOnlineBanking : public OnlineBankingHooks {
public:
    fnd::ObjectPtr accountWithValues(const OBAccountValues& values) const override {
        if (values.identifier.empty() || values.name.empty() || values.type.empty() ||
            values.bankName.empty() || values.bankCode.empty()) {
            return nullptr;
        }
        // Only the identifier is carried over from the values; name, type and bank come from the
        // fakes' constants, so the identifier is what shows which account was read.
        return std::make_shared<FakeBankAccount>(values.identifier);
    }
    std::optional<std::string> connectionWithBank(const OBBank&) const override { return "conn-7"; }
};

// Gives each test its own model environment and provider, and a fake logic that comes into being
// when the factory is first asked for one.
class BalanceTest : public ::testing::Test {
protected:
    BalanceTest() {
        LogicFactory::shared().registerLogicClass(
            "Balance",
            [this](const std::shared_ptr<BaseProvider>& provider,
                   const std::string& objectClass) -> std::shared_ptr<BaseLogic> {
                // Keeps the logic last made within reach of the test. The member stays null until
                // the factory is asked, so a test must check it before use.
                logic = std::make_shared<FakeAccountLogic>(provider, objectClass);
                return logic;
            });
        scope.environment->provider = provider;
    }
    // The registered lambda captures this fixture, so it has to be gone from the shared factory
    // before the fixture is; otherwise a later request would write into a destroyed object. The
    // banking hook is cleared for the next test too.
    ~BalanceTest() override {
        LogicFactory::shared().unregisterLogicClass("Balance");
        OnlineBankingHooks::setShared(nullptr);
    }

    // An account as the table gives it: the sums not computed yet.
    std::shared_ptr<Balance> accountOfKind(int32_t kind) {
        auto account = Balance::create();
        account->setBalanceType(kind);
        // create() turns the flag on, and with it on the account would show its own sum instead of
        // the cached one.
        account->setCalculateSum(false);
        // The settings are shared by the whole process, so a value left under these keys would
        // show up as this account's cached sum or status.
        OVUserDefaults::standardUserDefaults().removeObjectForKey(
            account->userDefaultsCashSumKey());
        OVUserDefaults::standardUserDefaults().removeObjectForKey(
            account->userDefaultsCashStatusKey());
        return account;
    }

    testing::ScopedModelEnvironment scope;
    std::shared_ptr<BaseProvider> provider = std::make_shared<BaseProvider>();
    std::shared_ptr<FakeAccountLogic> logic;
};

TEST_F(BalanceTest, CreditCardShowsTheAvailableAmount) {
    auto card = accountOfKind(Balance::kCreditCard);
    card->setLimit(1000);
    // With a limit of 1000 and a sum of 250 the card shows 1000 - 250 = 750, the same text as a
    // cash account holding 750.
    card->setSum(250);
    card->setCalculateSum(true);
    auto cash = accountOfKind(Balance::kCashFlow);
    cash->setSum(750);
    EXPECT_EQ(card->sumString(), cash->sumString());
    EXPECT_EQ(card->displayedAvaliableBalanceString(), cash->sumString());
    // Rules out that the texts above matched only because each was the placeholder for an unknown
    // sum.
    EXPECT_NE(cash->sumString(), "-");
}

TEST_F(BalanceTest, UncomputedAccountShowsTheCachedBalance) {
    auto account = accountOfKind(Balance::kCashFlow);
    // With nothing cached there is no number at all, yet the cached text below reads like a sum of
    // 0.
    EXPECT_FALSE(account->displayedSumNumber());
    auto reference = accountOfKind(Balance::kCashFlow);
    reference->setSum(0);
    EXPECT_EQ(account->displayedCacheSumString(), reference->sumString());

    OVUserDefaults::standardUserDefaults().setDouble(42, account->userDefaultsCashSumKey());
    // The 7 must stay hidden while the sum counts as not computed: number and text both come from
    // the cached 42, and the cleared and available amounts show a dash.
    account->setSum(7);
    EXPECT_EQ(account->displayedSumNumber(), 42);
    EXPECT_EQ(account->displayedClearedSumString(), "-");
    EXPECT_EQ(account->displayedAvaliableBalanceString(), "-");
    reference->setSum(42);
    EXPECT_EQ(account->displayedCacheSumString(), reference->sumString());

    // Once computed, the sum itself shows; the account logic then stores it as the cached
    // balance (the flag alone stores nothing).
    account->setClearedSum(5);
    account->setCalculateSum(true);
    EXPECT_EQ(account->displayedSumNumber(), 7);
    EXPECT_EQ(OVUserDefaults::standardUserDefaults()
                  .objectForKey(account->userDefaultsCashSumKey())
                  .doubleValue(),
              42);
    account->storeComputedSum();
    EXPECT_EQ(OVUserDefaults::standardUserDefaults()
                  .objectForKey(account->userDefaultsCashSumKey())
                  .doubleValue(),
              7);
    // The cleared sum of 5 takes the place of the dash once the flag is on.
    EXPECT_NE(account->displayedClearedSumString(), "-");
}

// A record made or read sets its own default flags: nothing of it reaches the settings, so
// reading accounts leaves no key behind, under a key of its own or any other.
TEST_F(BalanceTest, ANewRecordStoresNoSettingsKey) {
    auto& defaults = OVUserDefaults::standardUserDefaults();
    const size_t keys = defaults.dictionaryRepresentation().size();
    for (int i = 0; i < 20; ++i) {
        auto made = Balance::create();
        EXPECT_TRUE(made->calculateSum());
    }
    EXPECT_EQ(defaults.dictionaryRepresentation().size(), keys);
}

// Two rules of setSum, checked apart: a changed value makes the status stale, while any call made
// during a computation asks for another run, even if the value is the same.
TEST_F(BalanceTest, SetSumMarksStatusAndRerun) {
    struct Case {
        const char* name;
        double newSum;
        bool computing;
        bool statusStaysCurrent;
        bool rerun;
    };
    // In the last row, for example, going from 100 to 99 during a computation drops the status and
    // asks for a rerun; the row before it passes 100 again and asks for the rerun alone.
    const Case cases[] = {
        {"same sum", 100, false, true, false},
        {"below DBL_EPSILON", 100 + 1e-17, false, true, false},
        {"changed", 101, false, false, false},
        {"same sum while computing", 100, true, true, true},
        {"changed while computing", 99, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto account = accountOfKind(Balance::kCashFlow);
        account->setSum(100);
        // Asking once makes the status current even though the fake has not answered, which gives
        // the next setSum something to invalidate.
        account->status(nullptr);
        ASSERT_TRUE(account->isStatusCurrent());
        // Set after the first setSum, since that call would otherwise ask for the rerun itself and
        // hide what the second one does.
        account->setCalculatingSum(c.computing);
        account->setSum(c.newSum);
        EXPECT_EQ(account->isStatusCurrent(), c.statusStaysCurrent);
        EXPECT_EQ(account->needRecalculateSum(), c.rerun);
        EXPECT_EQ(account->sum(), c.newSum);
    }
}

TEST_F(BalanceTest, StatusIsComputedOnlyForCashAccounts) {
    for (int32_t kind : {Balance::kOtherAsset, Balance::kOtherLiability}) {
        auto account = accountOfKind(kind);
        EXPECT_EQ(account->status(nullptr), 0u);
        account->refreshStatus();
        EXPECT_EQ(account->status(nullptr), 0u);
    }
    // The factory may never have been asked for a logic, so a null one passes as well as one with
    // no requests.
    EXPECT_TRUE(!logic || logic->asked.empty());

    auto card = accountOfKind(Balance::kCreditCard);
    // Has to be stored before the first status call, which takes it as the held value and hands it
    // to the logic as the old status.
    OVUserDefaults::standardUserDefaults().setObject(fnd::Value::unsignedInteger(2),
                                                     card->userDefaultsCashStatusKey());
    uint32_t received = 0;
    // The cached status is the held value until the logic answers.
    EXPECT_EQ(card->status([&received](uint32_t value) { received = value; }), 2u);
    ASSERT_TRUE(logic);
    ASSERT_EQ(logic->asked.size(), 1u);
    EXPECT_EQ(logic->asked[0].second, 2u);
    // Current now: asking again does not compute again.
    EXPECT_EQ(card->status(nullptr), 2u);
    EXPECT_EQ(logic->asked.size(), 1u);

    // The answer goes three ways: to the waiting callback, into the account and into the settings.
    logic->pending(0x12);
    EXPECT_EQ(received, 0x12u);
    EXPECT_EQ(card->status(nullptr), 0x12u);
    EXPECT_EQ(OVUserDefaults::standardUserDefaults()
                  .objectForKey(card->userDefaultsCashStatusKey())
                  .unsignedValue(),
              0x12u);

    // A refresh computes again and asks the logic for a light refresh when answered.
    card->refreshStatus();
    ASSERT_EQ(logic->asked.size(), 2u);
    logic->pending(1);
    // One light refresh after two answers: the answer to the plain status request caused none.
    EXPECT_EQ(logic->liteRefreshes, 1);
    EXPECT_EQ(card->status(nullptr), 1u);
}

TEST_F(BalanceTest, DefaultIconNameStandsInForAMissingOne) {
    auto asset = accountOfKind(Balance::kOtherAsset);
    // No icon name was set, so the kind's default is filled in on reading, by key path and in the
    // JSON alike; a name of its own then replaces it.
    EXPECT_EQ(asset->valueForKeyPath("imageName"), fnd::PropertyValue(fnd::Value("1426")));
    EXPECT_EQ(asset->jsonObject()["imageName"], fnd::Value("1426"));
    asset->setImageName("custom1");
    EXPECT_EQ(asset->valueForKeyPath("imageName"), fnd::PropertyValue(fnd::Value("custom1")));
    // A kind with no default icon and no type name gives an empty optional and an empty text.
    auto odd = accountOfKind(9);
    EXPECT_FALSE(odd->defaultImageName());
    EXPECT_EQ(odd->typeName(), "");
}

TEST_F(BalanceTest, DecodedAccountWithoutCursorOrCurrency) {
    auto account = std::make_shared<Balance>();  // as a received archive makes it
    account->setName("Wallet");
    account->setSum(12);
    // Both archive forms must fill in the same defaults: the absent cursor and currency key read
    // as empty text, not as a failed decode.
    for (bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "keyed" : "dictionary");
        auto read = keyed ? testing::throughKeyedArchive<Balance>(account)
                          : testing::throughDictionary<Balance>(account);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->cursor(), "");
        EXPECT_FALSE(read->currency());
        EXPECT_EQ(read->currencyKey(), "");
        EXPECT_FALSE(read->calculateSum());
        EXPECT_EQ(read->sum(), 12);
        EXPECT_EQ(read->clearedSum(), 0);
    }
}

TEST_F(BalanceTest, DecodedCurrencySetsTheKey) {
    auto account = Balance::create();
    auto currency = Currency::create();
    currency->setKey("CHF");
    // The key itself is not set on the account, so CHF can reach currencyKey only by way of the
    // currency.
    account->setCurrency(currency);
    account->setCursor("page-3");
    auto read = testing::throughKeyedArchive<Balance>(account);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->currencyKey(), "CHF");
    EXPECT_EQ(read->cursor(), "page-3");
}

TEST_F(BalanceTest, JSONFlattensTheBankAccount) {
    // Must be in place before the JSON is read back, because the bank account is then made through
    // this hook.
    OnlineBankingHooks::setShared(std::make_shared<FakeOnlineBanking>());
    auto account = Balance::create();
    account->setName("Checking");
    // Set before a bank account is bound; binding has to pass the flag on, which the check of
    // bound->loading shows.
    account->setOnlineBankingIsLoading(true);
    auto bound = std::make_shared<FakeBankAccount>("acc-1");
    account->setOnlineAccount(bound);
    EXPECT_TRUE(bound->loading);

    fnd::Value json = account->jsonObject();
    EXPECT_EQ(json["obAccountIdentifier"], fnd::Value("acc-1"));
    EXPECT_EQ(json["obBankCode"], fnd::Value("FB01"));
    EXPECT_EQ(json["obSource"], fnd::Value::integer(3));
    EXPECT_EQ(json["isFinished"], fnd::Value::integer(1));
    EXPECT_EQ(json.find("obDetailAccountName"), nullptr);
    EXPECT_EQ(account->onlineBankingLogString(),
              "Log Balance source = Plaid, account_id = acc-1, account_type = depository, "
              "bank_id = FB01, connection_id = conn-7");

    auto read = ModelJSONMapping::objectWithJSONObject<Balance>(json);
    ASSERT_TRUE(read);
    ASSERT_NE(read->onlineBankAccount(), nullptr);
    EXPECT_EQ(read->onlineBankAccount()->identifier(), "acc-1");

    // Without the identifier there is no bank account; the figures are still written, as 0.
    json.dictionary()->erase("obAccountIdentifier");
    auto unbound = ModelJSONMapping::objectWithJSONObject<Balance>(json);
    ASSERT_TRUE(unbound);
    EXPECT_EQ(unbound->onlineBankAccount(), nullptr);
    fnd::Value plain = unbound->jsonObject();
    // The fake's loaded sum is 12.5; without a bank account that figure does not survive the
    // reading, and 0 is written.
    EXPECT_EQ(plain["loadedSum"].doubleValue(), 0);
    EXPECT_EQ(plain.find("obAccountIdentifier"), nullptr);
}

TEST_F(BalanceTest, SettingsHookChoosesTheDecimals) {
    class AlwaysDecimals : public ModelSettingsHooks {
    public:
        bool alwaysDisplayDecimalFractionPartOnBalance() const override { return true; }
    };
    auto account = accountOfKind(Balance::kCashFlow);
    auto currency = Currency::create();
    currency->setKey("USD");
    account->setCurrency(currency);
    // A whole number, so the decimals appear only when the hook asks for them and the second text
    // is the longer one.
    account->setSum(10);
    const std::string shortForm = account->sumString();
    ModelSettingsHooks::setShared(std::make_shared<AlwaysDecimals>());
    const std::string longForm = account->sumString();
    // Cleared before the checks, as the hook is process-wide and would change the sums shown in
    // later tests.
    ModelSettingsHooks::setShared(nullptr);
    EXPECT_NE(shortForm, longForm);
    EXPECT_GT(longForm.size(), shortForm.size());
}

// Sums are written on the sum queue and the saving threads while the main thread reads them.
TEST_F(BalanceTest, SumFlagsAreSafeAcrossThreads) {
    auto account = accountOfKind(Balance::kCashFlow);
    // Turned on before the writer starts, so its calls count as made during a computation and the
    // rerun flag must be set at the end.
    account->setCalculatingSum(true);
    std::thread writer([&] {
        for (int i = 1; i <= 2000; ++i) {
            account->setSum(i);
        }
    });
    double last = 0;
    for (int i = 0; i < 2000; ++i) {
        const double seen = account->sum();
        // The writer only counts up from 1 to 2000, so a value below the last one seen would mean
        // a torn or out-of-order read.
        EXPECT_GE(seen, last);
        last = seen;
    }
    // Joined before the final checks, which need the last write to have happened.
    writer.join();
    EXPECT_EQ(account->sum(), 2000);
    EXPECT_TRUE(account->needRecalculateSum());
}

// Sums stored under a StandardDefaultsWriteBatch are cached at once and reach the settings file
// in one write when the outermost ends; another thread's sums are written as before meanwhile, and
// without one every changed sum is written.
TEST_F(BalanceTest, SumsStoredUnderOneBatchReachTheFileInOneWrite) {
    // The write count and the path belong to file storage; with another kind of storage the test
    // stops here.
    auto file = std::dynamic_pointer_cast<OVUserDefaultsFile>(
        OVUserDefaults::standardUserDefaults().storage());
    ASSERT_TRUE(file);
    const auto writesSoFar = [&] {
        // Lets writes still under way finish, so that they are in the count.
        file->waitForPendingWork();
        return file->writeCount();
    };
    const auto onDisk = [&](const std::shared_ptr<Balance>& account) {
        // Reads the file anew each time, since the settings object would answer with a cached sum
        // that has not been written yet.
        const auto stored = OVUserDefaultsFile::readSettingFromFile(file->path());
        const auto found = stored.find(account->userDefaultsCashSumKey());
        return found == stored.end() ? fnd::Value() : found->second;
    };
    std::vector<std::shared_ptr<Balance>> accounts;
    for (int i = 0; i < 12; ++i) {
        accounts.push_back(accountOfKind(Balance::kCashFlow));
    }
    // Taken after the accounts are made, because making them removes settings keys; the counts
    // below are relative to this one.
    const uint64_t start = writesSoFar();
    {
        const StandardDefaultsWriteBatch outer;
        {
            const StandardDefaultsWriteBatch inner;
            for (size_t i = 0; i < accounts.size(); ++i) {
                // The twelve accounts get the sums 100 to 111, stored under two nested batches.
                accounts[i]->setSum(100.0 + static_cast<double>(i));
                accounts[i]->storeComputedSum();
            }
        }
        // Another thread has no batch of its own: its sum is written with its store.
        auto other = accountOfKind(Balance::kCashFlow);
        other->setSum(7);
        // Joined at once, so the store is over before the writes are counted.
        std::thread([&] { other->storeComputedSum(); }).join();
        EXPECT_EQ(writesSoFar(), start + 1) << "only the other thread's sum was written";
        EXPECT_EQ(onDisk(other).doubleValue(), 7);
        for (size_t i = 0; i < accounts.size(); ++i) {
            // Readers see each sum at once, before the batch ends.
            EXPECT_EQ(OVUserDefaults::standardUserDefaults()
                          .objectForKey(accounts[i]->userDefaultsCashSumKey())
                          .doubleValue(),
                      100.0 + static_cast<double>(i));
        }
        accounts[0]->setSum(50);
        accounts[0]->storeComputedSum();
        EXPECT_EQ(writesSoFar(), start + 1) << "the inner end wrote nothing";
    }
    // One write for the other thread's sum and one as the outer batch ends, however many sums were
    // cached under it.
    EXPECT_EQ(writesSoFar(), start + 2);
    EXPECT_EQ(onDisk(accounts[0]).doubleValue(), 50);
    // Starts at 1, as account 0 was changed to 50 after the inner batch ended.
    for (size_t i = 1; i < accounts.size(); ++i) {
        EXPECT_EQ(onDisk(accounts[i]).doubleValue(), 100.0 + static_cast<double>(i));
    }

    // A batch that cached nothing new (the same sums) writes nothing as it ends.
    {
        const StandardDefaultsWriteBatch unchanged;
        for (size_t i = 1; i < accounts.size(); ++i) {
            accounts[i]->storeComputedSum();
        }
    }
    EXPECT_EQ(writesSoFar(), start + 2);

    // Without a batch each changed sum is written with its store.
    for (size_t i = 0; i < 3; ++i) {
        // The sums become -1, -2 and -3, none of them equal to the stored one, and the count goes
        // from start + 3 to start + 5.
        accounts[i]->setSum(-1.0 - static_cast<double>(i));
        accounts[i]->storeComputedSum();
        EXPECT_EQ(writesSoFar(), start + 3 + i);
        EXPECT_EQ(onDisk(accounts[i]).doubleValue(), -1.0 - static_cast<double>(i));
    }
}

}  // namespace
}  // namespace orv
