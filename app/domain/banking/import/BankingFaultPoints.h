#pragma once

#include "app/core/foundation/files/FaultPoints.h"

namespace orv {

// The import of an account's load reaches its points through the one set of fault points:
// after each transaction it imported (the k-th time is the k-th transaction), before and after
// the commit of the account's import, and before the load bookkeeping is stored. A Plaid load
// also passes a point after a sync's last page (before its results reach the load) and one
// between two imports of one load.
using BankingFaultPoints = FaultPoints;

namespace banking_fault_points {
constexpr const char* kAfterTransaction = "banking.import.transaction";
constexpr const char* kBeforeCommit = "banking.import.beforeCommit";
constexpr const char* kAfterCommit = "banking.import.afterCommit";
constexpr const char* kBeforeLoadBookkeeping = "banking.import.beforeLoadBookkeeping";
constexpr const char* kAfterSyncLastPage = "banking.plaid.afterSyncLastPage";
constexpr const char* kBetweenImports = "banking.plaid.betweenImports";
}  // namespace banking_fault_points

}  // namespace orv
