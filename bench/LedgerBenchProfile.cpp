/*
 * Builds a throwaway ledger database for the benchmarks and opens it through the program's own
 * storage classes. When the cache folder has no profile of the current version, one is generated
 * from the template, closed, copied into the cache and then used for this run; otherwise the
 * cached file is copied into a fresh sandbox. The benchmark's additions go into the closed file
 * before it is opened. All rows come from one seeded generator, which must write the reference
 * lists before it can make a transaction. Failures leave the profile closed, so callers have to
 * check ok() first.
 */
#include "bench/LedgerBenchProfile.h"

#include <sqlite3.h>

#include <random>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/budgets/BudgetLogicRegistry.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelClasses.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/journal/JournalHooks.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/BaseLogic.h"
#include "app/core/storage/DatabaseTemplate.h"
#include "app/core/storage/DatabaseUpdater.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"

namespace orv::bench {

namespace {

constexpr int kAccounts = 40;
constexpr int kParentCategories = 30;
constexpr int kChildrenPerParent = 4;
// Should stay a multiple of kRowsPerSavepoint: generate() writes whole batches, here 100 of 1,000,
// and would otherwise overshoot the count.
constexpr int kTransactions = 100000;
constexpr int kRowsPerSavepoint = 1000;
constexpr double kFirstDate = 1451606400;  // 2016-01-01
// 3653 days are ten years of 365 days plus the leap days of 2016, 2020 and 2024, so the dates end
// just before 2026-01-01.
constexpr double kTenYears = 86400.0 * 3653;

}  // namespace

// Holds the random engine and the accounts and categories already written, so that each
// transaction refers to rows that exist. It keeps plain references to the provider and the balance
// logic, and both must outlive it.
class LedgerBenchRows::Generator {
public:
    Generator(DatabaseProvider& provider, BalanceLogic& balances)
        : provider_(provider), balances_(balances) {}

    bool addReferenceLists() {
        if (provider_.executeSQL("INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, "
                                 "`isDefault`, `isFavorite`) VALUES ('EUR', 'Euro', '€', 1, 1, "
                                 "1), ('USD', 'US dollar', '$', 1.1, 0, 1)") != SQLITE_DONE) {
            return false;
        }
        // The currencies are read back through the logic because the accounts need Currency
        // objects. The default is set again here since open() ran before these two rows were
        // inserted.
        auto currencies = provider_.getLogic<CurrencyLogic>();
        if (!currencies) {
            return false;
        }
        provider_.setDefaultCurrency(currencies->getDefaultCurrency());
        const std::shared_ptr<Currency> euro = currencies->getCurrency("EUR");
        const std::shared_ptr<Currency> dollar = currencies->getCurrency("USD");
        for (int i = 0; i < kAccounts; ++i) {
            auto account = Balance::create();
            account->setPrimaryKey("ACCOUNT-" + std::to_string(i));
            account->setName("Account " + std::to_string(i));
            // The kind follows i % 4 and the currency i % 5, so each kind gets ten accounts, eight
            // in euro and two in dollars. Account 14, for example, is of kind 2 and in dollars.
            account->setBalanceType(i % 4);
            account->setCurrency(i % 5 == 4 ? dollar : euro);
            account->setUseReconcile(account->isCashAccount() && i % 3 == 0);
            // The position within the kind, 0 to 9: accounts 4 to 7 are the second of their kinds
            // and all get 1.
            account->setIndexNumber(i / 4);
            if (!balances_.addObject(account, {.perform = false, .sendICloud = false}).ok()) {
                return false;
            }
            // Kept only after the write succeeded; next() hands out these same objects.
            byKind_[i % 4].push_back(account);
        }
        return addCategories();
    }

private:
    bool addCategories() {
        for (int parent = 0; parent < kParentCategories; ++parent) {
            // Even parents have flow 2 (expense) and odd ones flow 1 (income), and children take
            // their parent's flow. That makes 15 parents and 60 children for each flow.
            const int flow = parent % 2 == 0 ? 2 : 1;
            const std::string parentKey = "CATEGORY-" + std::to_string(parent);
            if (!insertCategory(parentKey, flow, "")) {
                return false;
            }
            for (int child = 0; child < kChildrenPerParent; ++child) {
                const std::string key = parentKey + "-" + std::to_string(child);
                if (!insertCategory(key, flow, parentKey)) {
                    return false;
                }
                // Only children are kept for picking, so no split line falls on a parent category.
                // The object carries just the key and the flow; the stored row is the one inserted
                // above.
                auto category = Categories::create();
                category->setPrimaryKey(key);
                category->setFlowType(flow);
                (flow == 1 ? incomeCategories_ : expenseCategories_).push_back(category);
            }
        }
        return true;
    }

