#include "app/features/banking/matching/OBPlannedTransactionMatchingViewController.h"

#include <algorithm>

#include "app/core/services/LocalizationServiceFacade.h"
#include "app/kit/ledger/rows/BillsTableViewCell.h"
#include "app/kit/ledger/rows/OVBillsTableCellViewModel.h"
#include "app/kit/uikit/cells/OVSectionHeaderCellViewModel.h"
#include "app/kit/uikit/cells/SectionHeaderView.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/tablekit/OVBarTitleView.h"
#include "app/kit/uikit/tablekit/OVNoDataView.h"
#include "app/kit/uikit/tablekit/OVProgressView.h"
#include "app/kit/uikit/tablekit/OVStateViewModels.h"
#include "app/kit/uikit/views/AppearanceView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UISearchBarApplyTheme.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextField.h"

namespace orv {
namespace {

constexpr const char* kCellIdentifier = "Cell";
constexpr const char* kHeaderIdentifier = "SectionHeader";
constexpr const char* kPlainIdentifier = "Plain";
// The no-data text sits above the middle of the content: at 0.7 of its height's centre.
constexpr double kNoDataVerticalMultiplier = 0.7;
// The text traits' values: no capitalisation, no correction.
constexpr int64_t kNoAutocapitalization = 0;
constexpr int64_t kNoAutocorrection = 1;

}  // namespace

void OBPlannedTransactionMatchingViewController::registerLayout() {
    ui::Layouts::add(kLayoutName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<OBPlannedTransactionMatchingViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        auto container = context.make<ui::View>(fnd::Rect(0, 0, 375, ui::SearchBar::kBarHeight));
        container->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
        auto bar = context.make<ui::SearchBar>(fnd::Rect(0, 0, 375, ui::SearchBar::kBarHeight));
        bar->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
        bar->setAccessibilityIdentifier(kSearchIdentifier);
        container->addSubview(bar);
        const double top = ui::SearchBar::kBarHeight;
        auto content = context.make<ui::View>(fnd::Rect(0, top, 375, 667 - top));
        content->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                     ui::Autoresizing::FlexibleHeight);
        auto table = context.make<ui::TableView>(content->bounds(), ui::TableViewStyle::Plain);
        table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                   ui::Autoresizing::FlexibleHeight);
        table->setAccessibilityIdentifier("matching.list");
        content->addSubview(table);
        root->addSubview(container);
        root->addSubview(content);
        if (owner) {
            owner->searchBarContainerView = container;
            owner->searchBar = bar;
            owner->contentView = content;
            owner->tableView = table;
            // The layout's connections: the screen answers the bar and the table.
            bar->setDelegate(std::static_pointer_cast<ui::SearchBarDelegate>(
                owner->self<OBPlannedTransactionMatchingViewController>()));
            table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(
                owner->self<OBPlannedTransactionMatchingViewController>()));
            table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(
                owner->self<OBPlannedTransactionMatchingViewController>()));
            owner->setView(root);
        }
        return ui::Layouts::TopLevelObjects{root};
    });
    ControllerRegistry::add(kLayoutName,
                            [] { return ui::create<OBPlannedTransactionMatchingViewController>(); });
}

std::shared_ptr<OBPlannedTransactionMatchingViewController>
OBPlannedTransactionMatchingViewController::instantiateWithViewModel(
    std::shared_ptr<OBPlannedTransactionMatchingViewModel> viewModel) {
    auto screen = std::dynamic_pointer_cast<OBPlannedTransactionMatchingViewController>(
        ControllerRegistry::instantiate(kLayoutName));
    if (!screen) {
        screen = ui::create<OBPlannedTransactionMatchingViewController>();
    }
    screen->setViewModel(std::move(viewModel));
    return screen;
}

