// The voice sentence parser on a profile of 1,000 accounts, categories, payees and classes,
// as ratios measured in the same run:
// - "ratio": every sentence of the parser's edge list through VoiceManager::parse, over the
//   four name look-ups the parser makes (account, category, payee, class) called through the
//   ledger's logics on the same lowered sentences (the goal is 3 or less);
// - "ratio_plain": the same parses over four plain SQLite statements finding a name held in
//   the sentence in each table, on their own connection to the same profile file.
// Before timing, a few sentences must give what the names say, and the plain statements must
// find the same rows as the logics for every sentence.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/ClassTypeLogic.h"
#include "app/domain/ledger/accounts/PayeeLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Payee.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/features/editor/voice/VoiceManager.h"
#include "app/core/storage/DatabaseProvider.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/foundation/Value.h"

namespace {

using orv::bench::BenchClock;
using orv::bench::secondsFrom;

constexpr int kNamesPerList = 1000;

// The parser's edge list: dates before and after the month, an account with a digit in its
// name, a card, payee and class, currency symbols, sentences that give nothing.
const std::vector<std::string> kSentences = {
    "parking 100 15 may",
    "Salary 2500",
    "coffee 3.50",
    "cash 2 lunch 15",
    "visa parking 7",
    "shell business 20",
    "parking may 5",
    "05 may parking",
    "31 january parking",
    "parking 32 january",
    "parking $0",
    "dinner in may",
    "",
    "1/2 and 10-10-10",
};

// Three letters for `n`: names without digits, so no generated name is read as a day or an
// amount and none is held in a sentence.
std::string letters(int n) {
    std::string out(3, 'a');
    for (int i = 2; i >= 0; --i) {
        out[static_cast<size_t>(i)] = static_cast<char>('a' + n % 26);
        n /= 26;
    }
    return out;
}

// 1,000 names in each of the four lists, the ones the sentences name among the last.
bool addNames(orv::DatabaseProvider& provider) {
    bool ok = provider.executeSQL("BEGIN") == SQLITE_DONE;
    auto insert = [&](const char* sql, const std::vector<fnd::Value>& values) {
        ok = ok && provider.executeSQL(sql, values) == SQLITE_DONE;
    };
    const char* account =
        "INSERT INTO `balance` (`primaryKey`, `name`, `currencyKey`, `balanceType`, "
        "`indexNumber`) VALUES (?, ?, 'EUR', ?, ?)";
    const char* category =
        "INSERT INTO `category` (`primaryKey`, `name`, `flowType`, `parentPrimaryKey`) "
        "VALUES (?, ?, ?, ?)";
    const char* payee = "INSERT INTO `payee` (`primaryKey`, `name`) VALUES (?, ?)";
    const char* classType = "INSERT INTO `classType` (`primaryKey`, `name`) VALUES (?, ?)";
    for (int i = 0; i < kNamesPerList - 2; ++i) {
        const std::string tag = letters(i);
        insert(account, {fnd::Value("VOICE-ACCOUNT-" + tag), fnd::Value("Wallet " + tag),
                         fnd::Value(i % 4), fnd::Value(100 + i)});
        // Every tenth category is a parent of the nine that follow; a fifth of them are incomes.
        const int64_t flow =
            (i / 10) % 5 == 4 ? orv::Categories::kIncome : orv::Categories::kExpense;
        const std::string parent = i % 10 == 0 ? "" : "VOICE-CATEGORY-" + letters(i - i % 10);
        insert(category,
               {fnd::Value("VOICE-CATEGORY-" + tag),
                fnd::Value((flow == orv::Categories::kIncome ? "Earning " : "Spending ") + tag),
                fnd::Value(flow), fnd::Value(parent)});
        insert(payee, {fnd::Value("VOICE-PAYEE-" + tag), fnd::Value("Shop " + tag)});
        insert(classType, {fnd::Value("VOICE-CLASS-" + tag), fnd::Value("Project " + tag)});
    }
    insert(account,
           {fnd::Value("VOICE-CASH-2"), fnd::Value("Cash 2"), fnd::Value(0), fnd::Value(2000)});
    insert(account,
           {fnd::Value("VOICE-VISA"), fnd::Value("Visa"), fnd::Value(1), fnd::Value(2001)});
    insert(category, {fnd::Value("VOICE-PARKING"), fnd::Value("Parking"),
                      fnd::Value(orv::Categories::kExpense), fnd::Value("")});
    insert(category, {fnd::Value("VOICE-SALARY"), fnd::Value("Salary"),
                      fnd::Value(orv::Categories::kIncome), fnd::Value("")});
    insert(payee, {fnd::Value("VOICE-SHELL"), fnd::Value("Shell")});
    insert(payee, {fnd::Value("VOICE-ARAL"), fnd::Value("Aral")});
    insert(classType, {fnd::Value("VOICE-BUSINESS"), fnd::Value("Business")});
    insert(classType, {fnd::Value("VOICE-PRIVATE"), fnd::Value("Private")});
    ok = provider.executeSQL(ok ? "COMMIT" : "ROLLBACK") == SQLITE_DONE && ok;
    return ok;
}

// The keys the four look-ups found in one sentence (empty: none).
struct Found {
    std::string account, category, payee, classType;
    bool operator==(const Found&) const = default;
};

// The four look-ups through the ledger's logics, as the parser calls them.
class LogicLookups {
public:
    explicit LogicLookups(orv::DatabaseProvider& provider)
        : balances_(provider.getLogic<orv::BalanceLogic>()),
          categories_(provider.getLogic<orv::CategoryLogic>()),
          payees_(provider.getLogic<orv::PayeeLogic>()),
          classes_(provider.getLogic<orv::ClassTypeLogic>()) {}
    bool ok() const { return balances_ && categories_ && payees_ && classes_; }