    bool insertCategory(const std::string& key, int flow, const std::string& parent) {
        return provider_.executeSQL(
                   "INSERT INTO `category` (`primaryKey`, `name`, `flowType`, "
                   "`parentPrimaryKey`) VALUES (?, ?, ?, ?)",
                   {fnd::Value(key), fnd::Value("Category " + key), fnd::Value(flow),
                    fnd::Value(parent)}) == SQLITE_DONE;
    }

    // The list must not be empty, as size() - 1 would wrap round to the largest size_t. That is
    // why addReferenceLists() has to succeed before the first next(). The reference points into
    // the list itself.
    template <typename T>
    const T& pick(const std::vector<T>& from) {
        return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random_)];
    }
    double amount(double high) {
        // Rounds to whole cents: a draw of 123.456 becomes 123.46. The lower bound of 0.01 keeps
        // the amount above zero.
        return std::round(std::uniform_real_distribution<double>(0.01, high)(random_) * 100) / 100;
    }
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

    // A cash-kind account (cash-flow or card).
    std::shared_ptr<Balance> cashKind() { return pick(byKind_[chance(0.7) ? 0 : 1]); }
    // An account of the kind in the currency of `like`, else any of the kind.
    std::shared_ptr<Balance> sameCurrency(int kind, const Balance& like) {
        std::vector<std::shared_ptr<Balance>> matching;
        for (const auto& account : byKind_[kind]) {
            if (account->currencyKey() == like.currencyKey()) {
                matching.push_back(account);
            }
        }
        return pick(matching.empty() ? byKind_[kind] : matching);
    }

public:
    // Sets the fields common to all types first, then lets the switch replace or add what the type
    // needs. The random draws are consumed in statement order, so moving a line here changes the
    // rows that follow even when the logic stays the same.
    std::shared_ptr<Transaction> next() {
        // The repeats are weights: type 0 fills 10 of the 22 places, about 45 percent, type 1
        // fills three, types 2 and 6 two each, and the others one.
        static const int32_t types[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
                                        1, 1, 2, 2, 3, 4, 5, 6, 6, 8, 7};
        auto t = Transaction::create();
        t->setPrimaryKey("T-" + std::to_string(++made_));
        t->setTransactionClassType(Transaction::kClassRegistered);
        const int32_t type =
            types[std::uniform_int_distribution<size_t>(0, std::size(types) - 1)(random_)];
        t->setTransactionTypeIdentifier(type);
        // Whole seconds, from the first date up to but not including the end of the ten years.
        t->setDate(fnd::Date(std::floor(
            kFirstDate + std::uniform_real_distribution<double>(0, kTenYears)(random_))));
        t->setIsCleared(chance(0.7));
        t->setIsDeleted(chance(0.03));
        t->setSum(amount(400));
        auto source = cashKind();
        t->setCashFlow(source);
        switch (type) {
            case Transaction::kExpense:
            case Transaction::kIncome: {
                const auto& categories = type == 0 ? expenseCategories_ : incomeCategories_;
                const int lines = std::uniform_int_distribution<int>(1, 3)(random_);
                double total = 0;
                for (int line = 0; line < lines; ++line) {
                    // Each line picks on its own, so two lines of one transaction may share a
                    // category.
                    auto split = t->addCategories(pick(categories));
                    const double part = amount(150);
                    split->setSum(part);
                    total += part;
                }
                // Replaces the sum drawn above, so that the transaction equals its split lines:
                // lines of 10.10, 20.25 and 5.00 give 35.35. The rounding removes the binary
                // residue of adding doubles.
                t->setSum(std::round(total * 100) / 100);
                break;
            }
            case Transaction::kTransfer: {
                auto destination = pick(byKind_[std::uniform_int_distribution<int>(0, 3)(random_)]);
                // Replaces the cash-kind source set above: either side of a transfer may be of any
                // of the four kinds.
                t->setCashFlow(pick(byKind_[std::uniform_int_distribution<int>(0, 3)(random_)]));
                if (destination == t->cashFlow()) {
                    destination = pick(byKind_[0]);
                }
                t->setSecondCashFlow(destination);
                // The same figure on both sides; no rate is applied when the two accounts differ
                // in currency.
                t->setSecondSum(t->sum());
                break;
            }
            case Transaction::kAssetIn:
            case Transaction::kAssetOut:
                // The source's currency decides which accounts qualify. With two dollar accounts
                // in each kind, the fallback to the whole kind is not reached with the present
                // lists.
                t->setAssets(sameCurrency(2, *source));
                t->setIsBalanceChange(chance(0.95));
                break;
            case Transaction::kLiabilityGrows:
                t->setLiabilities(sameCurrency(3, *source));
                t->setIsBalanceChange(chance(0.9));
                break;
            case Transaction::kLiabilityPayment: {
                t->setLiabilities(sameCurrency(3, *source));
                t->setPrincipal(amount(300));
                t->setInterest(amount(30));
                t->setExtraPayment(chance(0.2) ? amount(50) : 0);
                // The sum is derived from its parts: 200.50 principal, 12.25 interest and no extra
                // payment give 212.75. About one payment in five has an extra part.
                t->setSum(std::round((t->principal() + t->interest() + t->extraPayment()) * 100) /
                          100);
                break;
            }
            case Transaction::kOpeningBalance:
            case Transaction::kBalanceAdjustment:
                t->setCashFlow(pick(byKind_[std::uniform_int_distribution<int>(0, 3)(random_)]));
                // About half of these are negative, so the recount also meets sums below zero.
                t->setSum(chance(0.5) ? t->sum() : -t->sum());
                break;
            default:
                break;
        }
        return t;
    }

