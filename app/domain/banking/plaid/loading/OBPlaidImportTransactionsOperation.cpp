/*
 * Imports one account's loaded transactions as a queued operation. main() first rules out a
 * cancelled run, missing results and a missing database, then lets OBImportTransactionsLogic write
 * transactions, figures and cursor, and last stores when the account was loaded. That order
 * matters: the load bookkeeping is reached only after a successful import. Each path through
 * main() answers the completion once, by finishWith, with an error or with none for success.
 */
#include "app/domain/banking/plaid/loading/OBPlaidImportTransactionsOperation.h"

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/core/model/Balance.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/BaseProvider.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/import/BankingFaultPoints.h"
#include "app/domain/banking/import/OBImportTransactionsLogic.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"

namespace orv {
namespace {

constexpr const char* kPlaidImportMethod = "main()";

}  // namespace

OBPlaidImportTransactionsOperation::OBPlaidImportTransactionsOperation(
    std::shared_ptr<Balance> balance, std::shared_ptr<UserAccount> profile,
    std::optional<OBLoadTransactionsResult> loadTransactionsResult,
    std::optional<OBAccountActual> loadAccountActualResult, OBPlaidHelper plaidHelper, Completion completion,
    OBSaltedgeLoadingEnvironment environment)
    : balance_(std::move(balance)),
      profile_(std::move(profile)),
      loadTransactionsResult_(std::move(loadTransactionsResult)),
      loadAccountActualResult_(std::move(loadAccountActualResult)),
      plaidHelper_(std::move(plaidHelper)),
      completion_(std::move(completion)),
      environment_(std::move(environment)) {}

void OBPlaidImportTransactionsOperation::finishWith(const std::optional<fnd::Error>& error) {
    if (completion_) {
        completion_(error);
    }
}

void OBPlaidImportTransactionsOperation::main() {
    // Made up front because two places answer it: a cancellation before any work and one noticed
    // after the import call.
    const fnd::Error cancelled = OBPartnersProviderError(OBPartnersProviderError::Case::operationsCancelled).error();
    if (isCancelled()) {
        finishWith(cancelled);
        return;
    }
    // The cast gives null both for an account without an online side and for one of another kind;
    // both are then handled like missing results.
    auto* online = balance_ ? dynamic_cast<banking::OBAccount*>(balance_->onlineAccount().get()) : nullptr;
    const std::string identifier = online ? online->identifier().value_or("") : "";
    OVLogServiceFacade::obLogInfoWithMethodName(kPlaidImportMethod, __LINE__,
                                                "PlaidProvider: Start import transactions for account " + identifier);
    if (!loadTransactionsResult_ || !loadAccountActualResult_ || !online) {
        OVLogServiceFacade::obLogErrorWithMethodName(
            kPlaidImportMethod, __LINE__,
            "PlaidProvider: End import transactions for account " + identifier +
                ". (Transactions or balances can't load!)");
        // Leaving here keeps the bank code and the load bookkeeping untouched, although the caller
        // is told of no error.
        finishWith(std::nullopt);
        return;
    }
    // The account takes its bank's institution id before anything is imported; an empty one
    // would cut the account off its bank once the import saves it.
    const auto bank = std::dynamic_pointer_cast<banking::OBBank>(online->bank());
    if (bank && !loadAccountActualResult_->institutionId.empty()) {
        bank->setBankCode(loadAccountActualResult_->institutionId);
    }
    // Asked for when the operation runs and not when it is made, so a profile closed while it
    // waited in the queue can be noticed.
    const auto database = environment_.profileDatabase();
    if (!database || !profile_) {
        finishWith(fnd::Error(OBImportTransactionsLogic::kErrorDomain, OBImportTransactionsLogic::kErrorNoProfile,
                              {{fnd::kLocalizedDescriptionKey, "No open profile to import into"}}));
        return;
    }
    OBImportTransactionsLogic import(database);
    // An absent list is imported as an empty one, so the figures and the cursor still go in. The
    // operation passes itself along, and a stop inside the import comes back as kErrorCancelled.
    const fnd::Status imported = import.importTransactions(
        loadTransactionsResult_->obTransactions.value_or(std::vector<std::shared_ptr<OBTransaction>>{}), balance_,
        loadAccountActualResult_->balanceSum, loadAccountActualResult_->limitSum, "", this,
        loadTransactionsResult_->cursor);
    const bool importCancelled = !imported.ok() && imported.error().domain == OBImportTransactionsLogic::kErrorDomain &&
                                 imported.error().code == OBImportTransactionsLogic::kErrorCancelled;
    // Must come before the general failure check: a cancelled import is not ok either and would be
    // logged and answered as a failed one.
    if (isCancelled() || importCancelled) {
        finishWith(cancelled);
        return;
    }
    if (!imported.ok()) {
        OVLogServiceFacade::obLogErrorWithMethodName(
            kPlaidImportMethod, __LINE__,
            "PlaidProvider: End import transactions for account " + identifier +
                ". Import failed: " + imported.error().localizedDescription());
        finishWith(imported.error());
        return;
    }
    // Lets a test stop in the gap between a finished import and its bookkeeping; a handler that
    // answers false ends the operation with an error.
    if (!BankingFaultPoints::reach(banking_fault_points::kBeforeLoadBookkeeping)) {
        finishWith(fnd::Error(OBImportTransactionsLogic::kErrorDomain, OBImportTransactionsLogic::kErrorFaultPoint));
        return;
    }
    import.updateDataAboutLoadingWithBalance(balance_, profile_->primaryKey(), loadTransactionsResult_->nextId,
                                             loadTransactionsResult_->pendingNextId);
    finishWith(std::nullopt);
    OVLogServiceFacade::obLogInfoWithMethodName(
        kPlaidImportMethod, __LINE__, "PlaidProvider: End import transactions for account " + identifier + ". Success!");
}

}  // namespace orv
