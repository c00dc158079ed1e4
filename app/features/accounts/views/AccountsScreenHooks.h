#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/settings/ReportType.h"
#include "platform/foundation/Error.h"

namespace fnd {
class Object;
}

namespace ui {
class AlertController;
class StoryboardSegue;
class NavigationController;
class TableView;
class TableViewCell;
class ViewController;
}  // namespace ui

namespace orv {

class Balance;
class Categories;
class OBAccount;
class OBBank;
class Transaction;

// What the accounts screens need of online banking and of the statement records, registered at
// start-up by those subsystems (tests register recording fakes). The base class is the null
// form: no errors, nothing to refresh, a statement balance of 0, and adjusting or ignoring a
// difference changes nothing (the popup still reports the user's choice).
//
// Each subsystem adds its hooks under its own name and says which groups of operations they
// answer (parts()); the shared hooks answer each operation from the latest registration that
// answers its group, else with the null form. A registration never replaces another's groups.
class AccountsScreenHooks {
public:
    // The groups of operations.
    enum Part : uint32_t {
        // Online banking, the account editor's bank link and the tab's banking screens.
        kOnlineBankingPart = 1u << 0,
        // Statement records and the statement import screens.
        kStatementPart = 1u << 1,
        // The import log and bank categorisation.
        kImportLogPart = 1u << 2,
        // The accounts tab's destinations (the assets and liabilities report).
        kDestinationsPart = 1u << 3,
        kAllParts = 0xFFFFFFFFu,
    };
    // The groups these hooks answer: all of them unless a subclass says otherwise.
    virtual uint32_t parts() const { return kAllParts; }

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

    // MARK: The account editor's bank link

    // What fetching a bank's connection for a reconnect answers: the connection's identifier, or
    // an error, or (left open by the provider) neither.
    struct ConnectionResult {
        std::optional<std::string> connectionIdentifier;
        std::optional<fnd::Error> error;
    };
    using ConnectionCompletion = std::function<void(const ConnectionResult&)>;
    using DeleteCompletion = std::function<void(bool done, const std::optional<fnd::Error>&)>;
    // The bank sources of the connect flow's service list, in order: Salt Edge, Salt Edge
    // Partners, Plaid.
    static constexpr int32_t kSourceSaltEdge = 1;
    static constexpr int32_t kSourceSaltEdgePartners = 2;
    static constexpr int32_t kSourcePlaid = 3;
    // The Salt Edge Partners error of a connection that no longer exists.
    static constexpr const char* kPartnersErrorDomain = "OBPartnersProviderError";
    static constexpr int64_t kPartnersConnectionMissingCode = 6;

    // The row that shows a bound bank account; none: the editor shows "name (bank)" in a plain
    // title row.
    virtual std::shared_ptr<ui::TableViewCell> onlineAccountCell(const OBAccount& account);
    // The bank's provider flags duplicate transactions, so the editor offers their list.
    virtual bool isMarkTransactionAsDuplicateSupportedForBank(const OBBank& bank) const;
    // Sets up the connect flow's screen (segue "OBConnectSegue") for the account, with a
    // connection list over the services of `sources` in that order; or the bank list's
    // ("BankListSegue"). `analytics` is the connect funnel's source when the flow starts one.
    virtual void prepareConnect(ui::StoryboardSegue& segue, const std::shared_ptr<Balance>& account,
                                const std::vector<int32_t>& sources,
                                const std::shared_ptr<fnd::Object>& analytics);
    virtual void prepareBankList(ui::StoryboardSegue& segue,
                                 const std::shared_ptr<Balance>& account,
                                 const std::shared_ptr<fnd::Object>& analytics);
    // Disconnects the account from its bank account in the open profile, removing the bank
    // connection when asked.
    virtual void disconnectAccountFromBalance(const std::shared_ptr<Balance>& account,
                                              bool removeConnection);
    // Records that the bank was used in the open profile.
    virtual void bankUsed(const OBBank& bank);
    // The connect funnel's analytics: a started source (the connect-account button), none in the
    // null form; its end with an action type (2 cancelled); its hand-over to the transaction
    // loader, which ends it when the first load finishes.
    virtual std::shared_ptr<fnd::Object> startConnectBankingAnalytics();
    virtual void completeConnectBankingAnalytics(const std::shared_ptr<fnd::Object>& source,
                                                 int64_t actionType);
    virtual void handConnectBankingAnalyticsToLoader(const std::shared_ptr<fnd::Object>& source);
    // Opens the provider-flagged duplicates of the account from `screen`.
    virtual void openDuplicates(ui::ViewController& screen,
                                const std::shared_ptr<Balance>& account);
    // The reconnect steps: the bank's stored connection, its removal, and a fresh connection
    // (sources 1 and 2 through the connections coordinator, 3 through the provider).
    virtual void fetchConnectionWithBank(const std::shared_ptr<OBBank>& bank,
                                         ConnectionCompletion completion);
    virtual void deleteConnection(const std::string& identifier,
                                  const std::shared_ptr<OBBank>& bank, DeleteCompletion completion);
    virtual void reconnectWithBank(const std::shared_ptr<OBBank>& bank);
    virtual void connectBankWithBank(const std::shared_ptr<OBBank>& bank);
    // The stored page id of the bank account's next transaction load, and its reset.
    virtual std::optional<std::string> nextIdForBank(const std::string& bankCode, int32_t source,
                                                     const std::string& accountIdentifier,
                                                     const std::string& profileKey) const;
    virtual void saveNextId(const std::optional<std::string>& nextId, const std::string& bankCode,
                            int32_t source, const std::string& accountIdentifier,
                            const std::string& profileKey);
    // Asks for and mails the diagnostic data (logs) from `screen`.
    virtual void sendDiagnosticData(ui::ViewController& screen);

