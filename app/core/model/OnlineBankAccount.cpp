/*
 * Keeps one process-wide set of online banking hooks and flattens a bank account into plain
 * values. Registering and looking up hooks go through the same mutex-guarded holder, so both may
 * run on different threads. The flattening only reads the account and its bank and does not touch
 * the hooks.
 */
#include "app/core/model/OnlineBankAccount.h"

#include <mutex>

namespace orv {
namespace {

struct RegisteredOnlineBankingHooks {
    std::mutex mutex;
    std::shared_ptr<const OnlineBankingHooks> hooks;
};

// A function-local static is built on first use, so a registration made during static
// initialisation of another source finds a constructed mutex.
RegisteredOnlineBankingHooks& registeredOnlineBankingHooks() {
    static RegisteredOnlineBankingHooks registered;
    return registered;
}

}  // namespace

std::shared_ptr<const OnlineBankingHooks> OnlineBankingHooks::shared() {
    RegisteredOnlineBankingHooks& registered = registeredOnlineBankingHooks();
    std::lock_guard<std::mutex> guard(registered.mutex);
    // The copy is made under the lock, so a caller's hooks stay alive if setShared replaces them
    // meanwhile.
    return registered.hooks;
}

void OnlineBankingHooks::setShared(std::shared_ptr<const OnlineBankingHooks> hooks) {
    RegisteredOnlineBankingHooks& registered = registeredOnlineBankingHooks();
    std::lock_guard<std::mutex> guard(registered.mutex);
    registered.hooks = std::move(hooks);
}

OBAccountValues valuesOfAccount(const OBAccount& account) {
    OBAccountValues values;
    values.identifier = account.identifier().value_or("");
    values.name = account.name().value_or("");
    values.type = account.type().value_or("");
    // An account without a bank keeps empty bank texts and source 0.
    if (std::shared_ptr<OBBank> bank = account.bank()) {
        values.bankName = bank->name();
        values.bankCode = bank->bankCode();
        values.source = bank->source();
    }
    values.createdDate = account.createdDate();
    values.accountName = account.accountName().value_or("");
    values.needEnterCode = account.needEnterCode();
    values.isFinished = account.isFinished();
    values.customerHash = account.customerHash().value_or("");
    values.loadedSum = account.loadedSum();
    values.loadDate = account.loadDate();
    values.isCalculated = account.isCalculated();
    values.pendingSum = account.pendingSum();
    values.showRunningBalance = account.showRunningBalance();
    values.loginId = account.loginId().value_or("");
    values.accountOwnerUserId = account.accountOwnerUserId().value_or("");
    return values;
}

}  // namespace orv
