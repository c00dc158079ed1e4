#pragma once

#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetTransactionsRequest.h"

namespace orv {

// "Transactions/Duplicated": one page of the account's transactions Salt Edge flags as
// duplicates; parameters and reply those of the posted list.
class OVOBAPISaltedgeGetDuplicateTransactionsRequest
    : public OVOBAPISaltedgeGetTransactionsRequest {
public:
    using OVOBAPISaltedgeGetTransactionsRequest::OVOBAPISaltedgeGetTransactionsRequest;

    std::string className() const override {
        return "OVOBAPISaltedgeGetDuplicateTransactionsRequest";
    }
    std::string apiRequest() const override { return "Transactions/Duplicated"; }
};

}  // namespace orv
