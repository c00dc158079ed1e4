#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/plaid/api/OVOBAPIPlaidRequest.h"
#include "app/domain/banking/plaid/api/OVPlaidTransaction.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"

namespace orv {

// "Transactions/Sync": the changes after `cursor`, {"item_id", "cursor", "count" (integer)}.
// The sync load moves `cursor` between sends.
class OVOBAPIPlaidTransactionsSyncRequest : public OVOBAPIPlaidRequest {
public:
    OVOBAPIPlaidTransactionsSyncRequest(std::string itemId, std::string cursor, int64_t count)
        : itemId_(std::move(itemId)), cursor_(std::move(cursor)), count_(count) {}

    std::string className() const override { return "OVOBAPIPlaidTransactionsSyncRequest"; }
    std::string apiRequest() const override { return "Transactions/Sync"; }
    std::optional<fnd::Value::Dictionary> apiParameters() const override {
        return fnd::Value::Dictionary{
            {"item_id", itemId_}, {"cursor", cursor_}, {"count", fnd::Value::integer(count_)}};
    }
    OVAPIResponseClass responseClass() const override;

    const std::string& cursor() const { return cursor_; }
    void setCursor(std::string cursor) { cursor_ = std::move(cursor); }

private:
    std::string itemId_;
    std::string cursor_;
    int64_t count_;
};

// Its reply, all or nothing: the five fields are set only when "added", "modified" and
// "removed" are arrays of objects that all make records, "next_cursor" is a text and "has_more"
// a Boolean (`isComplete`); otherwise all keep their defaults. A failed reply may carry Plaid's
// "error_code" in `responseJSON`.
class OVOBAPIPlaidTransactionsSyncResponse : public OVAPIResponse {
public:
    using TransactionList = std::vector<std::shared_ptr<OVPlaidTransaction>>;

    void initWithError(const std::optional<fnd::Error>& error) override;
    void initWithJSON(const std::shared_ptr<OVJSON>& json) override;

    std::string className() const override { return "OVOBAPIPlaidTransactionsSyncResponse"; }
    bool isLoggingByWhiteList() const override { return true; }
    std::optional<fnd::Value> loggingWhiteList() const override;

    const TransactionList& addedTransactions() const { return addedTransactions_; }
    const TransactionList& modifiedTransactions() const { return modifiedTransactions_; }
    const TransactionList& removedTransactions() const { return removedTransactions_; }
    const std::string& nextCursor() const { return nextCursor_; }
    bool hasMore() const { return hasMore_; }
    bool isComplete() const { return isComplete_; }

private:
    void reset();

    TransactionList addedTransactions_;
    TransactionList modifiedTransactions_;
    TransactionList removedTransactions_;
    std::string nextCursor_;
    bool hasMore_ = false;
    bool isComplete_ = false;
};

}  // namespace orv
