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
    using namespace plaid_converter_detail;
    OVLogServiceFacade::obLogInfoWithMethodName(
        kPlaidConverterMethodName, __LINE__,
        "OBPlaidTransactionsConverter: Start convert OB transactions to local transaction. BankCode id = " + bankCode);
    std::vector<std::shared_ptr<OBTransaction>> converted;
    if (transactions.empty()) {
        return converted;
    }
    converted.reserve(transactions.size());
    const int64_t lastImportSeconds = lastImportDate ? OBSaltedgeTransactionsConverter::wholeSeconds(*lastImportDate) : 0;
    int64_t olderCounter = lastImportDate ? OBSaltedgeTransactionsConverter::secondsIntoLocalDay(*lastImportDate) : 0;
    int64_t newerCounter = 0;
    for (const auto& transaction : transactions) {
        const bool older =
            lastImportDate && transaction && lastImportSeconds > OBSaltedgeTransactionsConverter::wholeSeconds(transaction->date());
        int64_t& group = older ? olderCounter : newerCounter;
        int64_t counter = group;
        converted.push_back(
            OBPlaidModels::transactionWithPlaidTransaction(transaction, bankCode, counter, transactionAction));
        group = counter > kLastSecondOfPlaidDay ? 0 : counter;
    }
    OVLogServiceFacade::obLogInfoWithMethodName(
        kPlaidConverterMethodName, __LINE__,
        "OBPlaidTransactionsConverter: End convert OB transactions. It was count = " +
            std::to_string(transactions.size()) + ", has become count = " + std::to_string(converted.size()) +
            ". BankCode id = " + bankCode);
    return converted;
}

}  // namespace orv
