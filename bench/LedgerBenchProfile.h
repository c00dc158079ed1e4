#pragma once

// A seeded profile of a ledger in use, shared by the ledger benchmarks: 40 accounts of the four
// kinds in two currencies, 150 categories on two levels of both flows, and 100,000 registered
// transactions of every type over ten years with one to three split lines, some cleared, some
// deleted, written through the transaction logic in savepoints of 1,000. Made once and kept in
// the build tree under the generator's version; each run works on a copy.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv {
class BalanceLogic;
class Balance;
class DatabaseProvider;
class Transaction;
class TransactionLogic;
namespace testing {
class FakeModelEnvironment;
}
}  // namespace orv

namespace orv::bench {

// A plan line a benchmark adds to its copy of the profile: with its repetition rule (a
// periodicity of `periodicityType`, every 1) and one split line of the whole amount in the first
// category.
struct BenchPlan {
    std::string key;
    int64_t periodicityType = 4;
    double amount = 0;
    std::string description;
    double date = 0;
    std::string accountKey;
    int64_t classType = 1;
};

// Bump when the generated profile changes (or the template it is made from): an older cached
// copy is then made again.
constexpr int kLedgerProfileVersion = 2;

// The rows of the profile, made in the same order from the same seed every time: the reference
// lists (two currencies, 40 accounts, 150 categories), then transaction after transaction.
class LedgerBenchRows {
public:
    LedgerBenchRows(DatabaseProvider& provider, BalanceLogic& balances);
    ~LedgerBenchRows();
    LedgerBenchRows(const LedgerBenchRows&) = delete;
    LedgerBenchRows& operator=(const LedgerBenchRows&) = delete;

    // Writes the currencies, accounts and categories; false when a write failed.
    bool addReferenceLists();
    // The next transaction (not stored), with its split lines and the profile's accounts.
    std::shared_ptr<Transaction> next();

private:
    class Generator;
    std::unique_ptr<Generator> generator_;
};

class LedgerBenchProfile {
public:
    // Registers the model classes and logics; call once before the first profile.
    static void registerLogics();

    // What a benchmark adds to its copy of the profile before it opens (plain SQLite on the
    // file); false when that failed.
    using Extension = std::function<bool(const std::filesystem::path& database)>;

    // Writes `plans` into the profile file in one transaction: all or, when any row fails,
    // none.
    static bool addPlans(const std::filesystem::path& database,
                         const std::vector<BenchPlan>& plans);
    // `count` recurring plans keyed `keyPrefix` + n, monthly with every fifth weekly, every tenth
    // automatic, started 3 to 362 days before `now`, on the accounts ACCOUNT-0, -4, … -36.
    static std::vector<BenchPlan> recurringPlans(const std::string& keyPrefix, int count,
                                                 double now);

    // Opens a copy of the cached profile in `cacheFolder`, making it first when missing, with
    // the benchmark's own additions.
    explicit LedgerBenchProfile(const std::filesystem::path& cacheFolder,
                                const Extension& extension = {});
    // A new profile from the template with the reference lists only, not cached.
    struct ReferenceListsOnly {};
    explicit LedgerBenchProfile(ReferenceListsOnly);
    ~LedgerBenchProfile();
    LedgerBenchProfile(const LedgerBenchProfile&) = delete;
    LedgerBenchProfile& operator=(const LedgerBenchProfile&) = delete;

    bool ok() const { return provider_ && balances_ && transactions_; }
    const std::filesystem::path& databasePath() const { return path_; }
    std::shared_ptr<DatabaseProvider> provider() const { return provider_; }
    std::shared_ptr<BalanceLogic> balances() const { return balances_; }
    std::shared_ptr<TransactionLogic> transactions() const { return transactions_; }
    // Every account of the profile, live and deleted.
    std::vector<std::shared_ptr<Balance>> accounts() const;
    // The rows that follow those of a profile of the reference lists only; none for the others.
    LedgerBenchRows* rows() const { return rows_.get(); }

private:
    void makeSandbox();
    bool open(const std::filesystem::path& database);
    void close();
    bool generate(const std::filesystem::path& target, bool withTransactions);

    std::string key_;
    std::filesystem::path root_;
    std::filesystem::path path_;
    std::shared_ptr<testing::FakeModelEnvironment> environment_;
    std::shared_ptr<DatabaseProvider> provider_;
    std::shared_ptr<BalanceLogic> balances_;
    std::shared_ptr<TransactionLogic> transactions_;
    std::unique_ptr<LedgerBenchRows> rows_;
};

}  // namespace orv::bench
