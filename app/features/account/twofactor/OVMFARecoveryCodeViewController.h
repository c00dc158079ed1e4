/*
 * Declares a screen that is its table's data source and delegate, its hint text's delegate and its
 * model's view delegate all at once. The controller owns both of its models, while the view model
 * points back only weakly, so no ownership cycle arises. Whoever creates the screen sets the
 * models and makes it the model's view delegate.
 */
#pragma once

// The recovery-key screen: its model's rows in a table (the hint with the private link, then the
// key with its export button and the usage hint), in the colours its colour model gives. Built by
// its layout in "OVMFA" ("mfaRecovery.<control>": "mfaRecovery.getKey" the hint's text,
// "mfaRecovery.export" the key row's button).

#include <memory>

#include "app/features/account/twofactor/OVMFARecoveryCodeColorViewModel.h"
#include "app/features/account/twofactor/OVMFARecoveryCodeViewModel.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"

namespace orv {

class OVMFARecoveryCodeViewController : public BaseScreen,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate,
                                        public ui::TextViewDelegate,
                                        public OVMFARecoveryCodeViewModelViewDelegate {
public:
    static constexpr const char* kClassName = "OVMFARecoveryCodeViewController";
    static constexpr const char* kLayoutResource = "OVMFA";

    std::string className() const override { return kClassName; }
    static std::shared_ptr<OVMFARecoveryCodeViewController> initViewControllerFromMFAStoryboard();

    const std::shared_ptr<OVMFARecoveryCodeViewModel>& viewModel() const { return viewModel_; }
    // Neither reloads the table nor makes this controller the model's view delegate; the caller
    // does that with setViewDelegate().
    void setViewModel(std::shared_ptr<OVMFARecoveryCodeViewModel> viewModel) { viewModel_ = std::move(viewModel); }
    const std::shared_ptr<OVMFARecoveryCodeColorViewModelProtocol>& colorViewModel() const { return colorViewModel_; }
    // Call it before the view loads, and not with null: the background, the bar tint and the
    // appearance flag are read once in viewDidLoad(), while cells read their colours each time
    // they are configured.
    void setColorViewModel(std::shared_ptr<OVMFARecoveryCodeColorViewModelProtocol> model) {
        colorViewModel_ = std::move(model);
    }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    bool textViewShouldInteractWithURL(ui::TextView& textView, const std::string& url, const fnd::Range& range,
                                       ui::TextItemInteraction interaction) override;

    void baseViewModelUIDelegateUpdateTable() override;
    void baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) override;

    // Empty until the layout has been built; every use locks it and does nothing if the table is
    // gone.
    std::weak_ptr<ui::TableView> tableView;

    // Has to run before initViewControllerFromMFAStoryboard() can find anything.
    static void registerLayout();

protected:
    void relabel() override;

private:
    std::shared_ptr<OVMFARecoveryCodeViewModel> viewModel_;
    std::shared_ptr<OVMFARecoveryCodeColorViewModelProtocol> colorViewModel_ =
        std::make_shared<OVMFARecoveryCodeCurrentThemeColorViewModel>();
};

}  // namespace orv
