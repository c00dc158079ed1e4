/*
 * Builds the device-limit step's views in code and connects them to its view model. The table
 * pulls rows and footer from the model, the buttons call it, and its reports come back through
 * onMain to drive the activity, alerts and reloads. View and model can arrive in either order:
 * configureView() does nothing until both are there, and both setViewModel() and viewDidLoad()
 * call it. Each list reload also updates Next, since both depend on the same devices.
 */
#include "app/features/account/devices/OVAResolveDeviceLimitViewController.h"

#include "app/features/account/devices/OVDeviceRowCell.h"
#include "app/features/account/signin/kit/OVAViewStyles.h"
#include "app/kit/uikit/cells/OVHintHeaderFooterView.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/pickers/OVViewModelCells.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/View.h"

namespace orv {

void OVAResolveDeviceLimitViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<OVAResolveDeviceLimitViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        // Adds the view to the root and names it with the screen's prefix, such as
        // "deviceLimit.next", by which the tests find it. The two labels pass null and get no
        // identifier.
        auto add = [&](auto view, const char* id) {
            if (id) view->setAccessibilityIdentifier(std::string("deviceLimit.") + id);
            root->addSubview(view);
            return view;
        };
        auto back = add(context.make<ui::Button>(), "back");
        auto title = add(context.make<ui::Label>(), nullptr);
        auto info = add(context.make<ui::Label>(), nullptr);
        // The height of 300 is only a start; viewDidLayoutSubviews() sets the real frame.
        auto table = add(context.make<ui::TableView>(fnd::Rect(0, 0, 375, 300), ui::TableViewStyle::Plain), "list");
        auto next = add(context.make<ui::Button>(), "next");
        // With no owner of this class the views are still built but not connected. The outlets are
        // weak, so the view tree keeps the views alive and every use has to lock them.
        if (owner) {
            owner->backButton = back;
            owner->titleLabel = title;
            owner->infoLabel = info;
            owner->tableView = table;
            owner->nextButton = next;
        }
        return ui::Layouts::TopLevelObjects{root};
    });
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName,
                            [] { return ui::create<OVAResolveDeviceLimitViewController>(); });
}

// Refreshes only the list and Next. Making this screen the model's view delegate is left to the
// caller.
void OVAResolveDeviceLimitViewController::setViewModel(std::shared_ptr<OVAResolveDeviceLimitViewModel> viewModel) {
    viewModel_ = std::move(viewModel);
    configureView();
}

void OVAResolveDeviceLimitViewController::viewDidLoad() {
    // Must exist before the base viewDidLoad() below, which calls relabel(); without it relabel()
    // returns and the texts stay unset.
    strings_ = std::make_shared<OVAResolveDeviceLimitStringsDataSource>();
    const auto me = std::static_pointer_cast<OVAResolveDeviceLimitViewController>(self<fnd::Object>());
    if (auto v = titleLabel.lock()) OVAViewStyles::applyTitleStyleTo(*v);
    if (auto v = infoLabel.lock()) {
        OVAViewStyles::applyBodyTextStyleTo(*v);
        v->setNumberOfLines(0);
    }
    if (auto v = backButton.lock()) {
        OVAViewStyles::applyBackButtonStyleTo(*v);
        // The model is read when the button is pressed, so a model set later gets the call, and
        // without one the press does nothing.
        connections().onAction(*v, ui::ControlEvent::TouchUpInside, [this] { if (viewModel_) viewModel_->cancel(); });
    }
    if (auto v = nextButton.lock()) {
        OVAViewStyles::applyNextButtonStyleTo(*v);
        connections().onAction(*v, ui::ControlEvent::TouchUpInside, [this] { if (viewModel_) viewModel_->continueSignIn(); });
    }
    if (auto table = tableView.lock()) {
        // These identifiers have to match the ones used for dequeuing below, or rows and footer
        // would not get their cell and view types.
        OVReusableCell::registerCellWithTableView<OVAccessoryButtonCell>(*table, OVADeviceListItemViewModel::kClassName);
        OVHintHeaderFooterView::registerHeaderFooterViewWithTableView(*table, "OVHintCellViewModel");
        table->setDataSource(me);
        table->setDelegate(me);
    }
    // The base sets the texts (relabel) now and on every language change.
    OVAAuthenticationScreen::viewDidLoad();
    // Catches up for a model that was set before the view was loaded, when configureView() had
    // returned early.
    configureView();
}