private:
    DatabaseProvider& provider_;
    BalanceLogic& balances_;
    // A fixed seed repeats the same rows on the same standard library; the standard leaves the
    // algorithms of the distributions to the implementation, so another library may draw other
    // values.
    std::mt19937 random_{20160101};
    // Indexed by balance type, 0 to 3.
    std::vector<std::shared_ptr<Balance>> byKind_[4];
    std::vector<std::shared_ptr<Categories>> incomeCategories_, expenseCategories_;
    // Counts on for the generator's whole life, so keys run T-1, T-2 and so on without repeats.
    int made_ = 0;
};

LedgerBenchRows::LedgerBenchRows(DatabaseProvider& provider, BalanceLogic& balances)
    : generator_(std::make_unique<Generator>(provider, balances)) {}

// Defined here, where Generator is complete: the unique_ptr cannot delete the type that the header
// only declares.
LedgerBenchRows::~LedgerBenchRows() = default;

bool LedgerBenchRows::addReferenceLists() {
    return generator_->addReferenceLists();
}

std::shared_ptr<Transaction> LedgerBenchRows::next() {
    return generator_->next();
}

// Everything derives from i, with no random draws. Plan 13, for example, is monthly, of amount 23,
// dated 94 days before `now` (3 + 91), on ACCOUNT-12 and of class 1. As 7 and 360 share no factor,
// the first 360 plans all have different dates. The account numbers are multiples of 4, which are
// the accounts of kind 0.
std::vector<BenchPlan> LedgerBenchProfile::recurringPlans(const std::string& keyPrefix, int count,
                                                          double now) {
    std::vector<BenchPlan> plans;
    plans.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        BenchPlan plan;
        plan.key = keyPrefix + std::to_string(i);
        plan.periodicityType = i % 5 == 0 ? 2 : 4;
        plan.amount = 10 + i % 90;
        plan.description = "Plan";
        plan.date = now - 86400.0 * (3 + (i * 7) % 360);
        plan.accountKey = "ACCOUNT-" + std::to_string((i % 10) * 4);
        plan.classType = i % 10 == 0 ? 2 : 1;
        plans.push_back(std::move(plan));
    }
    return plans;
}

