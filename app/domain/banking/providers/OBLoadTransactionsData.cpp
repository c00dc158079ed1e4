/*
 * Builds one load request: the bank, accounts, profile and requester are moved in and have no
 * setter afterwards, while the atomic flags can still change as the load runs.
 */
#include "app/domain/banking/providers/OBLoadTransactionsData.h"

#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/providers/OBTransactionsDelegate.h"

namespace orv {

// The cancelled and refresh-performed flags are not parameters; both start false from their member
// initialisers.
OBLoadTransactionsData::OBLoadTransactionsData(
    std::shared_ptr<banking::OBBank> bank, std::vector<std::shared_ptr<Balance>> balances,
    std::shared_ptr<UserAccount> profile, bool isReloading,
    std::shared_ptr<OBTransactionsDelegate> transactionsDelegate, bool isPushNotification)
    : bank_(std::move(bank)),
      balances_(std::move(balances)),
      profile_(std::move(profile)),
      isReloading_(isReloading),
      transactionsDelegate_(std::move(transactionsDelegate)),
      isPushNotification_(isPushNotification) {}

}  // namespace orv
