#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

namespace ui {
class NavigationController;
class ViewController;
}  // namespace ui

namespace orv {

class Balance;
class Categories;
class OBTransaction;
class Transaction;

// What the transaction editor needs of online banking (the duplicate marks, the bank's
// category records and what categorisation learns from a changed category, the question it
// asks, the matching of a plan with a loaded bank transaction), of support (the diagnostic-data
// sender), of sync (the active service) and of the rating prompt. Registered at start-up by
// those subsystems; tests register fakes. This base class is the null form: no duplicate marks,
// no bank categories, no categorisation question, no matching flow, no sync service, nothing
// sent and no rating.
class EditorHooks {
public:
    using Completion = std::function<void(const std::optional<fnd::Error>& error)>;
    // The categorisation answers: 0 this transaction, 1 this and future imports, 2 all imports.
    using CategorizationAnswer = std::function<void(int64_t action)>;

    virtual ~EditorHooks() = default;

    static std::shared_ptr<EditorHooks> shared();
    // Registers the hooks (null puts the null form back). Main thread, at start-up.
    static void setShared(std::shared_ptr<EditorHooks> hooks);

    // MARK: duplicates

    virtual bool isMarkTransactionAsDuplicateSupportedForBank(const std::shared_ptr<Balance>&) {
        return false;
    }
    // Whether the loaded bank transaction is marked as a duplicate.
    virtual bool isDuplicate(const OBTransaction&) { return false; }
    // Flags the ledger transaction as a duplicate at the bank; on success the transaction is
    // deleted before the completion runs. The completion may run on any thread.
    virtual void markTransactionAsDuplicate(const std::shared_ptr<Balance>& account,
                                            const std::shared_ptr<Transaction>& transaction,
                                            Completion completion);
    // Clears the bank's duplicate flag; on success the bank transaction is imported first.
    virtual void unmarkTransactionAsDuplicate(const std::shared_ptr<Balance>& account,
                                              const std::shared_ptr<OBTransaction>& transaction,
                                              Completion completion);

    // MARK: categorisation

    // The bank's category text of the imported transaction with this import id.
    virtual std::optional<std::string> bankCategoryText(const std::string& /*importId*/) {
        return std::nullopt;
    }
    virtual void manualChangeTransactionType(const std::shared_ptr<Transaction>& /*transaction*/,
                                             const std::shared_ptr<Transaction>& /*old*/) {}
    virtual void manualSelectBalance(const std::shared_ptr<Balance>& /*account*/,
                                     const std::shared_ptr<Transaction>& /*transaction*/) {}
    virtual void manualSelectCategory(const std::shared_ptr<Categories>& /*category*/,
                                      const std::shared_ptr<Categories>& /*oldCategory*/,
                                      const std::shared_ptr<Transaction>& /*transaction*/,
                                      int64_t /*action*/) {}
    virtual void deleteOnlineCategoryMatch(const std::shared_ptr<Transaction>& /*transaction*/) {}
    // Asks on the screen whether a changed category applies to this, future or all imported
    // transactions; the answer runs once after the alert closed, or `cancel`. False when no
    // question is asked (the caller then goes on as if there were none to ask).
    virtual bool showCategorizationAlert(ui::ViewController& /*screen*/,
                                         CategorizationAnswer /*answer*/,
                                         std::function<void()> /*cancel*/) {
        return false;
    }

    // MARK: matching a plan with a bank transaction

    // Starts the flow that matches the planned transaction with a loaded bank transaction in
    // the navigation controller; `completion` runs when it ends. False when no flow exists.
    virtual bool startPlannedTransactionMatching(
        const std::shared_ptr<Transaction>& /*plan*/,
        const std::shared_ptr<ui::NavigationController>& /*navigation*/,
        std::function<void()> /*completion*/) {
        return false;
    }

    // MARK: support, sync and rating

    // Asks which diagnostic data to send and sends it to support (type 2: from the editor).
    virtual void sendDiagnosticData(ui::ViewController& /*screen*/) {}
    // The active sync service: 1 the platform's cloud, 2 the cloud service, 0 none.
    virtual int64_t syncServiceType() { return 0; }
    // A new transaction was saved (the rating prompt counts it).
    virtual void transactionAdded() {}

    // MARK: analytics names

    // The selected tab of the tablet's main tab bar; none where the editor's own tab bar counts.
    virtual std::optional<int64_t> mainTabIndex() { return std::nullopt; }
    // The analytics name of a main tab; none writes no save log.
    virtual std::optional<std::string> mainTabNameForIndex(int64_t /*index*/) {
        return std::nullopt;
    }
};

}  // namespace orv
