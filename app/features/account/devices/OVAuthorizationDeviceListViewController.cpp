/*
 * Shows the devices that block a sign-in in a plain table under an explanation, with a Cancel
 * button in the bar. The controller holds no rows: the table asks it, and it asks the view model,
 * whose first row count also starts the refresh from the service. The model answers through the
 * view delegate methods at the end, which drive the wait view, show alerts and reload the table.
 * The kind of row model decides which cell is used.
 */
#include "app/features/account/devices/OVAuthorizationDeviceListViewController.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/account/devices/OVDeviceRowCell.h"
#include "app/features/account/signin/kit/OVAViewStyles.h"
#include "app/kit/uikit/cells/OVHintLinkCellViewModel.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/pickers/OVViewModelCells.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

namespace orv {

// Registers two factories: the view tree under the class name, and the controller under the layout
// resource joined to it, "AWS/OVAuthorizationDeviceListViewController". Both have to be in place
// before the controller is asked for by that key.
void OVAuthorizationDeviceListViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<OVAuthorizationDeviceListViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        auto title = context.make<ui::Label>();
        auto table = context.make<ui::TableView>(fnd::Rect(0, 0, 375, 500), ui::TableViewStyle::Plain);
        table->setAccessibilityIdentifier("deviceList.list");
        root->addSubview(title);
        root->addSubview(table);
        // The outlets are weak, and it is the root view that keeps the label and table alive.
        // Without an owner of this class the tree is still built, only unconnected.
        if (owner) {
            owner->titleLabel = title;
            owner->tableView = table;
        }
        return ui::Layouts::TopLevelObjects{root};
    });
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName,
                            [] { return ui::create<OVAuthorizationDeviceListViewController>(); });
}

void OVAuthorizationDeviceListViewController::setViewModel(std::shared_ptr<OVAuthorizationDeviceListViewModel> viewModel) {
    viewModel_ = std::move(viewModel);
    // A reload leads to a row count, and the first count starts the model's refresh. Set the
    // model's view delegate before calling this, or the start of the wait view is missed. Before
    // the view is loaded there is nothing to reload.
    if (auto table = tableView.lock(); table && isViewLoaded()) table->reloadData();
}

void OVAuthorizationDeviceListViewController::viewDidLoad() {
    const auto me = std::static_pointer_cast<OVAuthorizationDeviceListViewController>(self<fnd::Object>());
    if (auto table = tableView.lock()) {
        // The identifiers here have to match those used for dequeuing in
        // tableViewCellForRowAtIndexPath.
        OVReusableCell::registerCellWithTableView<OVAccessoryButtonCell>(*table, OVDeviceListItemViewModel::kClassName);
        OVReusableCell::registerCellWithTableView<OVHintCell>(*table, "OVHintLinkCellViewModel");
        table->registerCellClass<ui::TableViewCell>("plain");
        table->setDataSource(me);
        table->setDelegate(me);
    }
    if (auto label = titleLabel.lock()) {
        OVAViewStyles::applyBodyTextStyleTo(*label);
        // Zero lifts the cap on lines, so the explanation can wrap within its frame.
        label->setNumberOfLines(0);
    }
    // Created before the base's viewDidLoad, so the relabel it triggers already finds the item.
    cancelItem_ = ui::BarButtonItem::itemWithTitle(localizedText("CancelButtonTitle"), ui::BarButtonItemStyle::Plain);
    cancelItem_->setAccessibilityIdentifier("deviceList.cancel");
    // Reads viewModel_ at the tap, so a model set later is the one that gets cancelled.
    cancelItem_->setAction([this](ui::BarButtonItem&) { if (viewModel_) viewModel_->cancel(); });
    navigationItem()->setLeftBarButtonItem(cancelItem_);
    // The base sets the texts (relabel) now and on every language change.
    OVAAuthenticationScreen::viewDidLoad();
    setNeedsStatusBarAppearanceUpdate();
}

