#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/features/accounts/views/AccountsScreenHooks.h"

namespace orv {

// What the accounts screens reach of the statement import: its statement records (the last
// statement balance, booking or ignoring its difference), its screens (the phone's pushed
// statement list, the tablet's statement list in its navigation controller, the help) and the
// register's review lists of the import log (the last import, its likely duplicates). It
// answers those two groups only: online banking's and the others' registrations keep theirs.
class OfxAccountsScreenHooks : public AccountsScreenHooks {
public:
    uint32_t parts() const override { return kStatementPart | kImportLogPart; }
    std::vector<std::shared_ptr<Transaction>> lastImportedTransactionsArray(
        const std::shared_ptr<Balance>& account) override;
    std::vector<std::shared_ptr<Transaction>> duplicateTransactionArray(
        const std::shared_ptr<Balance>& account) override;
    double statementBalance(const Balance& account) const override;
    void createAdjustmentForBalance(const std::shared_ptr<Balance>& account) override;
    void ignoreAdjustmentForBalance(const std::shared_ptr<Balance>& account) override;
    void prepareStatementImport(ui::StoryboardSegue& segue, const std::shared_ptr<Balance>& account,
                                const std::optional<std::string>& fileToOpen,
                                std::function<void(bool)> closeReturnHandler,
                                std::function<void(bool)> endImportHandler) override;
    std::shared_ptr<ui::ViewController> makeStatementImport(
        const std::shared_ptr<Balance>& account, const std::optional<std::string>& fileToOpen,
        const std::shared_ptr<ui::ViewController>& root,
        std::function<void(bool)> endImportHandler) override;
    std::shared_ptr<ui::ViewController> makeStatementImportHelp() override;
};

// The statement import's screens at start-up: their classes and layouts, the controller
// identifiers ("MainOfxViewControllerNavID", "OfxHelpViewController",
// "OfxTransactionViewController") and segues ("OfxViewControllerSegue",
// "OfxTransactionViewControllerSegue", "OfxHelpViewControllerSegue"), and, with
// `registerHooks`, the accounts screens' hooks above.
class OfxImportScreens {
public:
    OfxImportScreens() = delete;
    static void registerServices(bool registerHooks = true);
};

}  // namespace orv
