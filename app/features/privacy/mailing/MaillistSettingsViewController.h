#pragma once

#include <memory>

#include "app/features/privacy/mailing/MaillistSettingsViewModel.h"
#include "app/kit/services/ViewModelScreen.h"
#include "app/kit/uikit/cells/ThemedTableScreen.h"

namespace orv {

// The mailing-list consent: the switches "maillist.tips" and "maillist.sales" over the model's
// flags and the note under them; titled "NotificationTitle". It reads the server's flags when
// it loads and sends a signed-in user's back when it has gone. Reached from the settings screen
// by "MaillistSegue".
class MaillistSettingsViewController : public ThemedTableScreen,
                                       public ViewModelScreen,
                                       public BaseViewModelUIDelegate {
public:
    static constexpr const char* kSegue = "MaillistSegue";
    using ThemedTableScreen::ThemedTableScreen;

    void setViewModel(std::shared_ptr<OVViewModel> viewModel) override;
    const std::shared_ptr<MaillistSettingsViewModel>& viewModel() const { return viewModel_; }

    void viewDidDisappear(bool animated) override;

    void baseViewModelUIDelegateStartActivity() override;
    void baseViewModelUIDelegateStopActivity() override;
    void baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) override;

protected:
    void loadContent() override;
    void relabel() override;

private:
    std::shared_ptr<MaillistSettingsViewModel> viewModel_;
};

}  // namespace orv
