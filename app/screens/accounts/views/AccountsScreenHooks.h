#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"

namespace ui {
class AlertController;
}

namespace orv {

class Balance;
class OBAccount;

// What the accounts screens need of online banking and of the statement records, registered at
// start-up by those subsystems (tests register recording fakes). The base class is the null
// form: no errors, nothing to refresh, a statement balance of 0, and adjusting or ignoring a
// difference changes nothing (the popup still reports the user's choice).
class AccountsScreenHooks {
public:
    // What the requirement check of a bank refresh answers.
    struct RequirementResult {
        bool success = false;
        bool needReselectAccounts = false;
        std::optional<fnd::Error> error;
        std::optional<std::string> bankCode;
    };
    using RequirementCompletion = std::function<void(const RequirementResult&)>;
    // A signed-in cloud account with a verified address.
    static constexpr uint64_t kRequirementSignedIn = 1;
    // The error a refresh stores when a connection's data did not arrive; tapping the row's
    // status clears it and refreshes instead of explaining it.
    static constexpr int64_t kConnectionNotReceivedErrorCode = -6;

    virtual ~AccountsScreenHooks() = default;

    // MARK: Online banking

    // The stored online-banking error of the bank account, if any.
    virtual std::optional<fnd::Error> errorForAccount(const OBAccount& account) const;
    // Removes that error for the account's bank.
    virtual void clearErrorForBank(const OBAccount& account, const fnd::Error& error);
    // The update button is offered (the same as whether the account can update, unless the
    // provider says more).
    virtual bool needShowUpdateButton(const OBAccount& account) const;
    // A refresh of the bank account is shown as running.
    virtual bool needShowActivityIndicator(const OBAccount& account) const;
    // The link was made by another member of a shared profile.
    virtual bool isRestrictionsApply(const OBAccount& account) const;
    // The alert that explains the error and offers what resolves it; none in the null form.
    virtual std::shared_ptr<ui::AlertController> errorAlert(
        const fnd::Error& error, const std::shared_ptr<Balance>& account);
    // Checks the connect requirements for the account's bank and answers once, on the main
    // thread. The null form answers a failure without an error (nothing follows).
    virtual void checkRequirements(const std::shared_ptr<Balance>& account, uint64_t requirements,
                                   RequirementCompletion completion);
    // Queues the loading of the accounts' online transactions for the open profile.
    virtual void loadTransactionsForBalances(const std::vector<std::shared_ptr<Balance>>& accounts);

    // MARK: Statement records

    // The balance of the account's last statement, 0 when there is no statement record.
    virtual double statementBalance(const Balance& account) const;
    // Books the difference to the statement balance as an adjustment.
    virtual void createAdjustmentForBalance(const std::shared_ptr<Balance>& account);
    // Forgets the statement balance's difference and refreshes the account's status.
    virtual void ignoreAdjustmentForBalance(const std::shared_ptr<Balance>& account);

    // The registered hooks, else the null form.
    static std::shared_ptr<AccountsScreenHooks> shared();
    // Registers (or, with none, removes) the hooks.
    static void setShared(std::shared_ptr<AccountsScreenHooks> hooks);
};

}  // namespace orv
