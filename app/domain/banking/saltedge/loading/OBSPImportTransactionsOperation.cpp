/*
 * Imports an account's loaded transactions and balance into the open profile and answers through
 * the completion. main() checks for cancellation, then for the loaded parts, takes over the bank
 * code and hands the rest to OBImportTransactionsLogic, whose result decides the answer. Each way
 * out goes through finishWith. Missing loaded parts are answered without an error, as a success
 * is, so only the log tells those two apart.
 */
#include "app/domain/banking/saltedge/loading/OBSPImportTransactionsOperation.h"

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/core/model/Balance.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/BaseProvider.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/import/OBImportTransactionsLogic.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"

namespace orv {
namespace {

constexpr const char* kImportMethod = "main()";

}  // namespace

OBSPImportTransactionsOperation::OBSPImportTransactionsOperation(
    std::shared_ptr<Balance> balance, std::shared_ptr<UserAccount> profile,
    std::optional<OBLoadTransactionsResult> loadTransactionsResult,
    std::optional<OBAccountActual> loadAccountActualResult, OBSaltedgeHelper saltedgeHelper,
    Completion completion, OBSaltedgeLoadingEnvironment environment)
    : balance_(std::move(balance)),
      profile_(std::move(profile)),
      loadTransactionsResult_(std::move(loadTransactionsResult)),
      loadAccountActualResult_(std::move(loadAccountActualResult)),
      saltedgeHelper_(std::move(saltedgeHelper)),
      completion_(std::move(completion)),
      environment_(std::move(environment)) {}

// The completion may be empty; the operation then ends without an answer.
void OBSPImportTransactionsOperation::finishWith(const std::optional<fnd::Error>& error) {
    if (completion_) {
        completion_(error);
    }
}

void OBSPImportTransactionsOperation::main() {
    const fnd::Error cancelled =
        OBPartnersProviderError(OBPartnersProviderError::Case::operationsCancelled).error();
    if (isCancelled()) {
        finishWith(cancelled);
        return;
    }
    // Null when there is no balance, no online account or one of another class; the check further
    // down handles all three.
    auto* online = balance_ ? dynamic_cast<banking::OBAccount*>(balance_->onlineAccount().get()) : nullptr;
    // Used for the log texts only, so an account without an identifier simply shows as empty.
    const std::string identifier = online ? online->identifier().value_or("") : "";
    OVLogServiceFacade::obLogInfoWithMethodName(
        kImportMethod, __LINE__, saltedgeHelper_.logText("Start import transactions for account " + identifier));
    // Past this check both load results and the online account are present, and the code below
    // dereferences them without asking again.
    if (!loadTransactionsResult_ || !loadAccountActualResult_ || !online) {
        OVLogServiceFacade::obLogErrorWithMethodName(
            kImportMethod, __LINE__,
            saltedgeHelper_.logText("End import transactions for account " + identifier +
                                    ". (Transactions or balances can't load!)"));
        finishWith(std::nullopt);
        return;
    }
    // An account the list gave no bank code keeps its own: an empty code would cut the account
    // off its bank once the import saves it.
    const auto bank = std::dynamic_pointer_cast<banking::OBBank>(online->bank());
    if (bank && !loadAccountActualResult_->institutionId.empty()) {
        bank->setBankCode(loadAccountActualResult_->institutionId);
    }
    const auto database = environment_.profileDatabase();
    // Unlike missing load results, a missing database or profile is answered as an error.
    if (!database || !profile_) {
        finishWith(fnd::Error(OBImportTransactionsLogic::kErrorDomain, OBImportTransactionsLogic::kErrorNoProfile,
                              {{fnd::kLocalizedDescriptionKey, "No open profile to import into"}}));
        return;
    }
    // The cursors and the load date are written only after the account's import committed.
    const auto imported = OBImportTransactionsLogic(database).importAndRecordLoad(
        loadTransactionsResult_->obTransactions.value_or(std::vector<std::shared_ptr<OBTransaction>>{}),
        balance_, loadAccountActualResult_->balanceSum, loadAccountActualResult_->limitSum, this,
        profile_->primaryKey(), loadTransactionsResult_->nextId, loadTransactionsResult_->pendingNextId);
    // A cancellation that came after the commit changes nothing: the account and its cursors
    // were stored together.
    if (!imported.ok() && (isCancelled() || (imported.error().domain == OBImportTransactionsLogic::kErrorDomain &&
                                             imported.error().code == OBImportTransactionsLogic::kErrorCancelled))) {
        finishWith(cancelled);
        return;
    }
    if (!imported.ok()) {
        OVLogServiceFacade::obLogErrorWithMethodName(
            kImportMethod, __LINE__,
            saltedgeHelper_.logText("End import transactions for account " + identifier +
                                    ". Import failed: " + imported.error().localizedDescription()));
        // The import's error is passed on unchanged, so its domain and code reach the receiver.
        finishWith(imported.error());
        return;
    }
    // The completion runs before the success line is written, so anything it logs itself comes
    // first.
    finishWith(std::nullopt);
    OVLogServiceFacade::obLogInfoWithMethodName(
        kImportMethod, __LINE__, saltedgeHelper_.logText("End import transactions for account " + identifier + ". Success!"));
}

}  // namespace orv
