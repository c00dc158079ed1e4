#pragma once

namespace orv {

// Declares online banking's record classes, registers their logics and gives the ledger the
// import's services (the bank's view of a key and its removal, the repointing of category
// matches, the adjustment after a user's change on a bound account). Once, at start-up, after
// the banking core's registration.
void registerBankingImport();

}  // namespace orv
