#pragma once

// Test support for the account picker and the account editor (header only): the accounts tab's
// fixture (a template profile opened as the open profile, "Wallet" its first account, a key
// window with a tab bar whose second tab is selected), recording bank-link hooks, a recording
// backup service, and helpers that push a picker or an editor onto the selected tab's stack.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/features/accounts/editor/AccountsEditor.h"
#include "app/features/accounts/editor/BalanceEditViewController.h"
#include "app/features/accounts/editor/BalanceListViewController.h"
#include "app/features/accounts/tab/testing/AccountsTabTestFixture.h"
#include "app/kit/ledger/editing/EditorKit.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "platform/ui/testing/Driving.h"

namespace orv::testing {

// A bank of the test's choosing.
class EditorTestBank : public OBBank {
public:
    EditorTestBank(std::string code, int32_t source) : code_(std::move(code)), source_(source) {}
    std::string name() const override { return "Bank " + code_; }
    std::string bankCode() const override { return code_; }
    int32_t source() const override { return source_; }
    std::string sourceName() const override { return "Test"; }

private:
    std::string code_;
    int32_t source_;
};

// A bank account at a bank of the test's choosing.
class EditorBankAccount : public TestBankAccount {
public:
    EditorBankAccount(std::string identifier, std::string bankCode, int32_t source)
        : TestBankAccount(std::move(identifier)),
          bank_(std::make_shared<EditorTestBank>(std::move(bankCode), source)) {}
    // Replaces the base account's bank, so a test decides the code and source that the screens
    // see.
    std::shared_ptr<OBBank> bank() const override { return bank_; }

private:
    std::shared_ptr<OBBank> bank_;
};

// Online banking's side of the ledger: bank accounts rebuilt from their stored fields, so an
// account read back from its row keeps its link.
class EditorOnlineBanking : public OnlineBankingHooks {
public:
    // Without an identifier or a bank code there is no link to rebuild, and null is returned.
    // Otherwise a new object is made on each call, so two reads give equal fields but different
    // pointers.
    fnd::ObjectPtr accountWithValues(const OBAccountValues& values) const override {
        if (values.identifier.empty() || values.bankCode.empty()) {
            return nullptr;
        }
        return std::make_shared<EditorBankAccount>(values.identifier, values.bankCode,
                                                   values.source);
    }
    // No bank ever has a stored connection here.
    std::optional<std::string> connectionWithBank(const OBBank&) const override {
        return std::nullopt;
    }
};

// The views' recording hooks, plus the editor's bank-link operations.
class EditorRecordingHooks : public RecordingScreenHooks {
public:
    // Only the bank whose code the test has put in `duplicatesBank` supports marking duplicates.
    bool isMarkTransactionAsDuplicateSupportedForBank(const OBBank& bank) const override {
        return bank.bankCode() == duplicatesBank;
    }
    // Records the bank identifier as it stands when the call arrives, for example "disconnect ob-1
    // remove". "-" stands for an account that is null or has no bank account, and "?" for a bank
    // account without an identifier.
    void disconnectAccountFromBalance(const std::shared_ptr<Balance>& account,
                                      bool removeConnection) override {
        auto* bound = account ? account->onlineBankAccount() : nullptr;
        calls.push_back(std::string("disconnect ") +
                        (bound ? bound->identifier().value_or("?") : std::string("-")) +
                        (removeConnection ? " remove" : " keep"));
        // Runs after the call is recorded and before control returns to the code under test, so
        // the callback sees the state in the middle of a disconnection.
        if (whileDisconnecting) {
            whileDisconnecting();
        }
    }
    void bankUsed(const OBBank& bank) override { calls.push_back("bankUsed " + bank.bankCode()); }
    // Hands out a fresh plain object, as the later analytics calls only pass it back and ignore
    // its content.
    std::shared_ptr<fnd::Object> startConnectBankingAnalytics() override {
        calls.push_back("analytics start");
        return std::make_shared<fnd::Object>();
    }
    void completeConnectBankingAnalytics(const std::shared_ptr<fnd::Object>&,
                                         int64_t actionType) override {
        calls.push_back("analytics complete " + std::to_string(actionType));
    }
    void handConnectBankingAnalyticsToLoader(const std::shared_ptr<fnd::Object>&) override {
        calls.push_back("analytics loader");
    }
    // Completes before returning, with the result the test has stored in `connection`. Code that
    // starts a fetch therefore has its answer at once, without any waiting.
    void fetchConnectionWithBank(const std::shared_ptr<OBBank>& bank,
                                 ConnectionCompletion completion) override {
        calls.push_back("fetch " + bank->bankCode());
        completion(connection);
    }
    // Also completes at once. Set `deleteDone` and `deleteError` beforehand to play a failed
    // deletion.
    void deleteConnection(const std::string& identifier, const std::shared_ptr<OBBank>&,
                          DeleteCompletion completion) override {
        calls.push_back("deleteConnection " + identifier);
        completion(deleteDone, deleteError);
    }
    // The prefixes "coordinator" here and "provider" in the next method tell reconnecting from
    // connecting in the recorded calls.
    void reconnectWithBank(const std::shared_ptr<OBBank>& bank) override {
        calls.push_back("coordinator reconnect " + bank->bankCode());
    }
    void connectBankWithBank(const std::shared_ptr<OBBank>& bank) override {
        calls.push_back("provider connect " + bank->bankCode());
    }
    // Looks up "bankCode/accountIdentifier" in `storedIds` and answers with the fixed "page-7"
    // when it is there. The source and the last argument play no part.
    std::optional<std::string> nextIdForBank(const std::string& bankCode, int32_t,
                                             const std::string& accountIdentifier,
                                             const std::string&) const override {
        return storedIds.count(bankCode + "/" + accountIdentifier)
                   ? std::optional<std::string>("page-7")
                   : std::nullopt;
    }
    // Drops the stored entry whatever `nextId` holds, so a later `nextIdForBank` for the same
    // account returns none. The value passed is kept only in the recorded call, with "none" for a
    // missing one.
    void saveNextId(const std::optional<std::string>& nextId, const std::string& bankCode, int32_t,
                    const std::string& accountIdentifier, const std::string&) override {
        calls.push_back("saveNextId " + nextId.value_or("none") + " " + bankCode);
        storedIds.erase(bankCode + "/" + accountIdentifier);
    }
    void sendDiagnosticData(ui::ViewController&) override { calls.push_back("diagnostics"); }
    void openDuplicates(ui::ViewController&, const std::shared_ptr<Balance>& account) override {
        calls.push_back("duplicates " + (account ? account->name() : std::string("-")));
    }

