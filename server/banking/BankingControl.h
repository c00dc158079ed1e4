#pragma once

// The relay's calls on the control endpoint ("/control/v1/banking/..."), each naming its user
// by "identity" or "email": fixtures installed or reset, transactions appended (with a webhook
// when asked), a pending transaction posted, a connection's status, stage script or next
// refresh set, duplicate flags, faults armed and removed, webhooks fired, sessions expired.

#include <functional>
#include <mutex>

#include "server/common/HttpExchange.h"

namespace orvc {

class BankingConnect;
class BankingContext;

class BankingControl {
public:
    // `reloadFixtures` reads the fixture folder again and installs it; it throws
    // std::invalid_argument for a malformed folder, which then changes nothing.
    BankingControl(BankingContext& context, BankingConnect& connect,
                   std::function<void()> reloadFixtures)
        : context_(context), connect_(connect), reload_(std::move(reloadFixtures)) {}

    HttpResponse handle(HttpRequest& request);

    // Pushes {"ovc": {"webhook_type", "webhook_code", "ins_id", "account_id"}} to every device the
    // identity signed in with; answers how many were sent.
    std::size_t sendWebhook(const std::string& identity, const std::string& insId,
                            const std::string& accountId, const std::string& type,
                            const std::string& code);

private:
    BankingContext& context_;
    BankingConnect& connect_;
    std::function<void()> reload_;
    std::mutex fixturesMutex_;
};

}  // namespace orvc
