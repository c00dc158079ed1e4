#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/saltedge/api/OBSaltedgeBaseResponse.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeTransactionsPageReader.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeRequest.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeTransaction.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"

namespace orv {

// "Transactions/List": one page of an account's posted transactions, from a cursor.
class OVOBAPISaltedgeGetTransactionsRequest : public OVOBAPISaltedgeRequest {
public:
    OVOBAPISaltedgeGetTransactionsRequest(OVOnlineBankingAPIProviderType providerType,
                                          std::string connectionId, std::string accountId,
                                          std::optional<std::string> fromId = std::nullopt)
        : OVOBAPISaltedgeRequest(std::move(providerType)),
          connectionId_(std::move(connectionId)),
          accountId_(std::move(accountId)),
          fromId_(std::move(fromId)) {}

    const std::string& connectionId() const { return connectionId_; }
    const std::string& accountId() const { return accountId_; }
    const std::optional<std::string>& fromId() const { return fromId_; }
    void setFromId(std::optional<std::string> fromId) { fromId_ = std::move(fromId); }

    std::string className() const override { return "OVOBAPISaltedgeGetTransactionsRequest"; }
    std::string resourcePath() const override { return kPathRequestToProviderOne; }
    std::string apiRequest() const override { return "Transactions/List"; }
    // {"connection_id", "account_id", "from_id" only when set}
    std::optional<fnd::Value::Dictionary> apiParameters() const override;
    OVAPIResponseClass responseClass() const override;

private:
    std::string connectionId_;
    std::string accountId_;
    std::optional<std::string> fromId_;
};

// "Transactions/Pending": the same request for the pending transactions.
class OVOBAPISaltedgeGetPendingTransactionsRequest : public OVOBAPISaltedgeGetTransactionsRequest {
public:
    using OVOBAPISaltedgeGetTransactionsRequest::OVOBAPISaltedgeGetTransactionsRequest;

    std::string className() const override {
        return "OVOBAPISaltedgeGetPendingTransactionsRequest";
    }
    std::string apiRequest() const override { return "Transactions/Pending"; }
};

// A page of transactions; "data" is left unread when the body carries an "error".
class OBSaltedgeTransactionsListResponse : public OBSaltedgeBaseResponse {
public:
    void initWithJSON(const OVJSON& json) override;
    // The same body with its "data" already read from the reply's text into `page`: the body
    // keeps the page's records when its "data" is a list.
    void initWithJSON(const OVJSON& json, OBSaltedgeTransactionsPageReader& page);
    std::string className() const override { return "OBSaltedgeTransactionsListResponse"; }

    std::vector<std::shared_ptr<OVSaltedgeTransaction>> transactionsList;
    // An element of "data" made no transaction record; `transactionsList` is empty and the
    // caller answers the reply as unreadable, so that its cursor never passes a transaction
    // that was not stored.
    bool isUnreadable = false;
};

class OVOBAPISaltedgeGetTransactionsResponse : public OVAPIResponse {
public:
    void initWithError(const std::optional<fnd::Error>& error) override;
    void initWithJSON(const std::shared_ptr<OVJSON>& json) override;
    // Makes the page's transactions while the text is parsed. The answered object holds, of
    // each transaction object of "Response"."data", only the keys of the log line's white list
    // when the body is `logged`, else none; its initWithJSON takes the records made here.
    fnd::Result<std::shared_ptr<OVJSON>> parseJSONData(const fnd::Data& body, bool logged) override;

    std::string className() const override { return "OVOBAPISaltedgeGetTransactionsResponse"; }
    bool isLoggingByWhiteList() const override { return true; }
    // "data" (ids, dates, flags, mode, status and the extra's posting date, confidence,
    // possible-duplicate flag and time) and "meta": no descriptions, payees or amounts.
    std::optional<fnd::Value> loggingWhiteList() const override;

    // Empty for a failed reply, one with a relay error, or one without a "Response" object.
    const std::shared_ptr<OBSaltedgeTransactionsListResponse>& transactionsListProviderResponse()
        const {
        return transactionsListProviderResponse_;
    }

private:
    std::shared_ptr<OBSaltedgeTransactionsListResponse> transactionsListProviderResponse_;
    // The page read by parseJSONData, for the object it answered.
    std::shared_ptr<OVJSON> parsedJSON_;
    std::shared_ptr<OBSaltedgeTransactionsPageReader> parsedPage_;
};

}  // namespace orv
