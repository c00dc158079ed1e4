/*
 * Gives transaction tests an open profile in which references between records resolve by primary
 * key. SetUp() registers logics for the class names that are looked up, opens a provider and puts
 * it and the home currency into the fake environment. The currency, account and category helpers
 * pass their records through keep(), which stores them in that provider; ofKind() and line() leave
 * that to the test. TearDown() takes the logics out again, as the factory is shared by the whole
 * process.
 */
#pragma once

// A profile opened in the test's own sandbox for transaction tests: a database provider whose
// logics answer from its object cache, a default currency, and helpers that make accounts,
// categories and bank-bound accounts kept by that profile.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/core/model/testing/TestRecords.h"
#include "app/core/storage/BaseLogic.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/LogicFactory.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv::testing {

class TestBank : public OBBank {
public:
    std::string name() const override { return "Harbour Bank"; }
    std::string bankCode() const override { return "HB77"; }
    int32_t source() const override { return 1; }
    std::string sourceName() const override { return "Salt Edge"; }
};

// An account that is fully set up and idle: finished, not loading, asking for no code, with zero
// sums. It has no dates, customer hash or login, so code under test meets the absent case for
// these.
class TestBankAccount : public fnd::Object, public OBAccount {
public:
    std::optional<std::string> identifier() const override { return "acc-991"; }
    std::optional<std::string> name() const override { return "Everyday"; }
    std::optional<std::string> accountName() const override { return std::nullopt; }
    std::optional<std::string> type() const override { return "checking"; }
    std::shared_ptr<OBBank> bank() const override { return std::make_shared<TestBank>(); }
    std::optional<fnd::Date> createdDate() const override { return std::nullopt; }
    bool needEnterCode() const override { return false; }
    bool isFinished() const override { return true; }
    std::optional<std::string> customerHash() const override { return std::nullopt; }
    double loadedSum() const override { return 0; }
    std::optional<fnd::Date> loadDate() const override { return std::nullopt; }
    bool isCalculated() const override { return false; }
    double pendingSum() const override { return 0; }
    bool showRunningBalance() const override { return false; }
    std::optional<std::string> loginId() const override { return std::nullopt; }
    std::optional<std::string> accountOwnerUserId() const override { return std::nullopt; }
    bool isLoading() const override { return false; }
    // Ignored, so isLoading() stays false whatever the code under test sets.
    void setIsLoading(bool) override {}
};

class TransactionFixture : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        for (const char* name : kLookedUpClasses) {
            // Plain BaseLogic serves every name, since the records to be found are put into the
            // provider by keep().
            LogicFactory::shared().registerLogicClass<BaseLogic>(name);
        }
        provider_ = std::make_shared<DatabaseProvider>();
        // A new key for each test, so no two tests open the same profile.
        provider_->setAccountPrimaryKey(fnd::makeUUIDString());
        scope_.environment->provider = provider_;
        // Comes after provider_ is set, because currency() stores the record there through keep().
        home_ = currency("USD", 1);
        scope_.environment->currency = home_;
    }
    void TearDown() override {
        for (const char* name : kLookedUpClasses) {
            LogicFactory::shared().unregisterLogicClass(name);
        }
        SandboxTest::TearDown();
    }

    // Kept by the open profile, so references to it resolve.
    template <typename T>
    std::shared_ptr<T> keep(std::shared_ptr<T> record) {
        // The entry is filed under the key the record has now, so a key of the test's own must be
        // set before this call.
        provider_->setObject(record, record->primaryKey());
        return record;
    }
    std::shared_ptr<Currency> currency(const std::string& code, double rate) {
        auto made = Currency::create();
        made->setKey(code);
        made->setSymbol(code);
        made->setRate(rate);
        return keep(made);
    }
    std::shared_ptr<Balance> account(const std::string& name,
                                     std::shared_ptr<Currency> in = nullptr) {
        auto made = Balance::create();
        made->setName(name);
        made->setCurrency(in ? in : home_);
        return keep(made);
    }
    std::shared_ptr<Balance> bankBoundAccount(const std::string& name) {
        auto made = account(name);
        made->setOnlineAccount(std::make_shared<TestBankAccount>());
        return made;
    }
    std::shared_ptr<Categories> category(const std::string& name,
                                         const std::shared_ptr<Categories>& parent = nullptr) {
        auto made = Categories::create();
        made->setName(name);
        // The parent is linked by key alone, so it must itself be in the provider for the link to
        // resolve, as a result of category() is.
        if (parent) {
            made->setParentCategoryPrimaryKey(parent->primaryKey());
        }
        return keep(made);
    }
    // A registered record of the kind, made as the transaction logic makes one from its row.
    std::shared_ptr<Transaction> ofKind(int32_t kind, double sum = 0) {
        auto made = Transaction::createClear();
        made->setTransactionTypeIdentifier(kind);
        made->setSum(sum);
        return made;
    }
    std::shared_ptr<SplitTransaction> line(Transaction& record,
                                           const std::shared_ptr<Categories>& of, double sum) {
        // The record makes and adds the line itself; only the line's amount is set here.
        auto added = record.addCategories(of);
        added->setSum(sum);
        return added;
    }

    // Shared by SetUp() and TearDown(), so each name registered is unregistered again. A further
    // class that tests look up by reference needs its name here.
    static constexpr const char* kLookedUpClasses[] = {
        "Balance",         "Categories",       "Payee", "ClassType", "Periodicity", "Currency",
        "TransactionType", "OBCategoryObject", "User"};

    // Declared first, so it is made before the other two and the environment stays registered
    // until those pointers are released.
    ScopedModelEnvironment scope_;
    std::shared_ptr<DatabaseProvider> provider_;
    std::shared_ptr<Currency> home_;
};

}  // namespace orv::testing
