#pragma once

// The ledger every report test computes on: a small profile written from a seed, the same rows
// for the same seed. Reference lists go in as plain rows; accounts through the account logic
// and every transaction through the transaction logic, as the application stores them.
//
// What it holds (dates in UTC, December 2023 to March 2024):
// - currencies EUR (default, rate 1) and USD (rate 1.25);
// - accounts "cash" (EUR), "bank" (USD) and "savings" (EUR) of type 0, "card" (type 1), "car"
//   (type 2), "loan" (type 3); "savings" only ever receives transfers;
// - expense categories "food" with its subcategory "coffee", "rent", "interest", "vehicle"; income
//   categories "salary", "gifts", "credit";
// - payees "shop" and "landlord", classes "business" and "private", users "user-a" and
//   "user-b" of a shared profile;
// - registered transactions of kinds 0 to 8 with one to three split lines over categories and
//   subcategories (some lines without category), some without lines, some cleared, some
//   deleted, some imported (class 3), transfers to "savings" and to the USD account, asset and
//   debt movements (a few without a categorised first line, a sale that zeroes the asset),
//   rows on the edges of January (its first second, its last second, the first second of
//   February), an asset bought over two categories, loan payments whose one line carries the
//   interest alone;
// - planned rows: once-only plans (class 1) on 14, 16 and 18 February 2024 and at 06:00 and
//   18:00 on 15 February 2024 (the report tests' today), and a monthly plan from 10 December
//   2023.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Payee.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/testing/DateTesting.h"

namespace orv::testing {

class ReportFixtureLedger {
public:
    // The seed the report tests use unless they say otherwise.
    static constexpr uint32_t kDefaultSeed = 20240131;

    explicit ReportFixtureLedger(DatabaseProvider& provider, uint32_t seed = kDefaultSeed)
        : provider_(provider), random_(seed) {}

    // Writes the whole ledger; a failed write fails the test.
    void build() {
        referenceLists();
        accounts();
        edgeRows();
        for (int i = 0; i < 140; ++i) {
            randomTransaction(i);
        }
        plans();
    }

    int transactionsWritten() const { return written_; }

    static fnd::Date day(int year, int month, int dayOfMonth, int hour = 12, int minute = 0,
                         int second = 0) {
        return fnd::testing::utc(year, month, dayOfMonth, hour, minute, second);
    }

private:
    void sql(const std::string& text) { ASSERT_EQ(provider_.executeSQL(text), 101) << text; }

    void referenceLists() {
        sql("INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, `isDefault`, `isFavorite`) "
            "VALUES ('EUR', 'Euro', '€', 1, 1, 1), ('USD', 'US dollar', '$', 1.25, 0, 1)");
        auto currencies = provider_.getLogic<CurrencyLogic>();
        ASSERT_TRUE(currencies);
        provider_.setDefaultCurrency(currencies->getDefaultCurrency());
        sql("INSERT INTO `category` (`primaryKey`, `name`, `flowType`, `parentPrimaryKey`) VALUES "
            "('food', 'Food', 2, ''), ('coffee', 'Coffee', 2, 'food'), ('rent', 'Rent', 2, ''), "
            "('interest', 'Interest', 2, ''), ('vehicle', 'Vehicle', 2, ''), "
            "('salary', 'Salary', 1, ''), ('gifts', 'Gifts', 1, ''), ('credit', 'Credit', 1, '')");
        sql("INSERT INTO `payee` (`primaryKey`, `name`) VALUES ('shop', 'Shop'), "
            "('landlord', 'Landlord')");
        sql("INSERT INTO `classType` (`primaryKey`, `name`, `isDefault`) VALUES "
            "('business', 'Business', 0), ('private', 'Private', 0)");
        sql("INSERT INTO `users` (`primaryKey`, `name`) VALUES ('user-a', 'Ann'), "
            "('user-b', 'Bob')");
    }

    void accounts() {
        auto balances = provider_.getLogic<BalanceLogic>();
        auto currencies = provider_.getLogic<CurrencyLogic>();
        ASSERT_TRUE(balances && currencies);
        const struct {
            const char* key;
            int32_t type;
            const char* currency;
        } rows[] = {{"cash", 0, "EUR"}, {"bank", 0, "USD"}, {"savings", 0, "EUR"},
                    {"card", 1, "EUR"}, {"car", 2, "EUR"},  {"loan", 3, "EUR"}};
        int index = 0;
        for (const auto& row : rows) {
            auto account = Balance::create();
            account->setPrimaryKey(row.key);
            account->setName(std::string("Account ") + row.key);
            account->setBalanceType(row.type);
            account->setCurrency(currencies->getCurrency(row.currency));
            account->setIndexNumber(index++);
            ASSERT_TRUE(balances->addObject(account, {.perform = false, .sendICloud = false}).ok())
                << row.key;
            accounts_[row.key] = account;
        }
    }