// Works on the file with its own connection, so it belongs in an Extension, which runs while the
// profile is closed. The accounts named in the plans and CATEGORY-0-0 come from the reference
// lists. An empty list commits nothing and succeeds.
bool LedgerBenchProfile::addPlans(const std::filesystem::path& database,
                                  const std::vector<BenchPlan>& plans) {
    sqlite3* db = nullptr;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it still has to be
        // closed.
        sqlite3_close(db);
        return false;
    }
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* rule = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO periodicity VALUES(?, ?, 0, 1, 0)", -1, &rule, nullptr);
    sqlite3_stmt* plan = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO transactions (primaryKey, sum, description, date, "
                       "transactionType, cashFlowPrimaryKey, transactionClassType, "
                       "periodicityPrimaryKey, planDate) VALUES (?, ?, ?, ?, 0, ?, ?, ?, 0)",
                       -1, &plan, nullptr);
    sqlite3_stmt* line = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO splitTransaction VALUES (?, ?, 'CATEGORY-0-0', ?, 0)", -1,
                       &line, nullptr);
    // A statement that failed to prepare is null; the loop is then skipped and the transaction
    // rolled back.
    ok = ok && rule && plan && line;
    for (size_t i = 0; ok && i < plans.size(); ++i) {
        const BenchPlan& row = plans[i];
        const std::string ruleKey = "RULE-" + row.key;
        sqlite3_bind_text(rule, 1, ruleKey.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(rule, 2, row.periodicityType);
        ok = sqlite3_step(rule) == SQLITE_DONE;
        // A statement must be reset before the next round can bind to it again. The reset runs
        // after a failed step too, while `ok` keeps the later inserts of this plan from running.
        sqlite3_reset(rule);
        sqlite3_bind_text(plan, 1, row.key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(plan, 2, row.amount);
        sqlite3_bind_text(plan, 3, row.description.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(plan, 4, row.date);
        sqlite3_bind_text(plan, 5, row.accountKey.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(plan, 6, row.classType);
        sqlite3_bind_text(plan, 7, ruleKey.c_str(), -1, SQLITE_TRANSIENT);
        ok = ok && sqlite3_step(plan) == SQLITE_DONE;
        sqlite3_reset(plan);
        const std::string lineKey = "LINE-" + row.key;
        sqlite3_bind_text(line, 1, lineKey.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(line, 2, row.key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(line, 3, row.amount);
        ok = ok && sqlite3_step(line) == SQLITE_DONE;
        sqlite3_reset(line);
    }
    // Finalized before the close, which SQLite refuses while statements remain. Finalizing a null
    // statement does nothing.
    sqlite3_finalize(rule);
    sqlite3_finalize(plan);
    sqlite3_finalize(line);
    // The exec stands before `&& ok` so that it runs in either case. A successful rollback still
    // answers false, and so does a failed commit.
    ok = sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    sqlite3_close(db);
    return ok;
}

void LedgerBenchProfile::registerLogics() {
    registerModelClasses();
    SyncLogic::registerLogic();
    registerAccountLogics();
    registerBudgetLogics();
    registerTransactionLogics();
    // iCloud off: every journal entry is confirmed at once.
    JournalHooks::setCurrent({});
}

// Gives each profile its own folder under the temporary directory. The root must be set before the
// defaults are reset and the documents folder is asked for. The path has to be the one the
// provider finds from key_, because open() passes it the key and no path.
void LedgerBenchProfile::makeSandbox() {
    root_ = std::filesystem::temp_directory_path() / ("orvane-ledger-bench-" + key_);
    fnd::Sandbox::setRoot(root_);
    OVUserDefaults::resetStandardUserDefaults();
    path_ = fnd::Sandbox::documents() / ("." + key_) / "database.sql";
    std::filesystem::create_directories(path_.parent_path());
}

LedgerBenchProfile::LedgerBenchProfile(const std::filesystem::path& cacheFolder,
                                       const Extension& extension)
    : key_(fnd::makeUUIDString()), environment_(std::make_shared<testing::FakeModelEnvironment>()) {
    makeSandbox();
    std::filesystem::create_directories(cacheFolder);
    const std::filesystem::path cached =
        cacheFolder / ("ledger-profile-v" + std::to_string(kLedgerProfileVersion) + ".sqlite");
    std::error_code error;
    if (!std::filesystem::exists(cached)) {
        if (!generate(path_, true)) {
            close();
            return;
        }
        // Closed before copying, since the file of an open SQLite database may lack changes still
        // held in its journal. This also drops rows_, so rows() is null for a profile made this
        // way.
        close();
        const std::filesystem::path partial = cached.string() + ".partial";
        std::filesystem::copy_file(path_, partial,
                                   std::filesystem::copy_options::overwrite_existing, error);
        // The final name appears only with the rename, so a run stopped during the copy leaves a
        // .partial file, which the exists() check does not take for a profile.
        std::filesystem::rename(partial, cached, error);
    } else {
        std::filesystem::copy_file(cached, path_, std::filesystem::copy_options::overwrite_existing,
                                   error);
    }
    // The extension runs after the cached copy was taken and touches only this run's file, so its
    // rows do not reach the cache.
    if (error || (extension && !extension(path_)) || !open(path_)) {
        close();
    }
}

// Leaves the database open and keeps rows_, so the caller can go on with next() from T-1.
LedgerBenchProfile::LedgerBenchProfile(ReferenceListsOnly)
    : key_(fnd::makeUUIDString()), environment_(std::make_shared<testing::FakeModelEnvironment>()) {
    makeSandbox();
    if (!generate(path_, false)) {
        close();
    }
}

LedgerBenchProfile::~LedgerBenchProfile() {
    close();
    if (auto file = std::dynamic_pointer_cast<OVUserDefaultsFile>(
            OVUserDefaults::standardUserDefaults().storage())) {
        // Pending writes of the defaults go to files in the sandbox, so they must end before the
        // folder is removed.
        file->waitForPendingWork();
    }
    std::error_code ignored;
    // The error_code form reports a failed removal without throwing, which a destructor must not
    // do.
    std::filesystem::remove_all(root_, ignored);
}

// Expects the database file to be in place at path_ already. If the provider cannot initialize, it
// is dropped at once and ok() stays false.
bool LedgerBenchProfile::open(const std::filesystem::path& /*database*/) {
    provider_ = std::make_shared<DatabaseProvider>();
    provider_->setAccountPrimaryKey(key_);
    if (!provider_->initializeDatabase()) {
        provider_.reset();
        return false;
    }
    environment_->provider = provider_;
    environment_->version = DatabaseUpdater::kCurrentVersion;
    ModelEnvironment::setShared(environment_);
    if (auto currencies = provider_->getLogic<CurrencyLogic>()) {
        provider_->setDefaultCurrency(currencies->getDefaultCurrency());
    }
    balances_ = provider_->getLogic<BalanceLogic>();
    transactions_ = provider_->getLogic<TransactionLogic>();
    return ok();
}

// May run more than once: the constructors call it on failure and the destructor calls it again.
// The shared model environment is cleared for the whole process, so closing one profile also
// affects another that is still open.
void LedgerBenchProfile::close() {
    // First, because the generator refers to the provider and the balance logic released below.
    rows_.reset();
    balances_.reset();
    transactions_.reset();
    if (provider_) {
        provider_->closeDatabase();
        provider_.reset();
    }
    ModelEnvironment::setShared(nullptr);
}

// Does not clean up after a failure; the constructors call close() when it answers false.
bool LedgerBenchProfile::generate(const std::filesystem::path& target, bool withTransactions) {
    if (!DatabaseTemplate::createDatabaseFromResource("database", target).ok() || !open(target)) {
        return false;
    }
    rows_ = std::make_unique<LedgerBenchRows>(*provider_, *balances_);
    // One savepoint for the lists: each account written alone would be a commit of its own.
    const fnd::Status lists = ledger_statements::inSavepoint(provider_, "benchLists", [&] {
        return rows_->addReferenceLists() ? fnd::Status()
                                          : fnd::Status(fnd::Error("benchLists", 1));
    });
    if (!lists.ok()) {
        return false;
    }
    // Without transactions the loop never starts, which leaves the generator at its first row.
    for (int done = 0; withTransactions && done < kTransactions; done += kRowsPerSavepoint) {
        fnd::Status status = ledger_statements::inSavepoint(provider_, "bench", [&] {
            for (int i = 0; i < kRowsPerSavepoint; ++i) {
                fnd::Status added = transactions_->addObject(
                    rows_->next(), {.perform = false, .sendICloud = false, .checkOpening = false});
                if (!added.ok()) {
                    // The first row that fails ends its batch, and the check below then ends the
                    // whole generation.
                    return added;
                }
            }
            return fnd::Status();
        });
        if (!status.ok()) {
            return false;
        }
    }
    return true;
}

// Grouped by kind, 0 to 3, the same range that addReferenceLists() assigns. Empty when the profile
// did not open.
std::vector<std::shared_ptr<Balance>> LedgerBenchProfile::accounts() const {
    std::vector<std::shared_ptr<Balance>> all;
    if (!balances_) {
        return all;
    }
    for (int32_t kind = 0; kind <= 3; ++kind) {
        for (const auto& account : balances_->allAccounts(kind)) {
            all.push_back(account);
        }
    }
    return all;
}

}  // namespace orv::bench