void OBPlannedTransactionMatchingViewController::setViewModel(
    std::shared_ptr<OBPlannedTransactionMatchingViewModel> viewModel) {
    viewModel_ = std::move(viewModel);
    if (viewModel_) {
        viewModel_->setViewDelegate(
            std::static_pointer_cast<OBPlannedTransactionMatchingViewModelViewDelegate>(
                self<OBPlannedTransactionMatchingViewController>()));
        viewModel_->performFetchDataIfNeeded();
    }
    updateUI();
}

// MARK: Views made on first use

const std::shared_ptr<OVBarTitleView>& OBPlannedTransactionMatchingViewController::titleView() {
    if (!titleView_) {
        titleView_ = ui::create<OVBarTitleView>(fnd::Rect());
    }
    return titleView_;
}

const std::shared_ptr<OVProgressView>& OBPlannedTransactionMatchingViewController::progressView() {
    if (!progressView_) {
        progressView_ = ui::create<OVProgressView>(fnd::Rect());
        progressView_->setTitleFont(UIFontOrvane::sectionHeaderFont());
        progressView_->sizeToFit();
        progressView_->setHidden(true);
        if (auto content = contentView.lock()) {
            content->addSubview(progressView_);
        }
    }
    return progressView_;
}

const std::shared_ptr<OVNoDataView>& OBPlannedTransactionMatchingViewController::noDataView() {
    if (!noDataView_) {
        noDataView_ = ui::create<OVNoDataView>(fnd::Rect());
        noDataView_->setTitleFont(UIFontOrvane::emptyLabelFont());
        noDataView_->sizeToFit();
        noDataView_->setHidden(true);
        if (auto content = contentView.lock()) {
            content->addSubview(noDataView_);
        }
    }
    return noDataView_;
}

// MARK: Life cycle

void OBPlannedTransactionMatchingViewController::viewDidLoad() {
    BaseScreen::viewDidLoad();
    configureTableView();
    configureSearchBar();
    progressView();
    noDataView();
    applyTheme();
    updateUI();
}

void OBPlannedTransactionMatchingViewController::relabel() {
    setTitle(LocalizationServiceFacade::localizedStringForKey("TransactionsPageTitle"));
    if (skipItem_) {
        skipItem_->setTitle(LocalizationServiceFacade::localizedStringForKey("GetMacVersionSkipButton"));
    }
}

void OBPlannedTransactionMatchingViewController::viewWillAppear(bool animated) {
    BaseScreen::viewWillAppear(animated);
    configureNavigationItem();
}

void OBPlannedTransactionMatchingViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    layoutStateViews();
}

void OBPlannedTransactionMatchingViewController::layoutStateViews() {
    auto content = contentView.lock();
    if (!content) {
        return;
    }
    const auto margins = content->layoutMargins();
    const fnd::Rect bounds = content->bounds();
    const fnd::Rect area(margins.left, margins.top,
                         std::max(0.0, bounds.width() - margins.left - margins.right),
                         std::max(0.0, bounds.height() - margins.top - margins.bottom));
    if (progressView_) {
        // The wait view covers the content's margins.
        progressView_->setFrame(area);
    }
    if (noDataView_) {
        const fnd::Size size = noDataView_->sizeThatFits({area.width(), area.height()});
        const double width = std::min(size.width, area.width());
        const double centreX = area.origin.x + area.width() / 2;
        const double centreY = area.origin.y + area.height() / 2 * kNoDataVerticalMultiplier;
        noDataView_->setFrame(fnd::Rect(centreX - width / 2, centreY - size.height / 2, width,
                                        size.height));
    }
}

void OBPlannedTransactionMatchingViewController::configureTableView() {
    auto table = tableView.lock();
    if (!table) {
        return;
    }
    table->setRowHeight(UITableViewOVReusableCell::defaultRowHeight());
    table->setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::OnDrag);
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->registerCellLayout(BillsTableViewCell::kClassName, kCellIdentifier);
    table->registerCellClass<ui::TableViewCell>(kPlainIdentifier);
    table->registerHeaderFooterLayout(SectionHeaderView::kClassName, kHeaderIdentifier);
}

