#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/features/privacy/consent/GDPRCoordinator.h"
#include "app/features/privacy/consent/OVDataProtectionCoordinator.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/foundation/NotificationCenter.h"

namespace ui {
class NavigationController;
}

namespace orv {

class AnalyticsSettingsViewModelUIDelegate : public BaseViewModelUIDelegate {
public:
    // Show the switch in this state.
    virtual void analyticsSettingsViewModelUpdateEnabledState(bool enabled) = 0;
    // Where the consent dialog is shown from.
    virtual std::shared_ptr<ui::NavigationController> analyticsSettingsViewModelNavigationController() = 0;
};

// The analytics switch. Switching on asks for the analytics consent first when it is not
// accepted (the consent dialog of the data-protection flow): agreeing switches analytics on,
// cancelling turns the switch back off. Switching off needs nothing. Every change of the
// analytics choice, from here or elsewhere, sets the switch to the stored choice.
class AnalyticsSettingsViewModel : public OVViewModel,
                                   public OVDataProtectionCoordinatorDelegate,
                                   public std::enable_shared_from_this<AnalyticsSettingsViewModel> {
public:
    // The analytics choice and the consent; each unset one is the analytics manager's and the
    // consent manager's.
    struct Dependencies {
        std::function<bool()> isAnalyticsEnabled;
        std::function<void(bool)> setAnalyticsEnabled;
        std::function<bool()> isConsentAccepted;
    };

    explicit AnalyticsSettingsViewModel(Dependencies dependencies = {});
    ~AnalyticsSettingsViewModel() override;

    void setAnalyticsUiDelegate(std::weak_ptr<AnalyticsSettingsViewModelUIDelegate> delegate) {
        analyticsUiDelegate_ = std::move(delegate);
        setUiDelegate(analyticsUiDelegate_);
    }

    bool isAnalyticsEnabled() const;
    void updateEnabledState();
    // The user flipped the switch to `on`.
    void stateChanged(bool on);
    void enableAnalytics(bool on);
    void didSelectItemAtIndex(int64_t) {}

    // Made on first use with the screen's navigation controller; the model is its delegate.
    std::shared_ptr<OVDataProtectionCoordinator> dataProtectionCoordinator();
    // The purpose request flow, made on first request with the screen's navigation controller
    // (nothing of the setting asks for it).
    std::shared_ptr<GDPRCoordinator> gdprCoordinator();

    void dataProtectionCoordinatorAcceptedConsentWithType(int64_t type) override;
    void dataProtectionCoordinatorCancelledConsentWithType(int64_t type) override;

private:
    Dependencies dependencies_;
    std::weak_ptr<AnalyticsSettingsViewModelUIDelegate> analyticsUiDelegate_;
    std::shared_ptr<OVDataProtectionCoordinator> coordinator_;
    std::shared_ptr<GDPRCoordinator> gdprCoordinator_;
    fnd::NotificationObserverToken observer_;
};

}  // namespace orv
