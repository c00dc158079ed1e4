/*
 * Adds one host command that asks the connections coordinator to migrate from one Salt Edge bank
 * to another. The old bank is rebuilt from an account already bound to it, the new one from the
 * arguments alone. Each precondition has its own error text, and the coordinator is called only
 * after all of them hold.
 */
#include "app/shell/program/ProgramSaltedgeCommands.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/core/model/Balance.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBBankHelper.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/sync/cloud/api/CloudAccountSession.h"
#include "platform/ui/ViewController.h"
#include "app/features/banking/flow/OBConnectionsCoordinator.h"
#include "app/shell/program/OnlineBankingFlowShellHooks.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/ui/HostCommands.h"

namespace orv {
namespace {

std::string migrateSaltedgeBank(const ui::HostCommandCall& call) {
    if (!aws::ServiceEndpoint::cloudServices().isConfigured())
        return "error: the cloud service is not configured";
    const auto session = CloudAccountSession::shared();
    const auto user = session ? session->userId() : std::nullopt;
    if (!user || user->empty())
        return "error: No user is signed in";
    const auto database = ModelEnvironment::shared()->openProfileProvider();
    const auto balances = database ? database->getLogic<BalanceLogic>() : nullptr;
    if (!balances)
        return "error: no profile is open";
    const std::string& from = call.arguments[0];
    const std::string& to = call.arguments[1];
    const std::string& source = call.arguments[2];
    // Compared as text, so "01" is refused too; the std::stoi further down therefore sees only "1"
    // or "2" and cannot throw.
    if (source != "1" && source != "2")
        return "error: not a Salt Edge source (1 or 2): " + source;
    // The old bank as the bound accounts name it.
    std::shared_ptr<banking::OBBank> oldBank;
    // The first account with an online bank settles the old bank's code, name and source; accounts
    // without one are skipped and later ones are not looked at.
    for (const auto& account : balances->arrayAllAccountForBank(from)) {
        const auto* online = account ? account->onlineBankAccount() : nullptr;
        if (online && online->bank()) {
            oldBank = banking::OBBank::bankWithBankCode(
                online->bank()->bankCode(), online->bank()->name(),
                static_cast<OBBankSource>(online->bank()->source()));
            break;
        }
    }
    // Also reached when accounts were found but none of them carries an online bank.
    if (!oldBank)
        return "error: no account is bound to " + from;
    const auto coordinator = programConnectionsCoordinator();
    if (!coordinator)
        return "error: online banking is not running";
    // The new bank has no name yet, so its code stands in: "A B 2" migrates to a bank with code B,
    // name B and source 2. The "ok" below means only that this call returned; the outcome is not
    // reported here.
    coordinator->migrateBankFromBank(
        oldBank, banking::OBBank::bankWithBankCode(to, to, static_cast<OBBankSource>(std::stoi(source))));
    return "ok";
}

}  // namespace

void registerSaltedgeCommands() {
    // Makes a repeated call do nothing, so the command is not added twice. The flag is set before
    // the attempt, so a failed registration is not tried again.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    std::string error;
    if (!ui::HostCommands::shared().add(
            ui::hostCommand("ob saltedge migrate", "BANK NEWBANK SOURCE", 3, 3, migrateSaltedgeBank),
            &error)) {
        std::fprintf(stderr, "orvane: %s\n", error.c_str());
    }
}

}  // namespace orv