void OBPlannedTransactionMatchingViewController::configureSearchBar() {
    auto bar = searchBar.lock();
    if (!bar) {
        return;
    }
    // The platform's bar has one bar style and is always translucent over its background.
    bar->setSearchBarStyle(ui::SearchBarStyle::Minimal);
    if (const auto& field = bar->searchTextField()) {
        field->setAutocapitalizationType(kNoAutocapitalization);
        field->setAutocorrectionType(kNoAutocorrection);
    }
    bar->setShowsCancelButton(false);
}

void OBPlannedTransactionMatchingViewController::configureNavigationItem() {
    auto item = navigationItem();
    auto navigation = navigationController();
    const bool alone = navigation && navigation->viewControllers().size() == 1 &&
                       navigation->viewControllers().front().get() == this;
    std::weak_ptr<OBPlannedTransactionMatchingViewController> weak =
        self<OBPlannedTransactionMatchingViewController>();
    if (alone) {
        cancelItem_ = ui::BarButtonItem::itemWithTitle(
            LocalizationServiceFacade::localizedStringForKey("CancelButtonTitle"),
            ui::BarButtonItemStyle::Plain);
        cancelItem_->setAction([weak](ui::BarButtonItem&) {
            if (auto screen = weak.lock()) {
                screen->cancelButtonClicked();
            }
        });
    } else {
        cancelItem_ = UIViewControllerOrvane::customBackNavigationItem(*this, [weak] {
            if (auto screen = weak.lock()) {
                screen->cancelButtonClicked();
            }
        });
    }
    cancelItem_->setAccessibilityIdentifier(kCancelIdentifier);
    item->setHidesBackButton(true);
    item->setLeftBarButtonItem(cancelItem_);
    skipItem_ = ui::BarButtonItem::itemWithTitle(
        LocalizationServiceFacade::localizedStringForKey("GetMacVersionSkipButton"),
        ui::BarButtonItemStyle::Plain);
    skipItem_->setAccessibilityIdentifier(kSkipIdentifier);
    skipItem_->setAction([weak](ui::BarButtonItem&) {
        if (auto screen = weak.lock()) {
            screen->skipButtonClicked();
        }
    });
    item->setRightBarButtonItem(skipItem_);
}

void OBPlannedTransactionMatchingViewController::applyTheme() {
    BaseScreen::applyTheme();
    if (auto bar = searchBar.lock()) {
        UISearchBarApplyTheme::applyTheme(*bar);
    }
    const auto tint = AppearanceView::tintColor();
    if (titleView_) {
        if (tint) {
            titleView_->setTitleColor(*tint);
        }
        titleView_->setSpinnerColor(tint);
    }
    if (noDataView_ && tint) {
        noDataView_->setTitleColor(tint->colorWithAlphaComponent(0.35));
    }
    if (progressView_) {
        progressView_->setTitleColor(UIColorOrvane::waitViewTextColor());
        progressView_->setSpinnerColor(UIColorOrvane::waitViewTextColor());
        progressView_->setContentBackgroundColor(UIColorOrvane::waitViewColor());
    }
    if (auto table = tableView.lock()) {
        table->reloadData();
    }
}

// MARK: Updates

void OBPlannedTransactionMatchingViewController::updateUI() {
    if (!isViewLoaded() || !viewModel_) {
        return;
    }
    auto& progress = progressView();
    if (const auto& model = viewModel_->progressViewModel()) {
        progress->configureWithViewModel(*model);
        progress->setHidden(false);
        progress->startAnimating();
    } else {
        progress->stopAnimating();
        progress->setHidden(true);
    }
    auto& noData = noDataView();
    if (const auto& model = viewModel_->noDataViewModel()) {
        noData->configureWithViewModel(*model);
        noData->setHidden(false);
    } else {
        noData->setHidden(true);
    }
    if (const auto& model = viewModel_->barTitleViewModel()) {
        auto& title = titleView();
        title->configureWithViewModel(*model);
        if (const auto& button = title->accessoryButton()) {
            button->setAccessibilityIdentifier(kRefreshIdentifier);
        }
        title->sizeToFit();
        navigationItem()->setTitleView(title);
    } else {
        navigationItem()->setTitleView(nullptr);
    }
    layoutStateViews();
    if (auto table = tableView.lock()) {
        table->reloadData();
    }
}