    template <typename T>
    std::shared_ptr<T> record(const char* className, const std::string& key) {
        auto logic = provider_.getLogicForType(className);
        return logic ? std::dynamic_pointer_cast<T>(logic->getObject(key)) : nullptr;
    }
    std::shared_ptr<Categories> category(const std::string& key) {
        return key.empty() ? nullptr : record<Categories>("Categories", key);
    }

    // A registered transaction of the kind on the account, not yet stored.
    std::shared_ptr<Transaction> made(int32_t kind, const std::string& account, fnd::Date date,
                                      double sum) {
        auto t = Transaction::create();
        t->setPrimaryKey("T-" + std::to_string(++made_));
        t->setTransactionClassType(Transaction::kClassRegistered);
        t->setTransactionTypeIdentifier(kind);
        t->setDate(date);
        t->setSum(sum);
        t->setCashFlow(accounts_.at(account));
        t->setSplitArray({});
        return t;
    }
    void line(const std::shared_ptr<Transaction>& t, const std::string& categoryKey, double sum) {
        t->addCategories(category(categoryKey))->setSum(sum);
    }
    void store(const std::shared_ptr<Transaction>& t) {
        auto transactions = provider_.getLogic<TransactionLogic>();
        ASSERT_TRUE(transactions);
        TransactionChangeFlags flags;
        flags.perform = false;
        flags.sendICloud = false;
        flags.checkOpening = false;
        ASSERT_TRUE(transactions->addTransaction(t, flags).ok()) << t->primaryKey();
        ++written_;
    }

    // Fixed rows on the edges of January and of the day.
    void edgeRows() {
        auto first = made(Transaction::kExpense, "cash", day(2024, 1, 1, 0, 0, 0), 11);
        line(first, "food", 11);
        store(first);
        auto last = made(Transaction::kExpense, "cash", day(2024, 1, 31, 23, 59, 59), 22);
        line(last, "rent", 22);
        store(last);
        auto after = made(Transaction::kExpense, "cash", day(2024, 2, 1, 0, 0, 0), 33);
        line(after, "rent", 33);
        store(after);
        auto before = made(Transaction::kIncome, "cash", day(2023, 12, 31, 23, 59, 59), 44);
        line(before, "salary", 44);
        store(before);
        // A sale without balance change zeroes the car in the middle of January.
        auto sale = made(Transaction::kAssetOut, "cash", day(2024, 1, 15), 500);
        sale->setAssets(accounts_.at("car"));
        sale->setIsBalanceChange(false);
        line(sale, "credit", 500);
        store(sale);
        // A food expense split over Food, Coffee and no category, paid by card in dollars'
        // account, with a payee and a user.
        auto split = made(Transaction::kExpense, "bank", day(2024, 1, 20), 30);
        split->setPayee(record<Payee>("Payee", "shop"));
        split->setUserId("user-a");
        line(split, "food", 10);
        line(split, "coffee", 12.5);
        line(split, "", 7.5);
        store(split);
        // An asset bought over two categories: each line counts its own share.
        auto purchase = made(Transaction::kAssetIn, "cash", day(2024, 1, 22), 300);
        purchase->setAssets(accounts_.at("car"));
        purchase->setIsBalanceChange(true);
        line(purchase, "vehicle", 180);
        line(purchase, "interest", 120);
        store(purchase);
    }

