/*
 * Fills the shared hook tables with closures over the consent manager, the privacy screens and
 * their view models, so callers reach them through the hooks alone. The closures capture nothing:
 * each looks up or makes what it needs when it is called. The consent page joins one model to a
 * coordinator, which handles its taps, and to a list view, which shows it.
 */
#include "app/shell/program/ConsentShellHooks.h"

#include "app/features/more/support/MoreHooks.h"
#include "app/features/privacy/consent/AnalyticsSettingsViewController.h"
#include "app/features/privacy/consent/AnalyticsSettingsViewModel.h"
#include "app/features/privacy/consent/GDPRConsentsListView.h"
#include "app/features/privacy/consent/GDPRManager.h"
#include "app/features/privacy/consent/OVDataProtectionCoordinator.h"
#include "app/core/services/PromotionHooks.h"
#include "app/features/privacy/mailing/MaillistSettingsViewController.h"
#include "app/features/privacy/mailing/MaillistSettingsViewModel.h"
#include "app/features/privacy/mailing/SalesAndPromotionsRequestViewController.h"
#include "app/kit/common/SettingsListSupport.h"
#include "app/kit/services/SettingsScreenHooks.h"
#include "platform/ui/NavigationController.h"

namespace orv {

namespace consent_hooks_detail {

// The help guide's consent page: the list over the active purposes, a tap opening the purpose's
// screen through a data-protection flow on the guide's navigation controller.
class ConsentsPage : public ConsentsListPage {
public:
    // The first update comes last, when the model already has its delegate and its view, so
    // whatever it reports finds both in place.
    explicit ConsentsPage(const std::shared_ptr<ui::NavigationController>& navigation)
        : coordinator_(std::make_shared<OVDataProtectionCoordinator>(navigation)),
          model_(std::make_shared<GDPRConsentsListViewModel>()) {
        model_->setDelegate(coordinator_);
        view_ = GDPRConsentsListView::make(model_);
        model_->updateActivePurposes();
    }
    std::shared_ptr<ui::View> view() override { return view_; }
    // Read from the model the view was made over, as of its latest update.
    std::vector<int64_t> activePurposeTypes() const override { return model_->activePurposeTypes(); }
    void updateActivePurposes() override { model_->updateActivePurposes(); }

private:
    // Held here so that the coordinator lives as long as the page, whatever hold the model keeps
    // on its delegate. Members go in reverse order: view, model, then coordinator.
    std::shared_ptr<OVDataProtectionCoordinator> coordinator_;
    std::shared_ptr<GDPRConsentsListViewModel> model_;
    std::shared_ptr<GDPRConsentsListView> view_;
};

}  // namespace consent_hooks_detail

namespace chd = consent_hooks_detail;

void registerConsentShellHooks() {
    auto& more = MoreHooks::shared();
    // The manager is asked at each call, so the answer is never one remembered from registration.
    more.hasNotAcceptedAgreement = [] { return GDPRManager::sharedManager().hasNotAcceptedAgreement(); };
    more.acceptConsentWithTypes = [](const std::vector<int64_t>& types) {
        GDPRManager::sharedManager().acceptConsentWithTypes(types);
    };
    more.makeConsentsListPage = [](const std::shared_ptr<ui::NavigationController>& navigation)
        -> std::shared_ptr<ConsentsListPage> {
        // Each call builds a separate page, tied to the navigation controller it was given.
        return std::make_shared<chd::ConsentsPage>(navigation);
    };
    auto& settings = SettingsScreenHooks::shared();
    // A new model per call: state that must outlast it has to be stored elsewhere.
    settings.makeAnalyticsSettingsViewModel = []() -> std::shared_ptr<OVViewModel> {
        return std::make_shared<AnalyticsSettingsViewModel>();
    };
    registerShowSegue<AnalyticsSettingsViewController>(AnalyticsSettingsViewController::kSegue);
    settings.makeMaillistSettingsViewModel = []() -> std::shared_ptr<OVViewModel> {
        return std::make_shared<MaillistSettingsViewModel>();
    };
    registerShowSegue<MaillistSettingsViewController>(MaillistSettingsViewController::kSegue);
    // Returns nothing, so the caller cannot learn the user's choice from this hook.
    PromotionHooks::shared().showSalesAndPromotions = [] {
        SalesAndPromotionsRequestViewController::present();
    };
}

}  // namespace orv
