#pragma once

#include <memory>

#include "app/features/privacy/consent/AnalyticsSettingsViewModel.h"
#include "app/kit/services/ViewModelScreen.h"
#include "app/kit/uikit/cells/ThemedTableScreen.h"

namespace orv {

// The analytics setting: the switch "analytics.switch" ("GDPRAnalyticShare") and what is
// shared ("GDPRItem1Text") under it; titled "GDPRAnalyticCellTitle", with the back item. The
// switch stays where the user left it while the consent dialog is up, and shows what the model
// says afterwards. Reached from the settings screen by "analyticsSegue".
class AnalyticsSettingsViewController : public ThemedTableScreen,
                                        public ViewModelScreen,
                                        public AnalyticsSettingsViewModelUIDelegate {
public:
    static constexpr const char* kSegue = "analyticsSegue";
    using ThemedTableScreen::ThemedTableScreen;

    void setViewModel(std::shared_ptr<OVViewModel> viewModel) override;
    const std::shared_ptr<AnalyticsSettingsViewModel>& viewModel() const { return viewModel_; }
    bool switchShowsOn() const { return switchOn_; }

    void analyticsSettingsViewModelUpdateEnabledState(bool enabled) override;
    std::shared_ptr<ui::NavigationController> analyticsSettingsViewModelNavigationController() override;

protected:
    BackButton backButtonStyle() const override { return BackButton::Always; }
    void loadContent() override;
    void relabel() override;

private:
    std::shared_ptr<AnalyticsSettingsViewModel> viewModel_;
    bool switchOn_ = false;
};

}  // namespace orv