    double amount(double high) {
        return std::round(std::uniform_real_distribution<double>(1, high)(random_) * 100) / 100;
    }
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }
    template <typename T>
    const T& pick(const std::vector<T>& from) {
        return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random_)];
    }

    void randomTransaction(int i) {
        static const std::vector<int32_t> kinds = {0, 0, 0, 0, 0, 0, 1, 1, 1,
                                                   2, 2, 3, 4, 5, 6, 6, 7, 8};
        const int32_t kind = pick(kinds);
        // 1 December 2023 to 29 February 2024, whole seconds.
        const double from = day(2023, 12, 1, 0).timeIntervalSince1970();
        const double span = 91.0 * 86400;
        const fnd::Date date(
            std::floor(from + std::uniform_real_distribution<double>(0, span)(random_)));
        const std::string source = pick(std::vector<std::string>{"cash", "cash", "bank", "card"});
        auto t = made(kind, source, date, amount(300));
        t->setIsCleared(chance(0.6));
        t->setIsDeleted(chance(0.06));
        if (chance(0.1)) {
            t->setTransactionClassType(Transaction::kClassImported);
            t->setImportType(Transaction::kImportCSV);
            t->setImportId("import-" + std::to_string(i));
        }
        if (chance(0.6)) {
            t->setPayee(record<Payee>("Payee", pick(std::vector<std::string>{"shop", "landlord"})));
        }
        if (chance(0.6)) {
            t->setClassType(record<ClassType>(
                "ClassType", pick(std::vector<std::string>{"business", "private"})));
        }
        t->setUserId(pick(std::vector<std::string>{"user-a", "user-b", ""}));
        switch (kind) {
            case Transaction::kExpense:
            case Transaction::kIncome: {
                const std::vector<std::string> categories =
                    kind == 0 ? std::vector<std::string>{"food", "coffee", "rent", "food", ""}
                              : std::vector<std::string>{"salary", "gifts", ""};
                const int lines = std::uniform_int_distribution<int>(0, 3)(random_);
                double total = 0;
                for (int n = 0; n < lines; ++n) {
                    const double part = amount(120);
                    line(t, pick(categories), part);
                    total += part;
                }
                if (lines > 0) {
                    t->setSum(std::round(total * 100) / 100);
                }
                break;
            }
            case Transaction::kTransfer: {
                const std::string destination =
                    source == "bank" ? "savings"
                                     : pick(std::vector<std::string>{"savings", "bank", "card"});
                t->setSecondCashFlow(accounts_.at(destination == source ? "savings" : destination));
                const bool toDollars = destination == "bank" && source != "bank";
                const bool fromDollars = source == "bank";
                t->setSecondSum(std::round(t->sum() * (toDollars     ? 125
                                                       : fromDollars ? 80
                                                                     : 100)) /
                                100);
                break;
            }
            case Transaction::kAssetIn:
            case Transaction::kAssetOut:
                t->setAssets(accounts_.at("car"));
                t->setIsBalanceChange(chance(0.85));
                assetLine(t, kind == Transaction::kAssetIn ? "vehicle" : "credit");
                break;
            case Transaction::kLiabilityGrows:
                t->setLiabilities(accounts_.at("loan"));
                t->setIsBalanceChange(chance(0.85));
                assetLine(t, "credit");
                break;
            case Transaction::kLiabilityPayment:
                t->setLiabilities(accounts_.at("loan"));
                t->setPrincipal(amount(200));
                t->setInterest(amount(20));
                t->setExtraPayment(chance(0.3) ? amount(40) : 0);
                t->setSum(std::round((t->principal() + t->interest() + t->extraPayment()) * 100) /
                          100);
                // The line carries the interest alone; the report counts the whole payment.
                assetLine(t, "interest", t->interest());
                break;
            case Transaction::kOpeningBalance:
            case Transaction::kBalanceAdjustment:
                t->setCashFlow(accounts_.at(
                    pick(std::vector<std::string>{"cash", "bank", "card", "car", "loan"})));
                t->setSum(chance(0.7) ? t->sum() : -t->sum());
                break;
            default:
                break;
        }
        store(t);
    }

    // The one categorised line of an asset or debt movement; now and then none, or a first line
    // without category (such movements stay out of the income and expense report).
    void assetLine(const std::shared_ptr<Transaction>& t, const std::string& categoryKey,
                   std::optional<double> sum = std::nullopt) {
        const int shape = std::uniform_int_distribution<int>(0, 9)(random_);
        if (shape == 0) {
            return;
        }
        line(t, shape == 1 ? "" : categoryKey, sum.value_or(t->sum()));
    }

    void plans() {
        for (int i = 0; i < 3; ++i) {
            auto plan = made(Transaction::kExpense, "cash", day(2024, 2, 14 + 2 * i, 9), 15 + i);
            plan->setPrimaryKey("ONCE-" + std::to_string(i));
            plan->setTransactionClassType(Transaction::kClassPlanned);
            line(plan, "food", 15 + i);
            auto rule = Periodicity::create();
            rule->setPeriodicityType(0);
            plan->setPeriodicity(rule);
            store(plan);
        }
        for (int hour : {6, 18}) {
            auto plan = made(Transaction::kExpense, "bank", day(2024, 2, 15, hour), 5);
            plan->setPrimaryKey("ONCE-TODAY-" + std::to_string(hour));
            plan->setTransactionClassType(Transaction::kClassPlanned);
            line(plan, "coffee", 5);
            auto rule = Periodicity::create();
            rule->setPeriodicityType(0);
            plan->setPeriodicity(rule);
            store(plan);
        }
        auto monthly = made(Transaction::kExpense, "cash", day(2023, 12, 10, 9), 700);
        monthly->setPrimaryKey("MONTHLY");
        monthly->setTransactionClassType(Transaction::kClassPlanned);
        monthly->setPayee(record<Payee>("Payee", "landlord"));
        line(monthly, "rent", 700);
        auto rule = Periodicity::create();
        rule->setPeriodicityType(4);
        rule->setCount(1);
        monthly->setPeriodicity(rule);
        store(monthly);
    }

    DatabaseProvider& provider_;
    std::mt19937 random_;
    std::map<std::string, std::shared_ptr<Balance>> accounts_;
    int made_ = 0;
    int written_ = 0;
};

}  // namespace orv::testing
