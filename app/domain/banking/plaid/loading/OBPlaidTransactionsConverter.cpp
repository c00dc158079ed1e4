/*
 * Turns Plaid transactions into loaded ones, one for each input and in the same order, spacing
 * those without a time of day a second apart. A Batch takes its input in any number of add calls
 * and hands everything over in take; the one-call convert is a batch with a single add. Two
 * counters, one for transactions before the last import and one for the rest, live on between add
 * calls, so the numbering runs on from page to page.
 */
#include "app/domain/banking/plaid/loading/OBPlaidTransactionsConverter.h"

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/domain/banking/plaid/loading/OBPlaidModels.h"
#include "app/domain/banking/plaid/api/OVPlaidTransaction.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeTransactionsConverter.h"

namespace orv {

namespace plaid_converter_detail {

constexpr const char* kPlaidConverterMethodName =
    "convertToOBTransactions(_:bankCode:lastImportDate:transactionAction:)";

}  // namespace plaid_converter_detail

std::vector<std::shared_ptr<OBTransaction>> OBPlaidTransactionsConverter::convertToOBTransactions(
    const std::vector<std::shared_ptr<OVPlaidTransaction>>& transactions, const std::string& bankCode,
    const std::optional<fnd::Date>& lastImportDate, uint64_t transactionAction) {
    Batch batch(bankCode, lastImportDate, transactionAction);
    batch.add(transactions);
    return batch.take();
}

OBPlaidTransactionsConverter::Batch::Batch(std::string bankCode, std::optional<fnd::Date> lastImportDate,
                                           uint64_t transactionAction)
    : bankCode_(std::move(bankCode)), lastImportDate_(lastImportDate), transactionAction_(transactionAction) {
    if (lastImportDate_) {
        // Both figures are worked out once per batch. The older group's counter starts at the last
        // import's time within its local day, so 10:00:00 starts it at 36000.
        lastImportSeconds_ = OBSaltedgeTransactionsConverter::wholeSeconds(*lastImportDate_);
        olderCounter_ = OBSaltedgeTransactionsConverter::secondsIntoLocalDay(*lastImportDate_);
    }
}

void OBPlaidTransactionsConverter::Batch::add(const std::vector<std::shared_ptr<OVPlaidTransaction>>& transactions) {
    given_ += transactions.size();
    converted_.reserve(converted_.size() + transactions.size());
    for (const auto& transaction : transactions) {
        // Strictly earlier, in whole seconds: a transaction of the same second goes to the newer
        // group, as do null ones and everything when there is no last import date.
        const bool older = lastImportDate_ && transaction &&
                           lastImportSeconds_ > OBSaltedgeTransactionsConverter::wholeSeconds(transaction->date());
        int64_t& group = older ? olderCounter_ : newerCounter_;
        int64_t counter = group;
        converted_.push_back(
            OBPlaidModels::transactionWithPlaidTransaction(transaction, bankCode_, counter, transactionAction_));
        // The last second of the day is still used; once the counter passes it, the group starts
        // again from 0.
        group = counter > kLastSecondOfPlaidDay ? 0 : counter;
    }
}

std::vector<std::shared_ptr<OBTransaction>> OBPlaidTransactionsConverter::Batch::take() {
    using namespace plaid_converter_detail;
    OVLogServiceFacade::obLogInfoWithMethodName(
        kPlaidConverterMethodName, __LINE__,
        "OBPlaidTransactionsConverter: Start convert OB transactions to local transaction. BankCode id = " + bankCode_);
    std::vector<std::shared_ptr<OBTransaction>> converted = std::move(converted_);
    converted_.clear();
    if (given_ == 0) {
        return converted;
    }
    OVLogServiceFacade::obLogInfoWithMethodName(
        kPlaidConverterMethodName, __LINE__,
        "OBPlaidTransactionsConverter: End convert OB transactions. It was count = " + std::to_string(given_) +
            ", has become count = " + std::to_string(converted.size()) + ". BankCode id = " + bankCode_);
    // The two seconds counters are not reset, so later adds go on numbering from where this take
    // left off.
    given_ = 0;
    return converted;
}

}  // namespace orv
