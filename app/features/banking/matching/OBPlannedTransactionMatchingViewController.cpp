/*
 * Shows a searchable list of bank transactions, with Cancel and Skip in the bar, and leaves what
 * the rows and actions mean to its view model. registerLayout builds the view tree and connects
 * the search bar and the table to the screen; instantiateWithViewModel then makes a screen and
 * attaches the model. Input goes one way, from the bar buttons, the search text and the chosen row
 * to the model, and the model answers through plannedTransactionMatchingViewModelDidUpdate, which
 * redraws from its current state in updateUI. Model and view may arrive in either order: updateUI
 * does nothing until both are there, and both setViewModel and viewDidLoad call it.
 */
#include "app/features/banking/matching/OBPlannedTransactionMatchingViewController.h"

#include <algorithm>

#include "app/core/services/LocalizationServiceFacade.h"
#include "app/kit/ledger/rows/BillsTableViewCell.h"
#include "app/kit/ledger/rows/OVBillsTableCellViewModel.h"
#include "app/kit/uikit/cells/OVSectionHeaderCellViewModel.h"
#include "app/kit/uikit/cells/SectionHeaderView.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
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
#include "app/kit/uikit/views/UIViewConstraintsFillSuperview.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextField.h"

namespace orv {
namespace {

// The identifiers tie configureTableView, which registers the cells and the header, to the table
// callbacks, which dequeue by the same strings. An identifier has to be registered before the
// first reload asks for it.
constexpr const char* kCellIdentifier = "Cell";
constexpr const char* kHeaderIdentifier = "SectionHeader";
constexpr const char* kPlainIdentifier = "Plain";
// The no-data text sits above the middle of the content: at 0.7 of its height's centre.
constexpr double kNoDataVerticalMultiplier = 0.7;
// The bar title's accessory (refresh button or spinner) with its gap, and the title's height.
constexpr double kTitleAccessoryWidth = 36;
constexpr double kTitleHeight = 32;
// The text traits' values: no capitalisation, no correction.
constexpr int64_t kNoAutocapitalization = 0;
constexpr int64_t kNoAutocorrection = 1;

}  // namespace

// Registers two things under the one name: the recipe for the view tree and the maker of the
// screen that owns it. It has to run before instantiateWithViewModel can find the screen in the
// registry.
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
        // The content begins where the search bar ends and takes the rest of the 667 points, so
        // the two heights add up to the root's. The masks then give a change of height to the
        // content alone, while the bar keeps its own.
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
        // The outlets are read back through lock(), so they do not keep the views alive; the
        // root's hierarchy does, once setView hands it to the owner. When the owner is not this
        // kind of screen the tree is still built and returned, but nothing is connected.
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
    // The cast gives null both when the registry returns nothing for the name and when it returns
    // another kind of controller. The screen is then created directly, so the caller gets one in
    // either case.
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
    // The screen becomes the view delegate before the fetch starts, so an update reported during
    // performFetchDataIfNeeded already reaches it. The updateUI below covers a model that has its
    // data and reports nothing; before the view is loaded it returns at once and viewDidLoad
    // repeats it.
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
    // The view joins the content only in the call that creates it, so the first call must come
    // after the layout has set contentView. The constraints relate it to its superview's margins
    // and are therefore made after addSubview; they are kept so that updateUI can switch them on
    // and off.
    if (!progressView_) {
        progressView_ = ui::create<OVProgressView>(fnd::Rect());
        progressView_->setTitleFont(UIFontOrvane::sectionHeaderFont());
        progressView_->sizeToFit();
        progressView_->setHidden(true);
        if (auto content = contentView.lock()) {
            content->addSubview(progressView_);
            progressViewConstraints_ =
                UIViewConstraintsFillSuperview::constraintsFillSuperviewMargins(*progressView_);
        }
    }
    return progressView_;
}

const std::shared_ptr<OVNoDataView>& OBPlannedTransactionMatchingViewController::noDataView() {
    // Made once and hidden until updateUI has a no-data model. As with the progress view, the
    // first call must find contentView set, because a later call returns the stored view without
    // adding it.
    if (!noDataView_) {
        noDataView_ = ui::create<OVNoDataView>(fnd::Rect());
        noDataView_->setTitleFont(UIFontOrvane::emptyLabelFont());
        noDataView_->sizeToFit();
        noDataView_->setHidden(true);
        if (auto content = contentView.lock()) {
            content->addSubview(noDataView_);
            // Placed by frame (placeNoDataView): the constraint layer does not size a view
            // from its text.
            noDataView_->setTranslatesAutoresizingMaskIntoConstraints(true);
        }
    }
    return noDataView_;
}

// MARK: Life cycle

void OBPlannedTransactionMatchingViewController::viewDidLoad() {
    BaseScreen::viewDidLoad();
    // The order matters. The table needs its cells registered before a reload, applyTheme colours
    // the progress and no-data views only if they already exist, and updateUI comes last to fill
    // in what the steps before it prepared.
    configureTableView();
    configureSearchBar();
    progressView();
    noDataView();
    applyTheme();
    updateUI();
}