void OVAResolveDeviceLimitViewController::relabel() {
    if (!strings_) return;
    if (auto v = titleLabel.lock()) v->setText(strings_->stepTitle());
    if (auto v = nextButton.lock()) v->setTitle(strings_->nextButtonTitle(), ui::ControlStates::Normal);
    if (auto v = backButton.lock()) v->setTitle(strings_->backButtonTitle(), ui::ControlStates::Normal);
    if (auto v = infoLabel.lock()) v->setText(strings_->infoText());
}

void OVAResolveDeviceLimitViewController::configureView() {
    if (!isViewLoaded() || !viewModel_) return;
    reloadList();
}

// Used instead of a bare reloadData(), so that Next cannot lag behind the number of devices.
void OVAResolveDeviceLimitViewController::reloadList() {
    if (auto table = tableView.lock()) table->reloadData();
    updateNextButtonEnabledState();
}

void OVAResolveDeviceLimitViewController::updateNextButtonEnabledState() {
    // Without a model Next stays disabled.
    if (auto button = nextButton.lock()) button->setEnabled(viewModel_ && viewModel_->allowsSignIn());
}

int64_t OVAResolveDeviceLimitViewController::numberOfSectionsInTableView(ui::TableView&) {
    return viewModel_ ? viewModel_->numberOfSections() : 0;
}

int64_t OVAResolveDeviceLimitViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t section) {
    return viewModel_ ? viewModel_->numberOfRowsInSection(section) : 0;
}

ui::TableViewCellPtr OVAResolveDeviceLimitViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                         const ui::IndexPath& indexPath) {
    // The model is used unchecked because the table is told of no sections while there is none.
    auto row = std::dynamic_pointer_cast<OVADeviceListItemViewModel>(viewModel_->viewModelForRowAtIndexPath(indexPath));
    auto cell = table.dequeueReusableCellWithIdentifier(OVADeviceListItemViewModel::kClassName);
    auto device = std::dynamic_pointer_cast<OVAccessoryButtonCell>(cell);
    // The prefix and row give the remove button its identifier, such as
    // "deviceLimit.row.2.remove".
    if (device && row) configureDeviceRowCell(*device, row, "deviceLimit", indexPath.row);
    return cell;
}

std::shared_ptr<ui::View> OVAResolveDeviceLimitViewController::tableViewViewForFooterInSection(ui::TableView& table,
                                                                                               int64_t section) {
    // No footer until the section has rows, so the hint does not appear over an empty list. The
    // height method below tests the same condition and gives 0, so that no gap is left.
    if (!viewModel_ || !viewModel_->hasFooterInSection(section)) return nullptr;
    auto footer = std::dynamic_pointer_cast<OVHintHeaderFooterView>(
        table.dequeueReusableHeaderFooterViewWithIdentifier("OVHintCellViewModel"));
    if (!footer) return nullptr;
    footer->configureWithModel(viewModel_->viewModelForFooterInSection(section));
    if (auto label = footer->hintLabel()) OVAViewStyles::applyHintTextStyleTo(*label);
    return footer;
}

std::optional<double> OVAResolveDeviceLimitViewController::tableViewHeightForFooterInSection(ui::TableView&,
                                                                                             int64_t section) {
    return viewModel_ && viewModel_->hasFooterInSection(section) ? std::optional<double>(64) : std::optional<double>(0);
}

std::optional<double> OVAResolveDeviceLimitViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return 64;
}

void OVAResolveDeviceLimitViewController::viewDidLayoutSubviews() {
    OVAAuthenticationScreen::viewDidLayoutSubviews();
    // The list takes the height between the explanation and Next, which sits at the bottom.
    const double top = layoutStepColumn(backButton.lock(), {{titleLabel.lock(), 32, 16}, {infoLabel.lock(), 72, 16}},
                                        nullptr);
    const fnd::Rect bounds = view()->bounds();
    // Leaves 24 on each side up to a width of 400, then centres the column. A view 375 wide gives
    // a width of 327 at x 24; one 768 wide gives 400 at x 184.
    const double width = std::min(bounds.width() - 48, 400.0);
    const double x = (bounds.width() - width) / 2;
    // Next is 48 high and ends 40 above the bottom, so in a height of 667 it starts at 579.
    const double nextTop = bounds.height() - 48 - 40;
    // The list stops 16 above Next, at 563 in that example. On a view too short for both, the
    // height is held at 0 instead of going negative.
    if (auto v = tableView.lock()) v->setFrame(fnd::Rect(x, top, width, std::max(0.0, nextTop - 16 - top)));
    // Aligned with the column's right edge: 24 + 327 - 160 puts it at x 191.
    if (auto next = nextButton.lock()) next->setFrame(fnd::Rect(x + width - 160, nextTop, 160, 48));
}

void OVAResolveDeviceLimitViewController::deviceListViewModelShowRemoveDeviceAlertWithModel(
    OVADeviceListViewModel&, const std::shared_ptr<OVAlertModel>& alert) {
    // The alert model is captured by value, so it is still alive when the main thread presents it.
    onMain([this, alert] { UIViewControllerOVAlertModel::presentAlert(*this, alert); });
}

void OVAResolveDeviceLimitViewController::deviceListViewModelWillRemoveDevice(OVADeviceListViewModel&) {
    onMain([this] { startActivity(); });
}

void OVAResolveDeviceLimitViewController::deviceListViewModelDidRemoveDevice(OVADeviceListViewModel&) {
    onMain([this] {
        stopActivity();
        reloadList();
    });
}

void OVAResolveDeviceLimitViewController::deviceListViewModelDidFailRemoveDeviceWithError(
    OVADeviceListViewModel&, const std::optional<fnd::Error>& error) {
    onMain([this, error] { presentError(error); });
}

void OVAResolveDeviceLimitViewController::deviceListViewModelWillUpdateList(OVADeviceListViewModel&) {
    onMain([this] { startActivity(); });
}

void OVAResolveDeviceLimitViewController::deviceListViewModelDidUpdateList(OVADeviceListViewModel&) {
    // The end of a refresh, the first one included: the rows appear and Next is set from the new
    // count.
    onMain([this] {
        stopActivity();
        reloadList();
    });
}

void OVAResolveDeviceLimitViewController::deviceListViewModelDidFailUpdateListWithError(
    OVADeviceListViewModel&, const std::optional<fnd::Error>& error) {
    onMain([this, error] { presentError(error); });
}

void OVAResolveDeviceLimitViewController::resolveDeviceLimitViewModelWillSignIn(OVAResolveDeviceLimitViewModel&) {
    onMain([this] { startActivity(); });
}

void OVAResolveDeviceLimitViewController::resolveDeviceLimitViewModelDidSignIn(OVAResolveDeviceLimitViewModel&) {
    // Runs after a failed sign-in too, as the model reports this before the error, so the activity
    // has ended when the error is presented.
    onMain([this] { stopActivity(); });
}

void OVAResolveDeviceLimitViewController::resolveDeviceLimitViewModelDidFailSignInWithError(
    OVAResolveDeviceLimitViewModel&, const std::optional<fnd::Error>& error) {
    onMain([this, error] { presentError(error); });
}

}  // namespace orv
