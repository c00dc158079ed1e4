#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/features/banking/matching/OBPlannedTransactionMatchingViewModel.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"

namespace ui {
class BarButtonItem;
class LayoutConstraint;
}  // namespace ui

namespace orv {

class OVBarTitleView;
class OVNoDataView;
class OVProgressView;

// The list of bank transactions that may settle a planned transaction: a search bar above the
// content view with the table, the wait view and the no-data text over it, the account's name
// with its refresh button as the bar title, Cancel (or back when pushed) on the left and Skip on
// the right. Made from the layout "OBPlannedTransactionMatching"; the view model starts loading
// as soon as it is set, before the view loads. Main thread only.
class OBPlannedTransactionMatchingViewController
    : public BaseScreen,
      public ui::SearchBarDelegate,
      public ui::TableViewDataSource,
      public ui::TableViewDelegate,
      public OBPlannedTransactionMatchingViewModelViewDelegate {
public:
    static constexpr const char* kClassName = "OBPlannedTransactionMatchingViewController";
    static constexpr const char* kLayoutName = "OBPlannedTransactionMatching";
    static constexpr const char* kSearchIdentifier = "matching.search";
    static constexpr const char* kSkipIdentifier = "matching.skip";
    static constexpr const char* kCancelIdentifier = "matching.cancel";
    static constexpr const char* kRefreshIdentifier = "matching.refresh";
    static constexpr double kHeaderHeight = 28;

    OBPlannedTransactionMatchingViewController() : BaseScreen(kLayoutName) {}
    std::string className() const override { return kClassName; }

    // Registers the layout; once, at start-up.
    static void registerLayout();
    // The screen of the layout with the view model given.
    static std::shared_ptr<OBPlannedTransactionMatchingViewController> instantiateWithViewModel(
        std::shared_ptr<OBPlannedTransactionMatchingViewModel> viewModel);

    const std::shared_ptr<OBPlannedTransactionMatchingViewModel>& viewModel() const {
        return viewModel_;
    }
    // Becomes the model's screen and starts its load.
    void setViewModel(std::shared_ptr<OBPlannedTransactionMatchingViewModel> viewModel);

    // The outlets the layout connects.
    std::weak_ptr<ui::View> searchBarContainerView;
    std::weak_ptr<ui::SearchBar> searchBar;
    std::weak_ptr<ui::View> contentView;
    std::weak_ptr<ui::TableView> tableView;

    const std::shared_ptr<OVBarTitleView>& titleView();
    const std::shared_ptr<OVProgressView>& progressView();
    const std::shared_ptr<OVNoDataView>& noDataView();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void applyTheme() override;

    void skipButtonClicked();
    void cancelButtonClicked();

    // OBPlannedTransactionMatchingViewModelViewDelegate
    void plannedTransactionMatchingViewModelDidUpdate(
        OBPlannedTransactionMatchingViewModel& viewModel) override;
    void viewModelPresentAlert(OVViewModelProtocol& viewModel,
                               const std::shared_ptr<OVAlertModel>& alert) override;

    // ui::SearchBarDelegate
    void searchBarTextDidChange(ui::SearchBar& bar, const std::string& text) override;

    // ui::TableViewDataSource, ui::TableViewDelegate
    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& indexPath) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table,
                                                              int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                          const ui::IndexPath& indexPath) override;

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }
    void relabel() override;

private:
    void updateUI();
    void configureTableView();
    void configureSearchBar();
    void configureNavigationItem();
    void placeNoDataView();

    std::shared_ptr<OBPlannedTransactionMatchingViewModel> viewModel_;
    std::shared_ptr<OVBarTitleView> titleView_;
    std::shared_ptr<OVProgressView> progressView_;
    std::shared_ptr<OVNoDataView> noDataView_;
    // Made once with the wait view, switched on while it shows.
    std::vector<std::shared_ptr<ui::LayoutConstraint>> progressViewConstraints_;

    std::shared_ptr<ui::BarButtonItem> skipItem_;
    std::shared_ptr<ui::BarButtonItem> cancelItem_;
};

}  // namespace orv
