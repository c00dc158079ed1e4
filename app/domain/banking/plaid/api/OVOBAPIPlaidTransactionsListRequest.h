#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/plaid/api/OVOBAPIPlaidRequest.h"
#include "app/domain/banking/plaid/api/OVPlaidAccount.h"
#include "app/domain/banking/plaid/api/OVPlaidTransaction.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "platform/foundation/Date.h"

namespace orv {

// "Transactions/List": one page of a date window, {"item_id", "start_date", "end_date" (plaid
// dates), "offset" (integer), "account_ids"}. The list load moves `offset` between sends.
class OVOBAPIPlaidTransactionsListRequest : public OVOBAPIPlaidRequest {
public:
    OVOBAPIPlaidTransactionsListRequest(std::string itemId, fnd::Date startDate, fnd::Date endDate,
                                        int64_t offset, std::vector<std::string> accountIds)
        : itemId_(std::move(itemId)),
          startDate_(startDate),
          endDate_(endDate),
          offset_(offset),
          accountIds_(std::move(accountIds)) {}

    std::string className() const override { return "OVOBAPIPlaidTransactionsListRequest"; }
    std::string apiRequest() const override { return "Transactions/List"; }
    std::optional<fnd::Value::Dictionary> apiParameters() const override;
    OVAPIResponseClass responseClass() const override;

    int64_t offset() const { return offset_; }
    void setOffset(int64_t offset) { offset_ = offset; }

private:
    std::string itemId_;
    fnd::Date startDate_;
    fnd::Date endDate_;
    int64_t offset_;
    std::vector<std::string> accountIds_;
};

// Its reply: "transactions" (an array of objects) and "total_transactions" (an integer) are
// set together or not at all, and "accounts" is read only after them. A page with a
// transaction that makes no record is unreadable as a whole (`isComplete` false).
class OVOBAPIPlaidTransactionsListResponse : public OVAPIResponse {
public:
    using TransactionList = std::vector<std::shared_ptr<OVPlaidTransaction>>;

    void initWithError(const std::optional<fnd::Error>& error) override;
    void initWithJSON(const std::shared_ptr<OVJSON>& json) override;

    std::string className() const override { return "OVOBAPIPlaidTransactionsListResponse"; }
    bool isLoggingByWhiteList() const override { return true; }
    std::optional<fnd::Value> loggingWhiteList() const override;

    const TransactionList& transactionsList() const { return transactionsList_; }
    int64_t totalTransactions() const { return totalTransactions_; }
    const std::optional<std::vector<std::shared_ptr<OVPlaidAccount>>>& accountsList() const {
        return accountsList_;
    }
    // The reply held every key and element the page needs.
    bool isComplete() const { return isComplete_; }

private:
    TransactionList transactionsList_;
    int64_t totalTransactions_ = 0;
    std::optional<std::vector<std::shared_ptr<OVPlaidAccount>>> accountsList_;
    bool isComplete_ = false;
};

}  // namespace orv
