#pragma once

// The Plaid calls of the control endpoint ("/control/v1/banking/plaid/..."). Past the fixture
// calls each names its user by "identity" or "email" and its item by "item_id", or by
// "institution_id" (every item of the user's at that institution); an item that is not the
// user's answers 404 and changes nothing.

#include <functional>
#include <mutex>

#include "server/common/HttpExchange.h"

namespace orvc {

class BankingContext;
class PlaidRelay;

class PlaidControl {
public:
    // `reload` reads the Plaid fixture folder again and installs it (std::invalid_argument for
    // a malformed folder, which then changes nothing).
    PlaidControl(BankingContext& context, PlaidRelay& relay, std::function<void()> reload)
        : context_(context), relay_(relay), reload_(std::move(reload)) {}

    // `path` is the part after "/control/v1/banking/plaid".
    HttpResponse handle(HttpRequest& request, const std::string& path);

private:
    BankingContext& context_;
    PlaidRelay& relay_;
    std::function<void()> reload_;
    std::mutex fixturesMutex_;
};

}  // namespace orvc