void OBPlannedTransactionMatchingViewController::relabel() {
    setTitle(LocalizationServiceFacade::localizedStringForKey("TransactionsPageTitle"));
    // The button is null until configureNavigationItem has run for the first time, so a relabel
    // before the first appearance sets just the title.
    if (skipItem_) {
        skipItem_->setTitle(LocalizationServiceFacade::localizedStringForKey("GetMacVersionSkipButton"));
    }
}

void OBPlannedTransactionMatchingViewController::viewWillAppear(bool animated) {
    BaseScreen::viewWillAppear(animated);
    // Done at each appearance rather than once at load, because the choice between Cancel and a
    // back button depends on the navigation stack the screen is in by then. The buttons are made
    // anew each time, with the current localized titles.
    configureNavigationItem();
}

void OBPlannedTransactionMatchingViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    // The no-data text has a computed frame, so it must be placed again whenever layout has
    // changed the content's bounds, as on rotation.
    placeNoDataView();
}

// The no-data text in the content's margins, its natural size at most their width, centred
// across them and at 0.7 of their middle height (above the middle).
void OBPlannedTransactionMatchingViewController::placeNoDataView() {
    auto content = contentView.lock();
    auto label = noDataView_ ? noDataView_->titleLabel() : nullptr;
    // A layout pass can come before the no-data view exists; there is nothing to place then, and
    // updateUI calls this again once it has a text.
    if (!content || !label) {
        return;
    }
    const auto outer = content->layoutMargins();
    const auto inner = noDataView_->layoutMargins();
    const fnd::Rect bounds = content->bounds();
    // The margins can be larger than the bounds, for instance while the content still has no size,
    // and the clamp keeps the width and height from going negative.
    const double areaWidth = std::max(0.0, bounds.width() - outer.left - outer.right);
    const double areaHeight = std::max(0.0, bounds.height() - outer.top - outer.bottom);
    // The wrapping width has to be set before the size is asked for: a label computes its height
    // for the lines it wraps to at that width. The inner margins come off here and are added back
    // to the text's size below.
    label->setPreferredMaxLayoutWidth(std::max(0.0, areaWidth - inner.left - inner.right));
    const fnd::Size text = label->intrinsicContentSize();
    const double width = std::min(areaWidth, text.width + inner.left + inner.right);
    const double height = std::min(areaHeight, text.height + inner.top + inner.bottom);
    const double centreX = outer.left + areaWidth / 2;
    // Example: content 375 by 600, outer margins 16 at the sides and 0 above and below, inner
    // margins 8, text 200 by 20. The area is 343 wide and the view 216 by 36. The centre is at
    // 187.5 across and 0.7 * 300 = 210 down, so the frame starts at 79.5, 192.
    const double centreY = kNoDataVerticalMultiplier * (outer.top + areaHeight / 2);
    // A tall text centred that high could start above the content. With a height of 500 in the
    // example above, 210 - 250 gives -40, and the top margin is used instead.
    noDataView_->setFrame(fnd::Rect(centreX - width / 2,
                                    std::max(outer.top, centreY - height / 2), width, height));
}

void OBPlannedTransactionMatchingViewController::configureTableView() {
    auto table = tableView.lock();
    if (!table) {
        return;
    }
    // The transaction row's own height: the kit's default row cuts off its date line.
    table->setRowHeight(BillsTableViewCell::kRowHeight);
    table->setBackgroundColor(cg::Color::clear());
    if (auto content = contentView.lock()) {
        content->setBackgroundColor(cg::Color::clear());
    }
    // Dragging the list puts away the keyboard that the search bar brought up, which would
    // otherwise cover the lower rows.
    table->setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::OnDrag);
    // The table draws no lines of its own because tableViewCellForRowAtIndexPath adds a separator
    // to each transaction cell.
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
    // True when the screen is the root and sole member of its navigation controller, as when the
    // flow presents it. There is nothing to go back to then, so it gets a Cancel button. Pushed on
    // a caller's stack, say as the second of two, it gets a back button. Both end in
    // cancelButtonClicked.
    const bool alone = navigation && navigation->viewControllers().size() == 1 &&
                       navigation->viewControllers().front().get() == this;
    // The screen holds the bar items and the items hold these closures, so a strong reference here
    // would be a cycle that keeps the screen alive.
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
    // The platform's own back button would pop the screen without telling the view model, so it is
    // hidden and the left item takes its place.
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
    // The tint is optional. Without one the title and the no-data text keep the colours they have,
    // while the title's spinner is handed the empty value itself.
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
    // Cells and headers already on screen were configured under the previous theme; the reload has
    // them configured again.
    if (auto table = tableView.lock()) {
        table->reloadData();
    }
}

// MARK: Updates

