/*
 * Builds the rows that pair a transaction with its date and source account, starting each from a
 * complete default row.
 */
#include "app/domain/reports/engine/ReportTransaction.h"

#include "app/core/model/Transaction.h"
#include "platform/foundation/Date.h"

namespace orv {

std::shared_ptr<ReportTransaction> ReportTransaction::create() {
    auto row = std::make_shared<ReportTransaction>();
    row->applyCreationDefaults();
    row->setPrimaryKey(generateNewPrimaryKey());
    row->setDate(fnd::Date::now());
    return row;
}

std::shared_ptr<ReportTransaction> ReportTransaction::createWithTransaction(
    const std::shared_ptr<Transaction>& transaction) {
    auto row = create();
    // A null transaction leaves the default row, dated now.
    if (transaction) {
        // An undated transaction gets the default date, not the current time.
        row->setDate(transaction->date().value_or(fnd::Date()));
        row->setTransaction(transaction);
        row->setCashFlow(transaction->cashFlow());
    }
    return row;
}

}  // namespace orv