    Found find(const std::string& sentence) {
        const std::string lowered = fnd::UnicodeString::lowercase(sentence);
        Found found;
        if (auto account = balances_->getBalanceInString(
                lowered, {orv::Balance::kCashFlow, orv::Balance::kCreditCard})) {
            found.account = account->primaryKey();
        }
        if (auto category = categories_->getObjectInString(lowered)) {
            found.category = category->primaryKey();
        }
        if (auto payee = payees_->getObjectByString(lowered)) {
            found.payee = payee->primaryKey();
        }
        if (auto classType = classes_->getObjectByString(lowered)) {
            found.classType = classType->primaryKey();
        }
        return found;
    }

private:
    std::shared_ptr<orv::BalanceLogic> balances_;
    std::shared_ptr<orv::CategoryLogic> categories_;
    std::shared_ptr<orv::PayeeLogic> payees_;
    std::shared_ptr<orv::ClassTypeLogic> classes_;
};

// The same four look-ups as plain statements on a connection of their own: the first live
// name held in the sentence (upper case for accounts of the cash and card kinds, lower case for
// the others). SQLite's upper() and lower() fold ASCII only, as the names here are.
class PlainLookups {
public:
    explicit PlainLookups(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
            return;
        }
        const char* sql[4] = {
            "SELECT primaryKey FROM balance WHERE isDeleted = 0 AND balanceType IN (0, 1) AND "
            "name <> '' AND instr(?1, upper(name)) > 0 ORDER BY balanceType, indexNumber LIMIT 1",
            "SELECT primaryKey FROM category WHERE isDeleted = 0 AND name <> '' AND "
            "instr(?1, lower(name)) > 0 LIMIT 1",
            "SELECT primaryKey FROM payee WHERE isDeleted = 0 AND name <> '' AND "
            "instr(?1, lower(name)) > 0 LIMIT 1",
            "SELECT primaryKey FROM classType WHERE isDeleted = 0 AND name <> '' AND "
            "instr(?1, lower(name)) > 0 LIMIT 1",
        };
        for (int i = 0; i < 4; ++i) {
            sqlite3_prepare_v2(db_, sql[i], -1, &statements_[i], nullptr);
        }
    }
    ~PlainLookups() {
        for (sqlite3_stmt* statement : statements_) {
            sqlite3_finalize(statement);
        }
        sqlite3_close(db_);
    }
    PlainLookups(const PlainLookups&) = delete;
    PlainLookups& operator=(const PlainLookups&) = delete;

    bool ok() const {
        for (sqlite3_stmt* statement : statements_) {
            if (!statement) {
                return false;
            }
        }
        return true;
    }

