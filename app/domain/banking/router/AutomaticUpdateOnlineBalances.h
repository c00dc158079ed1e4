#pragma once

#include <cstdint>
#include <memory>

namespace orv {

class BalanceLogic;
class OBCommonProvidersLogic;
class UserAccount;

// Each time the accounts screen loads: compares the profile's online accounts with the
// connections the relay lists for the signed-in user. An account whose connection is listed
// but not "active" ends with the error "OBConnectionDoesNotReceivedErrorText" (code -6); an
// account whose connection is not listed goes back to offline mode. Accounts another member of
// a shared profile connected are left alone: the relay lists only this user's connections.
class AutomaticUpdateOnlineBalances {
public:
    AutomaticUpdateOnlineBalances() = delete;

    static constexpr double kDelaySeconds = 1.0;
    // The accounts screens' kConnectionNotReceivedErrorCode, in "OrvaneErrorDomain".
    static constexpr int64_t kConnectionNotReceivedErrorCode = -6;

    // Schedules one pass and returns at once: after the delay the accounts are read on a
    // background queue, the relay is asked, and the comparison, reports and detachments run on
    // the main queue. Every call is a pass of its own; a relay failure, or fewer than two
    // connection records, changes nothing.
    static void processingWithProvidersLogic(std::shared_ptr<OBCommonProvidersLogic> providersLogic,
                                             std::shared_ptr<UserAccount> profile,
                                             std::shared_ptr<BalanceLogic> balanceLogic);
};

}  // namespace orv