    // MARK: Statement records

    // The balance of the account's last statement, 0 when there is no statement record.
    virtual double statementBalance(const Balance& account) const;
    // Books the difference to the statement balance as an adjustment.
    virtual void createAdjustmentForBalance(const std::shared_ptr<Balance>& account);
    // Forgets the statement balance's difference and refreshes the account's status.
    virtual void ignoreAdjustmentForBalance(const std::shared_ptr<Balance>& account);

    // MARK: Import log and bank categorisation

    // The transactions of the account's last import, newest first; none in the null form.
    // These two are asked from the register's load queue, off the main thread.
    virtual std::vector<std::shared_ptr<Transaction>> lastImportedTransactionsArray(
        const std::shared_ptr<Balance>& account);
    // Each transaction of the last import that has likely duplicates, followed by them, without
    // repeats; none in the null form.
    virtual std::vector<std::shared_ptr<Transaction>> duplicateTransactionArray(
        const std::shared_ptr<Balance>& account);
    // Records the user's category for a bank transaction (action 0 nothing, 1 remember the
    // match, 2 remember it and recategorise the bank's other transactions), then tells the
    // transaction logic's observers; nothing in the null form.
    virtual void manualSelectCategory(const std::shared_ptr<Categories>& category,
                                      const std::shared_ptr<Categories>& oldCategory,
                                      const std::shared_ptr<Transaction>& transaction,
                                      int64_t categorizationAction);
    // The user picked the missing account of a bank transfer.
    virtual void manualSelectBalance(const std::shared_ptr<Balance>& account,
                                     const std::shared_ptr<Transaction>& transaction);

    // MARK: The accounts tab's destinations

    // The assets and liabilities report, opened from the tab's header: the screen of the route
    // `routes::AssetsLiabilitiesReport` (the reports register it), shown as coming from the
    // accounts tab. None while the route is not registered or no profile is open (the header's
    // tap then does nothing).
    virtual std::shared_ptr<ui::ViewController> assetsLiabilitiesReport();
    // Whether `assetsLiabilitiesReport` would make one, without making it: the header shows its
    // arrows then.
    virtual bool canOpenAssetsLiabilitiesReport();
    // The navigation delegate the report's stack keeps (the logic holds it); none here: the tab
    // then gives the stack the shell's delegate.
    virtual std::shared_ptr<fnd::Object> reportNavigationDelegate(ui::NavigationController& stack);
    // The report's bar list, whose first two rows are the assets and liabilities fact rows (what
    // the screen answers as `ReportTableCarrying`); none for another screen: the transition then
    // only cross-fades.
    virtual std::shared_ptr<ui::TableView> reportTableView(ui::ViewController& report);
    // The analytics event of an opened report (its type and the screen it came from), through
    // `ReportAnalytics`.
    virtual void openReport(ReportType reportType, const std::string& source);
    // Sets up the statement-import screen ("OfxViewControllerSegue") of the phone's accounts tab:
    // import type 3, the account, the file to open (none: the screen lists the waiting files),
    // the close-return handler and the end-import handler. Nothing in the null form.
    virtual void prepareStatementImport(ui::StoryboardSegue& segue,
                                        const std::shared_ptr<Balance>& account,
                                        const std::optional<std::string>& fileToOpen,
                                        std::function<void(bool)> closeReturnHandler,
                                        std::function<void(bool)> endImportHandler);
    // Sets up the online-banking screens the accounts tab opens: "OBConnectSegue" (the
    // configuration, mode 4, a connection list over Salt Edge, Salt Edge Partners and Plaid,
    // the providers, the sign-in session, the connect funnel's analytics of type 5) and
    // "BankListSegue" (the configuration, mode 4, the same analytics). Nothing in the null form.
    virtual void prepareAccountsTabBanking(ui::StoryboardSegue& segue);
    // Starts the background pass that updates the balances of the open profile's bank-linked
    // accounts (it returns at once); nothing in the null form.
    virtual void startAutomaticBalanceUpdate();
    // A tablet's accounts tab presents these itself, as popovers; none in the null form (then
    // nothing opens). The statement import ("MainOfxViewControllerNavID"): a navigation
    // controller whose top screen imports into `account` (the file to open, or the waiting
    // files), returns to `root` when it closes and calls `endImportHandler` with the result.
    virtual std::shared_ptr<ui::ViewController> makeStatementImport(
        const std::shared_ptr<Balance>& account, const std::optional<std::string>& fileToOpen,
        const std::shared_ptr<ui::ViewController>& root,
        std::function<void(bool)> endImportHandler);
    // The statement import's help ("OfxHelpViewController").
    virtual std::shared_ptr<ui::ViewController> makeStatementImportHelp();
    // The online-banking connect screen ("OBConnectViewControllerId"), set up as the phone's
    // "OBConnectSegue" destination, not yet in a navigation controller.
    virtual std::shared_ptr<ui::ViewController> makeOnlineBankingConnect();

    // The registered hooks, each operation answered as above.
    static std::shared_ptr<AccountsScreenHooks> shared();
    // Adds a subsystem's hooks under its name (again: replaces that subsystem's hooks).
    static void add(const std::string& owner, std::shared_ptr<AccountsScreenHooks> hooks);
    // Replaces every registration with these hooks, or with none (tests).
    static void setShared(std::shared_ptr<AccountsScreenHooks> hooks);
};

}  // namespace orv