    // Runs inside each disconnection (a test looks at the store from there).
    std::function<void()> whileDisconnecting;
    std::string duplicatesBank;
    ConnectionResult connection;
    bool deleteDone = true;
    std::optional<fnd::Error> deleteError;
    std::set<std::string> storedIds;
};

// Backups that only record what they were asked.
class RecordingBackups : public ProfileBackupServices {
public:
    // Reports success regardless of `answer`, which governs only `createBackupIfNeed`.
    bool createBackupSilentMode(const std::string& profile) override {
        calls.push_back("silent " + profile);
        return true;
    }
    bool createBackupIfNeed(const std::string& profile) override {
        calls.push_back("ifNeed " + profile);
        return answer;
    }
    bool answer = true;
    std::vector<std::string> calls;
};

// The base for picker and editor tests. A derived SetUp must call this one first and stop if it
// failed.
class AccountsEditorTest : public AccountsTabTest {
protected:
    explicit AccountsEditorTest(Measurer measurer = Measurer::FixedWidth,
                                const ui::Environment& environment = ui::Environment::phone())
        : AccountsTabTest(measurer, environment) {
        // All of this is in place before any SetUp runs. `editorHooks` already exists here
        // although it is declared at the end of the class, because member initializers run before
        // the constructor's body.
        EditorKit::registerServices();
        AccountsEditor::registerServices();
        AccountsScreenHooks::setShared(editorHooks);
        OnlineBankingHooks::setShared(std::make_shared<EditorOnlineBanking>());
    }
    // The shared hooks outlive the test object, so they are cleared to keep the next test from
    // inheriting them.
    ~AccountsEditorTest() override { OnlineBankingHooks::setShared(nullptr); }