void OVAuthorizationDeviceListViewController::viewWillAppear(bool animated) {
    OVAAuthenticationScreen::viewWillAppear(animated);
    if (auto navigation = navigationController()) {
        // Set again at each appearance, because the bar belongs to the navigation controller and
        // is shared with the other screens on its stack.
        navigation->navigationBar()->setTranslucent(false);
        navigation->navigationBar()->setBarTintColor(cg::Color::white());
    }
}

void OVAuthorizationDeviceListViewController::relabel() {
    setTitle(localizedText("OVCDevicesSectionTitle"));
    if (cancelItem_) cancelItem_->setTitle(localizedText("CancelButtonTitle"));
    if (auto label = titleLabel.lock()) label->setText(localizedText("LimitDevicesPerUserErrorTitle"));
}

std::optional<double> OVAuthorizationDeviceListViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    // The hint row gets this same fixed height; nothing is measured.
    return 64;
}

void OVAuthorizationDeviceListViewController::viewDidLayoutSubviews() {
    OVAAuthenticationScreen::viewDidLayoutSubviews();
    const fnd::Rect bounds = view()->bounds();
    const double top = view()->safeAreaInsets().top;
    // The 104 used for the table is 16 above the label, its height of 72 and 16 below. In a view
    // of 375 by 667 with a top inset of 20, the label is 343 wide and spans 36 to 108, and the
    // table starts at 124 with a height of 543.
    if (auto label = titleLabel.lock()) label->setFrame(fnd::Rect(16, top + 16, bounds.width() - 32, 72));
    if (auto table = tableView.lock()) {
        // The clamp keeps the height from going negative in a view shorter than the header.
        table->setFrame(fnd::Rect(0, top + 104, bounds.width(), std::max(0.0, bounds.height() - top - 104)));
    }
}

int64_t OVAuthorizationDeviceListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t section) {
    // Not a plain getter: the first call makes the model build its rows and start the refresh. It
    // yields 0 until that refresh has succeeded.
    return viewModel_ ? viewModel_->numberOfRowsInSection(section) : 0;
}

ui::TableViewCellPtr OVAuthorizationDeviceListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    // Null without a model or for an index out of range. Both casts below then fail and the plain
    // cell is returned.
    const auto row = viewModel_ ? viewModel_->viewModelForRowAtIndexPath(indexPath) : nullptr;
    if (auto device = std::dynamic_pointer_cast<OVDeviceListItemViewModel>(row)) {
        auto cell = table.dequeueReusableCellWithIdentifier(OVDeviceListItemViewModel::kClassName);
        if (auto accessory = std::dynamic_pointer_cast<OVAccessoryButtonCell>(cell)) {
            configureDeviceRowCell(*accessory, device, "deviceList", indexPath.row);
        }
        return cell;
    }
    if (auto hint = std::dynamic_pointer_cast<OVHintLinkCellViewModel>(row)) {
        auto cell = table.dequeueReusableCellWithIdentifier("OVHintLinkCellViewModel");
        if (auto hintCell = std::dynamic_pointer_cast<OVHintCell>(cell)) {
            hintCell->configureWithModel(hint);
            hintCell->applyPrimaryColor(cg::Color::black());
        }
        return cell;
    }
    // The table needs a cell for whatever row it asks about, so an unknown row model gets an empty
    // one instead of null.
    return table.dequeueReusableCellWithIdentifier("plain");
}

void OVAuthorizationDeviceListViewController::viewModelStartActivity(OVViewModelProtocol&) { startActivity(); }

void OVAuthorizationDeviceListViewController::viewModelStopActivity(OVViewModelProtocol&) { stopActivity(); }

void OVAuthorizationDeviceListViewController::viewModelPresentAlert(OVViewModelProtocol&,
                                                                    const std::shared_ptr<OVAlertModel>& alert) {
    // Serves both the error alerts and the sheet that confirms a removal.
    UIViewControllerOVAlertModel::presentAlert(*this, alert);
}

void OVAuthorizationDeviceListViewController::authorizationDeviceListViewModelDidChange(
    OVAuthorizationDeviceListViewModel&) {
    // The model replaces its rows as a whole, so the table is reloaded in full and no single row
    // is animated.
    if (auto table = tableView.lock()) table->reloadData();
}

}  // namespace orv
