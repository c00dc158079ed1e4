#pragma once

#include <string>
#include <vector>

#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeRequest.h"

namespace orv {

// "Transaction/Duplicate": flags the transactions with these Salt Edge ids; the relay finds
// them by id alone. The reply is the base reply.
class OVOBAPISaltedgeDuplicateTransactionsRequest : public OVOBAPISaltedgeRequest {
public:
    explicit OVOBAPISaltedgeDuplicateTransactionsRequest(
        std::vector<std::string> transactionIdentifiers)
        : OVOBAPISaltedgeRequest("Saltedge"),
          transactionIdentifiers_(std::move(transactionIdentifiers)) {}

    const std::vector<std::string>& transactionIdentifiers() const {
        return transactionIdentifiers_;
    }

    std::string className() const override { return "OVOBAPISaltedgeDuplicateTransactionsRequest"; }
    std::string resourcePath() const override { return kPathRequestToProviderOne; }
    std::string apiRequest() const override { return "Transaction/Duplicate"; }
    // {"transaction_ids": the list unchanged, an empty one included}
    std::optional<fnd::Value::Dictionary> apiParameters() const override;

private:
    std::vector<std::string> transactionIdentifiers_;
};

// "Transaction/Unduplicate": removes the flag.
class OVOBAPISaltedgeUnduplicateTransactionsRequest
    : public OVOBAPISaltedgeDuplicateTransactionsRequest {
public:
    using OVOBAPISaltedgeDuplicateTransactionsRequest::OVOBAPISaltedgeDuplicateTransactionsRequest;

    std::string className() const override {
        return "OVOBAPISaltedgeUnduplicateTransactionsRequest";
    }
    std::string apiRequest() const override { return "Transaction/Unduplicate"; }
};

}  // namespace orv
