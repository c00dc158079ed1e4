// The application delegate's part of the start-up prompts and the home-screen quick actions:
// the objects they are made with and what they read of the delegate.

#include <memory>
#include <utility>

#include "app/core/model/Transaction.h"
#include "app/shell/app/launch/AppDelegate.h"
#include "app/shell/app/launch/ShellHooks.h"
#include "app/kit/services/ApplicationShortcutController.h"
#include "app/kit/services/PromotionManager.h"

namespace orv {
namespace {

// The delegate's state as the start-up prompts read it; the delegate is held weakly (it owns
// the manager).
class PromotionAppDelegateAdapter : public PromotionAppDelegate {
public:
    // Holding the delegate weakly means every call below has to lock it first; the locked pointer
    // then keeps the delegate alive until that call returns.
    explicit PromotionAppDelegateAdapter(std::weak_ptr<AppDelegate> delegate)
        : delegate_(std::move(delegate)) {}

    // Once the delegate is gone this answers false, the same as a delegate whose flag is off, so a
    // caller can't tell the two apart. The other bool getters here follow the same rule.
    bool showPermissionAlert() const override {
        auto delegate = delegate_.lock();
        return delegate && delegate->showPermissionAlert();
    }
    bool showFirstRunGuide() const override {
        auto delegate = delegate_.lock();
        return delegate && delegate->showFirstRunGuide();
    }
    bool showImageProcessing() const override {
        auto delegate = delegate_.lock();
        return delegate && delegate->showImageProcessing();
    }
    bool isTransferRun() const override {
        auto delegate = delegate_.lock();
        return delegate && delegate->isTransferRun();
    }
    // Without a delegate the value is dropped: after setTransferRun(true), isTransferRun() would
    // still return false.
    void setTransferRun(bool run) override {
        if (auto delegate = delegate_.lock()) {
            delegate->setTransferRun(run);
        }
    }
    bool isTransferCompleted() const override {
        auto delegate = delegate_.lock();
        return delegate && delegate->isTransferCompleted();
    }
    void showWhatsNewAlertIfNeed() override {
        if (auto delegate = delegate_.lock()) {
            delegate->showWhatsNewAlertIfNeed();
        }
    }
    // Null when the delegate is gone, so a caller has to check the result before presenting on it.
    std::shared_ptr<ui::ViewController> rootViewController() const override {
        auto delegate = delegate_.lock();
        return delegate ? delegate->rootViewController() : nullptr;
    }

private:
    std::weak_ptr<AppDelegate> delegate_;
};

// The delegate's navigation services as a chosen quick action uses them.
class ShortcutNavigator : public ApplicationShortcutNavigating {
public:
    // The delegate keeps this navigator in shortcutNavigator_, so a strong pointer back would form
    // a cycle and neither would be freed.
    explicit ShortcutNavigator(std::weak_ptr<AppDelegate> delegate)
        : delegate_(std::move(delegate)) {}

    void goto_newTransaction() override {
        if (auto delegate = delegate_.lock()) {
            delegate->goto_newTransaction();
        }
    }
    void showBackupListAndShareBackup() override {
        if (auto delegate = delegate_.lock()) {
            delegate->showBackupListAndShareBackup();
        }
    }
    void goto_editTransaction(const std::shared_ptr<Transaction>& transaction) override {
        if (auto delegate = delegate_.lock()) {
            // The transaction is passed on without a null check.
            delegate->goto_editTransaction(fnd::ObjectPtr(transaction));
        }
    }

private:
    std::weak_ptr<AppDelegate> delegate_;
};

}  // namespace

void AppDelegate::makePromotionManager() {
    // shared_from_this() needs a shared_ptr that already owns the delegate, so this can't be
    // called from its constructor.
    std::weak_ptr<AppDelegate> weakSelf = std::static_pointer_cast<AppDelegate>(shared_from_this());
    PromotionManager::Dependencies dependencies;
    dependencies.appDelegate = std::make_shared<PromotionAppDelegateAdapter>(weakSelf);
    // Read at this point, so userActionHandler_ has to be set before this method runs.
    dependencies.userActionHandler = userActionHandler_;
    promotionManager_ = PromotionManager::makeSharedManager(std::move(dependencies));
    auto& hooks = ShellHooks::shared();
    // A hook that is already filled wins, so hooks.prompts may refer to a different object than
    // promotionManager_.
    if (!hooks.prompts) {
        hooks.prompts = promotionManager_;
    }
}

void AppDelegate::makeApplicationShortcutController() {
    applicationShortcutController_ = ApplicationShortcutController::sharedInstance();
    auto& hooks = ShellHooks::shared();
    // Same rule as for the prompts: an earlier entry stays.
    if (!hooks.applicationShortcutController) {
        hooks.applicationShortcutController = applicationShortcutController_;
    }
    // The strong pointer made here is only a temporary; the navigator stores it as a weak one.
    shortcutNavigator_ = std::make_shared<ShortcutNavigator>(
        std::static_pointer_cast<AppDelegate>(shared_from_this()));
    // This goes to the shared instance even when the hook holds another controller.
    applicationShortcutController_->setNavigator(shortcutNavigator_);
}

}  // namespace orv
