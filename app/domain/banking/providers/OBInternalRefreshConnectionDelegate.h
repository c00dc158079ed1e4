#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Error.h"

namespace orv {

class OBLoadTransactionsData;

// What a provider asks of the router about the request it runs (only the router adopts it).
// A provider keeps it weakly: the configuration owns router and providers alike.
class OBInternalRefreshConnectionDelegate {
public:
    virtual ~OBInternalRefreshConnectionDelegate() = default;
    // Ask the requester to refresh the request's Salt Edge connection.
    virtual void refreshConnectionWithRedirectUrl(const std::shared_ptr<OBLoadTransactionsData>& data,
                                                  const std::string& redirectUrl) = 0;
    // Ask the requester to refresh the request's Plaid item.
    virtual void refreshConnectionWithLinkToken(const std::shared_ptr<OBLoadTransactionsData>& data,
                                                const std::string& linkToken) = 0;
    // End the request's accounts with `error`, end the request, start the next.
    virtual void cancelLoadTransactions(const std::shared_ptr<OBLoadTransactionsData>& data,
                                        const fnd::Error& error) = 0;
    // Free the slot and start the next queued request.
    virtual void loadNextTransactions() = 0;
};

}  // namespace orv
