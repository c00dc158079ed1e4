/*
 * Draws the analytics choice as a switch row above a text section and hands each flip to the view
 * model. The row reads switchOn_, which the user's flip changes at once and which the model
 * overwrites through the delegate call when the outcome is known.
 */
#include "app/features/privacy/consent/AnalyticsSettingsViewController.h"

#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/controllers/ValueSource.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace orv {

void AnalyticsSettingsViewController::setViewModel(std::shared_ptr<OVViewModel> viewModel) {
    viewModel_ = std::dynamic_pointer_cast<AnalyticsSettingsViewModel>(viewModel);
    if (viewModel_) {
        // The model keeps this delegate weakly, so the screen owning the model makes no cycle.
        viewModel_->setAnalyticsUiDelegate(
            std::static_pointer_cast<AnalyticsSettingsViewModelUIDelegate>(
                self<AnalyticsSettingsViewController>()));
        switchOn_ = viewModel_->isAnalyticsEnabled();
    }
}

void AnalyticsSettingsViewController::loadContent() {
    // Read again, because the choice may have changed since the model was set.
    if (viewModel_) switchOn_ = viewModel_->isAnalyticsEnabled();
    TableSection section;
    section.rows.push_back(TableRow::switchRow(
        "GDPRAnalyticShare",
        makeValueSource<bool>([this] { return switchOn_; },
                              [this](const bool& on) {
                                  // Stored before the model is told, so that an answer arriving
                                  // during the call is not overwritten.
                                  switchOn_ = on;
                                  if (viewModel_) viewModel_->stateChanged(on);
                              }),
        "analytics.switch"));
    TableSection info = TableSection::textSection(
        "\n" + InterfaceLanguage::localizedString("GDPRItem1Text"), 120, 15, "analytics.info");
    setSections({section, info});
    ThemedTableScreen::loadContent();
}

void AnalyticsSettingsViewController::relabel() {
    navigationItem()->setTitle(InterfaceLanguage::localizedString("GDPRAnalyticCellTitle"));
    ThemedTableScreen::relabel();
}

void AnalyticsSettingsViewController::analyticsSettingsViewModelUpdateEnabledState(bool enabled) {
    switchOn_ = enabled;
    // Before the view is loaded there is nothing to refresh, and loadContent reads the model
    // anyway.
    if (isViewLoaded()) refreshRows();
}

std::shared_ptr<ui::NavigationController>
AnalyticsSettingsViewController::analyticsSettingsViewModelNavigationController() {
    return navigationController();
}

}  // namespace orv
