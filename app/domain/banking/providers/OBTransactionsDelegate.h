#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

namespace orv {

class Balance;
class OBLoadTransactionsData;

// The requester of a transaction load (the application delegate, which the accounts screens
// and the connect flows pass on; the planned-transaction matching). The load request holds it
// strongly; it is told on the main queue.
class OBTransactionsDelegate {
public:
    virtual ~OBTransactionsDelegate() = default;
    // The whole request ended.
    virtual void didFinishLoadTransactionsWithData(
        const std::shared_ptr<OBLoadTransactionsData>& /*data*/,
        const std::optional<fnd::Error>& /*error*/) {}
    // One account of the request ended.
    virtual void didFinishLoadTransactionsWithBalance(const std::shared_ptr<Balance>& /*balance*/,
                                                      const std::optional<fnd::Error>& /*error*/) {}
    // The request's Salt Edge connection must be refreshed on the page at `redirectUrl` before
    // the load goes on.
    virtual void needsRefreshConnectionWithDataRedirectUrl(
        const std::shared_ptr<OBLoadTransactionsData>& data, const std::string& redirectUrl) = 0;
    // The request's Plaid item must be refreshed in Link with `linkToken`.
    virtual void needsRefreshConnectionWithDataLinkToken(
        const std::shared_ptr<OBLoadTransactionsData>& data, const std::string& linkToken) = 0;
};

}  // namespace orv
