#pragma once

#include <cstdint>
#include <memory>

#include "app/kit/uikit/cells/ThemedTableScreen.h"
#include "app/kit/uikit/controllers/OVViewModel.h"

namespace ui {
class Button;
class Label;
class View;
}  // namespace ui

namespace orv {

class OVDataProtectionBaseItemViewModel;
class OVDataProtectionItemsViewModel;

// The list of processing purposes: the header text, then the four purposes (analytics, cloud
// sync, family sharing, online banking), rows "dataProtection.row.<n>". Presented modally it
// closes with "CloseButtonTitle", pushed with the back item; both reach the model's close.
class OVDataProtectionItemsViewController : public ThemedTableScreen {
public:
    static constexpr const char* kIdentifier = "OVDataProtectionItemsViewController";
    using ThemedTableScreen::ThemedTableScreen;

    void setViewModel(std::shared_ptr<OVDataProtectionItemsViewModel> model) {
        viewModel_ = std::move(model);
    }
    const std::shared_ptr<OVDataProtectionItemsViewModel>& viewModel() const { return viewModel_; }

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }
    void loadContent() override;
    void relabel() override;

private:
    std::shared_ptr<OVDataProtectionItemsViewModel> viewModel_;
};

// One purpose: its description, the privacy link ("purpose.privacy") and the request row
// ("purpose.request") that opens the sheet of copy, restriction and removal. Presented
// modally it has "DoneButtonTitle", pushed the back item; both reach the model's close.
class OVDataProtectionItemViewController : public ThemedTableScreen,
                                           public BaseViewModelUIDelegate {
public:
    static constexpr const char* kIdentifier = "OVDataProtectionItemViewController";
    using ThemedTableScreen::ThemedTableScreen;

    void setViewModel(std::shared_ptr<OVDataProtectionBaseItemViewModel> model) {
        viewModel_ = std::move(model);
    }
    const std::shared_ptr<OVDataProtectionBaseItemViewModel>& viewModel() const {
        return viewModel_;
    }
    // The request sheet: a copy, the restriction, the removal or nothing.
    void showRequestSheet();

    void baseViewModelUIDelegateStartActivity() override;
    void baseViewModelUIDelegateStopActivity() override;
    void baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) override;

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }
    void loadContent() override;
    void relabel() override;

private:
    std::shared_ptr<OVDataProtectionBaseItemViewModel> viewModel_;
};

// The small consent dialog of one purpose over a black dim of 40 %: a white panel with the
// purpose's title and short text, "purposeDialog.agree", "purposeDialog.cancel" and the
// details control "purposeDialog.details".
class OVDataProtectionPurposeSmallViewController : public BaseScreen {
public:
    static constexpr const char* kIdentifier = "OVDataProtectionPurposeSmallViewController";
    using BaseScreen::BaseScreen;

    void setViewModel(std::shared_ptr<OVDataProtectionBaseItemViewModel> model) {
        viewModel_ = std::move(model);
    }
    const std::shared_ptr<OVDataProtectionBaseItemViewModel>& viewModel() const {
        return viewModel_;
    }
    const std::shared_ptr<ui::View>& panel() const { return panel_; }

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }
    void loadContent() override;
    void relabel() override;
    void viewDidLayoutSubviews() override;

private:
    std::shared_ptr<OVDataProtectionBaseItemViewModel> viewModel_;
    std::shared_ptr<ui::View> panel_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> textLabel_;
    std::shared_ptr<ui::Button> detailsButton_;
    std::shared_ptr<ui::Button> agreeButton_;
    std::shared_ptr<ui::Button> cancelButton_;
};

}  // namespace orv
