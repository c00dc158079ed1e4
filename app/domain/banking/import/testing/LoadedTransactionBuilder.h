/*
 * Collects the values of one transaction through chained setters and turns them into linked
 * objects only in build(). The import id is the one value the caller must give; the others start
 * from defaults that describe a card expense. build() writes shared values such as the import id
 * and the description both to the ledger transaction and to the bank's category object, so the two
 * views agree. It leaves the builder unchanged, so a test can alter one value and build again.
 */
#pragma once

// Loaded bank transactions as the providers' loads hand them to the import: a ledger
// transaction of class 3 with its import id, and the bank's view of it.

#include <memory>
#include <optional>
#include <string>

#include "app/domain/banking/core/OBCategoryObject.h"
#include "app/domain/ledger/transactions/OBTransaction.h"
#include "app/core/model/Transaction.h"
#include "platform/foundation/Date.h"

namespace orv::testing {

class LoadedTransactionBuilder {
public:
    explicit LoadedTransactionBuilder(std::string importId) : importId_(std::move(importId)) {}

    LoadedTransactionBuilder& sum(double value) { sum_ = value; return *this; }
    LoadedTransactionBuilder& income(bool value = true) { income_ = value; return *this; }
    LoadedTransactionBuilder& date(double seconds) { date_ = seconds; return *this; }
    LoadedTransactionBuilder& description(std::string text) { description_ = std::move(text); return *this; }
    // std::nullopt stands for a transaction the bank sent without a category; leaving the call out
    // keeps "groceries".
    LoadedTransactionBuilder& category(std::optional<std::string> text) { category_ = std::move(text); return *this; }
    LoadedTransactionBuilder& providerIds(std::string account, std::string transaction) {
        accountId_ = std::move(account);
        transactionId_ = std::move(transaction);
        return *this;
    }
    LoadedTransactionBuilder& importType(int32_t type) { importType_ = type; return *this; }
    LoadedTransactionBuilder& pending(bool value = true) { pending_ = value; return *this; }

    // The flow is written three times, as the type identifier, as the import flag and on the
    // loaded wrapper. All three come from income_, so they can't contradict each other.
    std::shared_ptr<OBTransaction> build() const {
        auto transaction = Transaction::create();
        transaction->setTransactionClassType(Transaction::kClassImported);
        transaction->setTransactionTypeIdentifier(income_ ? Transaction::kIncome
                                                          : Transaction::kExpense);
        transaction->setImportType(importType_);
        transaction->setImportId(importId_);
        transaction->setIsIncomeImport(income_);
        transaction->setIsPending(pending_);
        transaction->setSum(sum_);
        transaction->setDescription(description_);
        transaction->setDate(fnd::Date(date_));
        auto loaded = std::make_shared<OBTransaction>();
        loaded->setTransaction(transaction);
        loaded->setIsIncome(income_);
        // Takes the same importId_ and description_ as the transaction above, which ties the
        // bank's view to it.
        loaded->setImportCategory(OBCategoryObject::create(importId_, category_, description_,
                                                           accountId_, transactionId_));
        return loaded;
    }

private:
    std::string importId_;
    // Passed on as given: the flow lies in income_ alone, so the default expense is a sum of 10
    // with income_ false, not -10.
    double sum_ = 10;
    bool income_ = false;
    double date_ = 2000;
    std::string description_ = "CARD PURCHASE";
    std::optional<std::string> category_ = std::string("groceries");
    std::string accountId_ = "prov-acc";
    // Empty until providerIds() is called, which replaces the account "prov-acc" in the same step.
    std::string transactionId_;
    int32_t importType_ = Transaction::kImportOnlineBanking;
    bool pending_ = false;
};

}  // namespace orv::testing