void OBPlannedTransactionMatchingViewController::updateUI() {
    // Besides having nothing to show, a run before the view is loaded would make progressView and
    // noDataView create their views without a content to join, and they would stay detached.
    if (!isViewLoaded() || !viewModel_) {
        return;
    }
    auto& progress = progressView();
    if (const auto& model = viewModel_->progressViewModel()) {
        // The constraints are active only while the progress view is shown; the other branch
        // undoes the same steps once the model has no progress to report.
        ui::LayoutConstraint::activateConstraints(progressViewConstraints_);
        progress->configureWithViewModel(*model);
        progress->setHidden(false);
        progress->startAnimating();
    } else {
        progress->stopAnimating();
        progress->setHidden(true);
        ui::LayoutConstraint::deactivateConstraints(progressViewConstraints_);
    }
    auto& noData = noDataView();
    if (const auto& model = viewModel_->noDataViewModel()) {
        noData->configureWithViewModel(*model);
        // The frame follows from the text's size, so it is computed after the new text is set and
        // before the view becomes visible.
        placeNoDataView();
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
        // The title keeps its natural size (its constraints'), at most the bar's middle.
        const fnd::Size label = title->titleLabel()->intrinsicContentSize();
        // The width is the label's plus 36 when there is a refresh button or spinner, capped at
        // 0.6 of the bar. On a 375 point screen the cap is 225: a 120 point label gives 156, while
        // a 200 point one would need 236 and gets 225.
        const double accessory =
            model->accessoryType() == BarTitleViewAccessoryType::none ? 0 : kTitleAccessoryWidth;
        const double barWidth = view() ? view()->bounds().width() : 375;
        title->setFrame(fnd::Rect(0, 0, std::min(label.width + accessory, barWidth * 0.6),
                                  kTitleHeight));
        // The title's subviews are laid out in the new frame before the navigation item receives
        // it.
        title->layoutIfNeeded();
        navigationItem()->setTitleView(title);
    } else {
        navigationItem()->setTitleView(nullptr);
    }
    if (auto content = contentView.lock()) {
        content->setNeedsLayout();
    }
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
    // The text is passed on as typed, an empty string included; the screen does no filtering of
    // its own.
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
        // The screen does not close itself. The model's cancel leads to the coordinator, which
        // knows whether the list was pushed or presented.
        viewModel_->cancel();
    }
}

// MARK: Table

int64_t OBPlannedTransactionMatchingViewController::numberOfSectionsInTableView(ui::TableView&) {
    // Without a model the table has no sections, so the row callbacks that index into the model
    // are not reached.
    return viewModel_ ? viewModel_->numberOfSections() : 0;
}

int64_t OBPlannedTransactionMatchingViewController::tableViewNumberOfRowsInSection(ui::TableView&,
                                                                                   int64_t section) {
    return viewModel_ ? viewModel_->numberOfRowsInSection(section) : 0;
}

ui::TableViewCellPtr OBPlannedTransactionMatchingViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    // The row is null when there is no model, when the model has none for this path, or when it is
    // of another type. Each of these ends at the plain cell below, because the table must be given
    // a cell.
    auto row = viewModel_ ? std::dynamic_pointer_cast<OVBillsTableCellViewModel>(
                                viewModel_->viewModelForRowAtIndexPath(indexPath))
                          : nullptr;
    if (row) {
        auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier, indexPath);
        if (auto* bills = dynamic_cast<BillsTableViewCell*>(cell.get())) {
            // Cells are reused, so these settings are made again on each use rather than relied on
            // from the last one.
            bills->setDisabledSwipe(true);
            bills->setAlwaysDisplayDecimalFractionPart(true);
            bills->setSelectCategoryMode(false);
            bills->configureForViewModel(*row);
            // The third row of the first section becomes matching.row.0.2.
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
    // Height and view both depend on hasHeaderInSection and must stay in agreement: a section
    // without a header gets an explicit height of 0 here and a null view below.
    return viewModel_ && viewModel_->hasHeaderInSection(section) ? kHeaderHeight : 0;
}

std::shared_ptr<ui::View> OBPlannedTransactionMatchingViewController::tableViewViewForHeaderInSection(
    ui::TableView& table, int64_t section) {
    if (!viewModel_ || !viewModel_->hasHeaderInSection(section)) {
        return nullptr;
    }
    auto header = std::dynamic_pointer_cast<SectionHeaderView>(
        table.dequeueReusableHeaderFooterViewWithIdentifier(kHeaderIdentifier));
    // The check above has established that this section has a header, which is why its view model
    // is read directly. A header of another type becomes null in the cast and is returned as such.
    if (header && header->titleLabel) {
        header->titleLabel->setText(viewModel_->viewModelForHeaderInSection(section)->title());
    }
    return header;
}

void OBPlannedTransactionMatchingViewController::tableViewDidSelectRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    // Deselected before the model acts, so that the row is not still highlighted when the user
    // cancels the editor it opened and returns to the list.
    table.deselectRowAtIndexPath(indexPath, true);
    if (viewModel_) {
        viewModel_->didSelectRowAtIndexPath(indexPath);
    }
}

}  // namespace orv