    void SetUp() override {
        AccountsTabTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Changes a copy of the current hooks and puts it back, so that only the backup service is
        // replaced. This comes before the screen is shown, which then works with the recording
        // one.
        auto hooks = ProfileDatabaseHooks::current();
        hooks.backups = backups;
        ProfileDatabaseHooks::setCurrent(hooks);
        showScreen();
    }

    // A picker of the select type pushed onto the selected tab's stack, loaded.
    std::shared_ptr<BalanceListViewController> showPicker(
        int32_t selectType,
        const std::function<void(BalanceListViewController&)>& configure = nullptr) {
        // `configure` runs before the push, since pushing loads the view and starts the first read
        // with whatever settings the picker has by then.
        auto picker = ui::create<BalanceListViewController>();
        picker->setSelectType(selectType);
        if (configure) {
            configure(*picker);
        }
        screenTab->pushViewController(picker, false);
        settlePicker(picker);
        return picker;
    }

    // Drains the ledger's two queues, the picker's loads and then the main queue. One pass is not
    // enough, as work finished on one queue can post more to another: a load installs its lists on
    // the main queue, which can lead to new sums. A null picker is allowed and skips its part.
    void settlePicker(const std::shared_ptr<BalanceListViewController>& picker) {
        for (int round = 0; round < 4; ++round) {
            balances->balanceSumQueue()->waitUntilAllOperationsAreFinished();
            balances->statusQueue()->waitUntilAllOperationsAreFinished();
            if (picker) {
                picker->waitForLoads();
            }
            ui::testing::runUntilIdle();
        }
    }

    // An editor of the account pushed onto the selected tab's stack.
    std::shared_ptr<BalanceEditViewController> showEditor(const std::shared_ptr<Balance>& account,
                                                          bool isNew) {
        // The account and the new flag are set before the push, so the editor has them when its
        // view loads.
        auto editor = ui::create<BalanceEditViewController>();
        editor->setBalance(account);
        editor->setIsNew(isNew);
        screenTab->pushViewController(editor, false);
        ui::testing::runUntilIdle();
        return editor;
    }

    // The accessibility identifiers of the editor's rows, by section.
    static std::vector<std::vector<std::string>> rowIds(const BalanceEditViewController& editor) {
        std::vector<std::vector<std::string>> out;
        for (const auto& section : editor.cellArray()) {
            std::vector<std::string> ids;
            for (const auto& cell : section) {
                ids.push_back(cell->accessibilityIdentifier());
            }
            out.push_back(ids);
        }
        return out;
    }

    // The names of a picker's rows by section, as its table shows them.
    static std::vector<std::vector<std::string>> pickerRows(BalanceListViewController& picker) {
        std::vector<std::vector<std::string>> out;
        auto table = picker.tableView();
        // Reloading first makes the table ask for its counts again, so rows cached before a change
        // are not reported.
        table->reloadData();
        for (int64_t section = 0; section < table->numberOfSections(); ++section) {
            std::vector<std::string> names;
            for (int64_t row = 0; row < table->numberOfRowsInSection(section); ++row) {
                auto account = picker.objectForIndexPath(ui::IndexPath::forRow(row, section));
                // Counts come from the table and names from the picker, so "-" reveals a row that
                // the table shows but the picker has no account for.
                names.push_back(account ? account->name() : "-");
            }
            out.push_back(names);
        }
        return out;
    }

    // Reads the stored row itself, so a test sees what was saved and not what the account object
    // holds in memory.
    double openingSum(const std::string& accountKey) {
        return number(
            "SELECT `sum` FROM `transactions` WHERE `transactionType` = 7 AND "
            "`cashFlowPrimaryKey` = '" +
            accountKey + "'");
    }
    // Counts the stored transactions of one type for the account, which lets a test tell a missing
    // row from a duplicated one.
    int64_t systemRows(const std::string& accountKey, int type) {
        return count("SELECT COUNT(*) FROM `transactions` WHERE `transactionType` = " +
                     std::to_string(type) + " AND `cashFlowPrimaryKey` = '" + accountKey + "'");
    }

    // The same object is installed as the shared screen hooks, so tests set answers and read
    // `calls` directly through this pointer.
    std::shared_ptr<EditorRecordingHooks> editorHooks = std::make_shared<EditorRecordingHooks>();
    std::shared_ptr<RecordingBackups> backups = std::make_shared<RecordingBackups>();
};

}  // namespace orv::testing