    Found find(const std::string& sentence) {
        const std::string lowered = fnd::UnicodeString::lowercase(sentence);
        const std::string upper = fnd::UnicodeString::uppercase(sentence);
        Found found;
        found.account = first(0, upper);
        found.category = first(1, lowered);
        found.payee = first(2, lowered);
        found.classType = first(3, lowered);
        return found;
    }

private:
    std::string first(int index, const std::string& text) {
        sqlite3_stmt* statement = statements_[index];
        sqlite3_reset(statement);
        sqlite3_bind_text(statement, 1, text.c_str(), -1, SQLITE_TRANSIENT);
        std::string key;
        if (sqlite3_step(statement) == SQLITE_ROW) {
            key = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        return key;
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* statements_[4] = {nullptr, nullptr, nullptr, nullptr};
};

// What a few sentences must give on this profile; an empty text when all do.
std::string checkParses(orv::VoiceManager& voice) {
    auto parking = voice.parse("parking 100 15 may");
    if (!parking || parking->splitArray().size() != 1 ||
        !parking->splitArray().front()->category() ||
        parking->splitArray().front()->category()->name() != "Parking" ||
        parking->splitArray().front()->sum() != 100 || !parking->date()) {
        return "parking 100 15 may";
    }
    auto cash = voice.parse("cash 2 lunch 15");
    if (!cash || !cash->cashFlow() || cash->cashFlow()->name() != "Cash 2" ||
        cash->splitArray().size() != 1 || cash->splitArray().front()->sum() != 15) {
        return "cash 2 lunch 15";
    }
    auto shell = voice.parse("shell business 20");
    if (!shell || !shell->payee() || shell->payee()->name() != "Shell" || !shell->classType() ||
        shell->classType()->name() != "Business") {
        return "shell business 20";
    }
    if (voice.parse("dinner in may") || voice.parse("1/2 and 10-10-10")) {
        return "a sentence without names";
    }
    return "";
}

void BM_VoiceParse(benchmark::State& state) {
    orv::bench::LedgerBenchProfile profile{orv::bench::LedgerBenchProfile::ReferenceListsOnly{}};
    auto provider = profile.provider();
    if (!provider || !addNames(*provider)) {
        state.SkipWithError("no profile");
        return;
    }
    // The lists are read again from the rows written above.
    provider->getLogic<orv::BalanceLogic>()->clearArrays();
    provider->getLogic<orv::CategoryLogic>()->clearArrays();
    provider->getLogic<orv::PayeeLogic>()->clearArrays();
    provider->getLogic<orv::ClassTypeLogic>()->clearArrays();

    LogicLookups lookups(*provider);
    PlainLookups plain(profile.databasePath().string());
    auto voice = orv::VoiceManager::make();
    if (!lookups.ok() || !plain.ok()) {
        state.SkipWithError("no look-ups");
        return;
    }
    if (const std::string wrong = checkParses(*voice); !wrong.empty()) {
        state.SkipWithError(("the parse differs for " + wrong).c_str());
        return;
    }
    for (const auto& sentence : kSentences) {
        if (!(lookups.find(sentence) == plain.find(sentence))) {
            state.SkipWithError(("the plain look-ups differ for " + sentence).c_str());
            return;
        }
    }

    double parseSeconds = 0;
    double lookupSeconds = 0;
    double plainSeconds = 0;
    size_t made = 0;
    for (auto _ : state) {
        made = 0;
        BenchClock::time_point start = BenchClock::now();
        for (const auto& sentence : kSentences) {
            made += voice->parse(sentence) ? 1 : 0;
        }
        const double parsed = secondsFrom(start);
        parseSeconds += parsed;

        start = BenchClock::now();
        for (const auto& sentence : kSentences) {
            benchmark::DoNotOptimize(lookups.find(sentence));
        }
        lookupSeconds += secondsFrom(start);

        start = BenchClock::now();
        for (const auto& sentence : kSentences) {
            benchmark::DoNotOptimize(plain.find(sentence));
        }
        plainSeconds += secondsFrom(start);
        state.SetIterationTime(parsed);
    }
    state.counters["sentences"] = static_cast<double>(kSentences.size());
    state.counters["transactions"] = static_cast<double>(made);
    state.counters["ratio"] = lookupSeconds > 0 ? parseSeconds / lookupSeconds : 0;
    state.counters["ratio_plain"] = plainSeconds > 0 ? parseSeconds / plainSeconds : 0;
}
BENCHMARK(BM_VoiceParse)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

ORVANE_BENCH_MAIN(voice_parse_bench) {
    // The edge list is English: month names and currency symbols of en_US.
    fnd::Locale::setCurrentLocale(fnd::Locale("en_US"));
    orv::bench::LedgerBenchProfile::registerLogics();
    return orv::bench::runBenchmarks(argc, argv);
}