void OBPlannedTransactionMatchingViewController::plannedTransactionMatchingViewModelDidUpdate(
    OBPlannedTransactionMatchingViewModel&) {
    updateUI();
}

void OBPlannedTransactionMatchingViewController::viewModelPresentAlert(
    OVViewModelProtocol&, const std::shared_ptr<OVAlertModel>& alert) {
    if (alert) {
        UIViewControllerOVAlertModel::presentAlert(*this, alert);
    }
}

void OBPlannedTransactionMatchingViewController::searchBarTextDidChange(ui::SearchBar&,
                                                                        const std::string& text) {
    if (viewModel_) {
        viewModel_->setSearchText(text);
    }
}

void OBPlannedTransactionMatchingViewController::skipButtonClicked() {
    if (viewModel_) {
        viewModel_->skip();
    }
}

void OBPlannedTransactionMatchingViewController::cancelButtonClicked() {
    if (viewModel_) {
        viewModel_->cancel();
    }
}

// MARK: Table

int64_t OBPlannedTransactionMatchingViewController::numberOfSectionsInTableView(ui::TableView&) {
    return viewModel_ ? viewModel_->numberOfSections() : 0;
}

int64_t OBPlannedTransactionMatchingViewController::tableViewNumberOfRowsInSection(ui::TableView&,
                                                                                   int64_t section) {
    return viewModel_ ? viewModel_->numberOfRowsInSection(section) : 0;
}

ui::TableViewCellPtr OBPlannedTransactionMatchingViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    auto row = viewModel_ ? std::dynamic_pointer_cast<OVBillsTableCellViewModel>(
                                viewModel_->viewModelForRowAtIndexPath(indexPath))
                          : nullptr;
    if (row) {
        auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier, indexPath);
        if (auto* bills = dynamic_cast<BillsTableViewCell*>(cell.get())) {
            bills->setDisabledSwipe(true);
            bills->setAlwaysDisplayDecimalFractionPart(true);
            bills->setSelectCategoryMode(false);
            bills->configureForViewModel(*row);
            bills->setAccessibilityIdentifier("matching.row." + std::to_string(indexPath.section) +
                                              "." + std::to_string(indexPath.row));
            UITableViewCellExtensions::addCenterTopSeparator(*bills);
            return cell;
        }
    }
    return table.dequeueReusableCellWithIdentifier(kPlainIdentifier, indexPath);
}

std::optional<double> OBPlannedTransactionMatchingViewController::tableViewHeightForHeaderInSection(
    ui::TableView&, int64_t section) {
    return viewModel_ && viewModel_->hasHeaderInSection(section) ? kHeaderHeight : 0;
}

std::shared_ptr<ui::View> OBPlannedTransactionMatchingViewController::tableViewViewForHeaderInSection(
    ui::TableView& table, int64_t section) {
    if (!viewModel_ || !viewModel_->hasHeaderInSection(section)) {
        return nullptr;
    }
    auto header = std::dynamic_pointer_cast<SectionHeaderView>(
        table.dequeueReusableHeaderFooterViewWithIdentifier(kHeaderIdentifier));
    if (header && header->titleLabel) {
        header->titleLabel->setText(viewModel_->viewModelForHeaderInSection(section)->title());
    }
    return header;
}

void OBPlannedTransactionMatchingViewController::tableViewDidSelectRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    if (viewModel_) {
        viewModel_->didSelectRowAtIndexPath(indexPath);
    }
}

}  // namespace orv
