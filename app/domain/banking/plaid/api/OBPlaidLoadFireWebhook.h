#pragma once

#include <memory>
#include <string>

#include "app/domain/banking/providers/OBLoadTransactionsStatus.h"

namespace orv {

class OVAPIClientProtocol;

// A sandbox tool: makes Plaid fire a webhook for an item and answers whether it did. Nothing of
// the program calls it; tests use it against the relay's sandbox calls.
class OBPlaidLoadFireWebhook {
public:
    // Blocks until the reply arrives, so never on the main thread. Every failure (transport,
    // relay, Plaid, a failed reply or one of another class) is an ERROR line and false.
    // `apiClient` null takes the shared cloud service's.
    static bool fireWebhookWithItemId(const std::string& itemId, WebhookCode webhookCode,
                                      std::shared_ptr<OVAPIClientProtocol> apiClient = nullptr);
};

}  // namespace orv
