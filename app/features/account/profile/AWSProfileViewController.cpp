/*
 * Shows the account table by asking a view model for everything: section and row counts, row
 * models, headers and footers. The concrete type of each row model picks the cell and its height,
 * except that online-banking rows are looked up first and take a path of their own. Taps and
 * button presses go back to the view model, which answers through the UI delegate calls, and a
 * data update reloads the whole table. viewDidLoad ties this together, so the view model has to be
 * set before the view loads.
 */
#include "app/features/account/profile/AWSProfileViewController.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/account/profile/AWSProfileTableViewCell.h"
#include "app/features/account/profile/OVDeviceTableViewCell.h"
#include "app/features/account/signin/kit/UserImageTableViewCell.h"
#include "app/kit/uikit/cells/BalanceSectionHeader.h"
#include "app/kit/uikit/cells/ButtonCell.h"
#include "app/kit/uikit/cells/OVSectionHeaderCellViewModel.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/pickers/TableViewCellsFactory.h"
#include "app/kit/uikit/tablekit/ErrorTableCellView.h"
#include "app/kit/uikit/tablekit/GeneralTableCellView.h"
#include "app/kit/uikit/tablekit/LoadingIndicatorTableCellView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/StackView.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace orv {

namespace {

// Each identifier is used twice, in viewDidLoad to register a cell and in the data source methods
// to dequeue it; the two uses have to stay in step.
constexpr const char* kUserImageCellId = "UserImageCellId";
constexpr const char* kProfileCellId = "ProfileCellId";
constexpr const char* kSignOutCellId = "SignOutCellId";
constexpr const char* kDeviceCellId = "DeviceCellId";
constexpr const char* kSectionHeaderId = "SectionHeaderId";

// Reads the environment on each call instead of keeping the answer.
bool screenOnPad() { return ui::Environment::current().idiom == ui::UserInterfaceIdiom::Pad; }

}  // namespace

// Also registers the layouts of the account and device cells, which viewDidLoad refers to when it
// sets up the table.
void AWSProfileViewController::registerLayout() {
    AWSProfileTableViewCell::registerLayout();
    OVDeviceTableViewCell::registerLayout();
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<AWSProfileViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        auto table = context.make<ui::TableView>(fnd::Rect(0, 0, 375, 667), ui::TableViewStyle::Grouped);
        table->setAccessibilityIdentifier("account.list");
        root->addSubview(table);
        // The outlet is weak, so the table depends on the view tree to stay alive. Without an
        // owner the views are still built, just not connected.
        if (owner) owner->tableView = table;
        return ui::Layouts::TopLevelObjects{root};
    });
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName,
                            [] { return ui::create<AWSProfileViewController>(); });
}

// The order counts: cells are registered before the table gets its data source, and the view model
// gets its UI delegate before it is told that the screen has loaded. This class connects the model
// only here, so one set later would get neither call from it.
void AWSProfileViewController::viewDidLoad() {
    BaseScreen::viewDidLoad();
    auto navigation = navigationController();
    // A back button makes sense only with a screen underneath; as the first controller of the
    // stack this screen gets none here.
    if (navigation && navigation->viewControllers().size() > 1) {
        auto back = UIViewControllerOrvane::customBackNavigationItem(*this, connections().guarded([this] { backButtonClick(); }));
        back->setAccessibilityIdentifier("account.back");
        navigationItem()->setLeftBarButtonItem(back);
    }
    setHidesBottomBarWhenPushed(true);
    if (auto table = tableView.lock()) {
        table->setBackgroundColor(cg::Color::clear());
        OVReusableCell::registerCellWithTableView<UserImageTableViewCell>(*table, kUserImageCellId);
        OVReusableCell::registerCellWithTableView<AWSProfileTableViewCell>(*table, kProfileCellId);
        // The button row's layout is the cell factory's (kind 5).
        if (const auto layout = TableViewCellsFactory::nibByCellType(5); layout && ui::Layouts::contains(*layout)) {
            table->registerCellLayout(*layout, kSignOutCellId);
        } else {
            // Both branches register under the same identifier, so the code that dequeues the
            // sign-out row need not know which layout was found.
            OVReusableCell::registerCellWithTableView<ButtonCell>(*table, kSignOutCellId);
        }
        OVReusableCell::registerCellWithTableView<OVDeviceTableViewCell>(*table, kDeviceCellId);
        // These three are registered under identifiers derived from the view model classes,
        // because connectionCell dequeues with the identifier that the row model itself reports.
        table->registerCellLayout(classNib<GeneralTableCellView>(), classReuseIdentifier<GeneralTableCellViewModel>());
        table->registerCellLayout(classNib<ErrorTableCellView>(), classReuseIdentifier<ErrorViewModel>());
        table->registerCellLayout(classNib<LoadingIndicatorTableCellView>(), classReuseIdentifier<LoadingIndicatorViewModel>());
        BalanceSectionHeader::registerClassAndLayout();
        table->registerHeaderFooterLayout(BalanceSectionHeader::kClassName, kSectionHeaderId);
        // The fallback for a row whose model is missing or unknown, or whose cell turns out to be
        // of another type.
        table->registerCellClass<ui::TableViewCell>("plain");
        const auto me = std::static_pointer_cast<AWSProfileViewController>(self<fnd::Object>());
        table->setDataSource(me);
        table->setDelegate(me);
    }
    if (viewModel_) {
        // Set before didLoad so that an update sent during that call already reaches reload().
        viewModel_->setUiDelegate(std::dynamic_pointer_cast<OVCProfileViewModelUIDelegate>(self<fnd::Object>()));
        viewModel_->didLoad();
    }
    // Fills the table even if the model reported no update of its own; without a model it simply
    // has no sections.
    reload();
}

void AWSProfileViewController::relabel() { setTitle(localizedText("OrvaneAccountTitle")); }

void AWSProfileViewController::viewWillAppear(bool animated) {
    BaseScreen::viewWillAppear(animated);
    auto navigation = navigationController();
    // Applies only on a pad and only when the navigation controller was itself presented, not when
    // this screen sits in an ordinary stack.
    if (screenOnPad() && navigation && navigation->presentingViewController()) {
        // A popover shown full screen where the width is compact needs a way out.
        if (ui::Environment::current().horizontalSizeClass == ui::UserInterfaceSizeClass::Compact) setCloseBarButtonItem();
        navigation->view()->setBackgroundColor(UIColorOrvane::popoverColor());
    }
    // Asks the model again on each appearance, so changes made while another screen was in front
    // show up.
    reload();
}

void AWSProfileViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    // The 375 by 667 frame from the layout is only a starting size; from here on the table fills
    // the view.
    if (auto table = tableView.lock()) table->setFrame(view()->bounds());
}

void AWSProfileViewController::applyTheme() {
    BaseScreen::applyTheme();
    // Row colours are set while cells are being configured, so a new theme needs the rows to be
    // configured again.
    reload();
}

// Shared by the back and close buttons. The screen does not dismiss itself; it leaves that to the
// view model, and without one nothing happens.
void AWSProfileViewController::backButtonClick() {
    if (viewModel_) viewModel_->backButtonClick();
}

// Uses the same left slot as the back button from viewDidLoad and takes its place there.
void AWSProfileViewController::setCloseBarButtonItem() {
    view()->setBackgroundColor(UIColorOrvane::popoverColor());
    closeItem_ = ui::BarButtonItem::itemWithTitle(localizedText("CloseButtonTitle"), ui::BarButtonItemStyle::Plain);
    closeItem_->setAccessibilityIdentifier("account.close");
    closeItem_->setAction(connections().guarded([this](ui::BarButtonItem&) { backButtonClick(); }));
    navigationItem()->setLeftBarButtonItem(closeItem_);
}

// Undoes setCloseBarButtonItem: empties the left slot, drops the stored item and removes the
// background colour set with it.
void AWSProfileViewController::removeCloseBarButtonItem() {
    navigationItem()->setLeftBarButtonItem(nullptr);
    closeItem_.reset();
    view()->setBackgroundColor(std::nullopt);
}

// Does nothing while there is no table, so callers such as applyTheme need not check whether the
// view has loaded.
void AWSProfileViewController::reload() {
    if (auto table = tableView.lock()) table->reloadData();
}

void AWSProfileViewController::ovcProfileViewModelUIDelegateUpdateData() { reload(); }

int64_t AWSProfileViewController::numberOfSectionsInTableView(ui::TableView&) {
    return viewModel_ ? viewModel_->numberOfSections() : 0;
}

int64_t AWSProfileViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t section) {
    return viewModel_ ? viewModel_->numberOfRowsInSection(section) : 0;
}

// Returns a model only for a row inside the online-banking section and inside the connection
// array. With two connections, row 1 gives the second and row 2 gives null. Callers take null to
// mean that the row goes through the general lookup instead.
std::shared_ptr<TableCellViewModelProtocol> AWSProfileViewController::connectionRow(const ui::IndexPath& indexPath) const {
    if (!viewModel_ || indexPath.section != OVCProfileViewModel::OnlineBanking || indexPath.row < 0) return nullptr;
    const auto& rows = viewModel_->connectionArray();
    return static_cast<size_t>(indexPath.row) < rows.size() ? rows[static_cast<size_t>(indexPath.row)] : nullptr;
}

// Dequeues by the row's own identifier and then tests which kind of cell came back: a general,
// error or loading one. Each branch casts the row to the model type that belongs to its cell, so
// the identifier and the model class have to match.
ui::TableViewCellPtr AWSProfileViewController::connectionCell(ui::TableView& table, const ui::IndexPath& indexPath,
                                                              const std::shared_ptr<TableCellViewModelProtocol>& row) {
    const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    const cg::Color light = UIColorOrvane::budgetLightTextColor();
    auto cell = table.dequeueReusableCellWithIdentifier(row->reuseIdentifier());
    if (auto general = std::dynamic_pointer_cast<GeneralTableCellView>(cell)) {
        // The model is applied first and this screen's fonts and colours after it, so the styling
        // here has the last word.
        general->configureWith(std::dynamic_pointer_cast<GeneralTableCellViewModel>(row));
        general->setBackgroundColor(cg::Color::clear());
        if (auto title = general->titleLabel()) {
            title->setFont(UIFontOrvane::titleCellFont());
            title->setTextColor(tint);
        }
        if (auto subtitle = general->subtitleLabel()) {
            subtitle->setFont(UIFontOrvane::detailCellFont());
            subtitle->setTextColor(light);
        }
        // Row 2 becomes "account.connection.2" and its accessory "account.connection.2.remove";
        // the number is the position in the section, not an identity of the connection.
        general->setAccessibilityIdentifier("account.connection." + std::to_string(indexPath.row));
        if (auto accessory = general->accessoryView()) {
            accessory->setTintColor(light);
            accessory->setAccessibilityIdentifier("account.connection." + std::to_string(indexPath.row) + ".remove");
        }
        UITableViewCellExtensions::addCenterBottomSeparator(*general);
        return general;
    }
    if (auto error = std::dynamic_pointer_cast<ErrorTableCellView>(cell)) {
        error->configureWith(std::dynamic_pointer_cast<ErrorViewModel>(row));
        error->setBackgroundColor(cg::Color::clear());
        if (auto container = error->contentContainer()) container->setBackgroundColor(UIColorOrvane::placeholderColor());
        if (auto label = error->errorLabel()) {
            label->setFont(UIFontOrvane::detailCellFont());
            label->setTextColor(tint);
        }
        if (auto image = error->errorImageView()) {
            image->setTintColor(UIColorOrvane::badgeBackgroundColor());
            const auto& layer = image->layer();
            // The colour carries the strength of the shadow: alpha 0.25 at opacity 1 gives a
            // quarter-strength tint. With no offset and a radius of 1 it forms a thin halo around
            // the image.
            layer->setShadowColor(tint.colorWithAlphaComponent(0.25));
            layer->setShadowOffset(fnd::Size(0, 0));
            layer->setShadowOpacity(1);
            layer->setShadowRadius(1);
        }
        if (auto buttons = error->buttonsContainer()) buttons->setTintColor(tint);
        error->setAccessibilityIdentifier("account.connections.error");
        return error;
    }
    if (auto loading = std::dynamic_pointer_cast<LoadingIndicatorTableCellView>(cell)) {
        loading->setBackgroundColor(cg::Color::clear());
        if (auto indicator = loading->activityIndicatorView()) indicator->setColor(tint);
        loading->configureWith(std::dynamic_pointer_cast<LoadingIndicatorViewModel>(row));
        loading->setAccessibilityIdentifier("account.connections.loading");
        return loading;
    }
    // Reached when the dequeued cell is none of the three kinds, or when there was none.
    return table.dequeueReusableCellWithIdentifier("plain");
}

// Tries the online-banking rows first, then chooses by the type of the general row model. A branch
// returns only if its cell could be dequeued as the expected type; otherwise control drops to the
// plain cell at the end. A new kind of row needs a registration in viewDidLoad, a branch here and,
// unless the default height fits, one in the height method.
ui::TableViewCellPtr AWSProfileViewController::tableViewCellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
    if (const auto connection = connectionRow(indexPath)) return connectionCell(table, indexPath, connection);
    const auto row = viewModel_ ? viewModel_->viewModelForRowAtIndexPath(indexPath) : nullptr;
    const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    if (auto account = std::dynamic_pointer_cast<AWSProfileTableViewCellViewModel>(row)) {
        auto cell = std::dynamic_pointer_cast<AWSProfileTableViewCell>(table.dequeueReusableCellWithIdentifier(kProfileCellId));
        if (cell) {
            cell->configureForCellViewModel(*account);
            cell->setAccessibilityIdentifier("account.user");
            // The row's own separator view stays in place but is made invisible on this screen.
            if (auto separator = cell->separatorView.lock()) separator->setBackgroundColor(cg::Color::clear());
            // The cell sets the same two colours again in layoutSubviews, so a change made only
            // here would not last past the next layout.
            if (auto name = cell->userNameLabel.lock()) name->setTextColor(tint);
            if (auto email = cell->userEmailLabel.lock()) email->setTextColor(UIColorOrvane::budgetLightTextColor());
            if (auto arrow = cell->userDisclosureAccessoryImageView.lock()) {
                if (auto image = cg::Image::imageNamed("arrow_right_small"))
                    arrow->setImage(image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate));
                arrow->setTintColor(UIColorOrvane::tableViewCellDisclosureIndicatorColor());
            }
            return cell;
        }
    } else if (auto avatar = std::dynamic_pointer_cast<UserImageTableViewCellViewModel>(row)) {
        auto cell = std::dynamic_pointer_cast<UserImageTableViewCell>(table.dequeueReusableCellWithIdentifier(kUserImageCellId));
        if (cell) {
            cell->configureForCellViewModel(*avatar);
            if (auto picture = cell->userImageView.lock()) picture->setTintColor(tint);
            cell->hideLabel(true);
            return cell;
        }
    } else if (auto button = std::dynamic_pointer_cast<OVButtonCellViewModel>(row)) {
        auto cell = std::dynamic_pointer_cast<ButtonCell>(table.dequeueReusableCellWithIdentifier(kSignOutCellId));
        if (cell) {
            cell->setStyle(0);
            cell->setBottomVerticallyAlignment(true);
            cell->configureForViewModel(*button);
            // The handler looks up viewModel_ when the tap arrives, so it reaches the model that
            // is current at that moment.
            cell->setButtonTap(connections().guarded([this] {
                if (viewModel_) viewModel_->signOutButtonClick();
            }));
            if (auto control = cell->button()) control->setAccessibilityIdentifier("account.signOut");
            return cell;
        }
    } else if (auto device = std::dynamic_pointer_cast<OVDeviceCellViewModel>(row)) {
        auto cell = std::dynamic_pointer_cast<OVDeviceTableViewCell>(table.dequeueReusableCellWithIdentifier(kDeviceCellId));
        if (cell) {
            cell->configureForDeviceViewModel(*device);
            // The handler outlives this call, so it keeps its own copy of the path instead of the
            // reference. The copy is the position at configuration time: after a device is added
            // or removed, the rows must be reloaded or a button would name the wrong row.
            const ui::IndexPath path = indexPath;
            cell->setButtonClickHandler(connections().guarded([this, path] {
                if (viewModel_) viewModel_->deleteProfileClickForIndexPath(path);
            }));
            // A device that cannot be deleted gets a blank identifier, because a reused cell may
            // still carry the one from another row.
            if (auto remove = cell->deleteButton.lock())
                remove->setAccessibilityIdentifier(device->canDelete() ? "account.device." + std::to_string(indexPath.row) + ".remove"
                                                                       : std::string());
            // Of three devices, rows 0 and 1 get a separator and row 2 does not. The removal is
            // explicit because a reused cell may have had one in its former position.
            const bool last = viewModel_ && indexPath.row + 1 == viewModel_->numberOfRowsInSection(indexPath.section);
            if (last) {
                UITableViewCellExtensions::removeBottomSeparator(*cell);
            } else {
                UITableViewCellExtensions::addCenterBottomSeparator(*cell);
            }
            return cell;
        }
    }
    return table.dequeueReusableCellWithIdentifier("plain");
}

// Follows the same order as the cell lookup, connections first and then the model type, so that
// height and cell agree. The account row takes 50 points, the avatar 77, the button row 20 more
// than the default, and other rows the default.
std::optional<double> AWSProfileViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    if (const auto connection = connectionRow(indexPath)) {
        // The error row sizes itself.
        if (std::dynamic_pointer_cast<ErrorViewModel>(connection)) return ui::TableView::kAutomaticDimension;
        return UITableViewOVReusableCell::defaultRowHeight();
    }
    const auto row = viewModel_ ? viewModel_->viewModelForRowAtIndexPath(indexPath) : nullptr;
    if (std::dynamic_pointer_cast<AWSProfileTableViewCellViewModel>(row)) return kAccountRowHeight;
    if (std::dynamic_pointer_cast<UserImageTableViewCellViewModel>(row)) return kAvatarRowHeight;
    if (std::dynamic_pointer_cast<OVButtonCellViewModel>(row)) return UITableViewOVReusableCell::defaultRowHeight() + 20;
    return UITableViewOVReusableCell::defaultRowHeight();
}

// A header needs both a header model and at least one row, so a titled section with no rows shows
// no title. The height and view methods both ask here, which keeps them consistent.
bool AWSProfileViewController::hasHeader(int64_t section) const {
    return viewModel_ && viewModel_->viewModelForHeaderInSection(section) && viewModel_->numberOfRowsInSection(section) > 0;
}

std::optional<double> AWSProfileViewController::tableViewHeightForHeaderInSection(ui::TableView&, int64_t section) {
    // A section without a header still takes up 1 point, as one without a footer does below.
    if (!hasHeader(section)) return 1;
    return screenOnPad() ? kPadHeaderHeight : kHeaderHeight;
}

std::optional<double> AWSProfileViewController::tableViewHeightForFooterInSection(ui::TableView&, int64_t section) {
    return viewModel_ && viewModel_->hasFooterInSection(section) ? kFooterHeight : 1;
}

std::shared_ptr<ui::View> AWSProfileViewController::tableViewViewForHeaderInSection(ui::TableView& table, int64_t section) {
    if (!hasHeader(section)) return nullptr;
    auto header = std::dynamic_pointer_cast<BalanceSectionHeader>(table.dequeueReusableHeaderFooterViewWithIdentifier(kSectionHeaderId));
    // hasHeader has just established that the view model and the header model exist, hence no
    // further check.
    if (header) header->configureForCellViewModel(*viewModel_->viewModelForHeaderInSection(section));
    return header;
}

// The loading row turns its indicator only while it is on screen.
void AWSProfileViewController::tableViewWillDisplayCell(ui::TableView&, ui::TableViewCell& cell, const ui::IndexPath&) {
    // Cells that do not implement DisplayCustomizing are passed over, so new row types can opt in
    // without a change here.
    if (auto* display = dynamic_cast<DisplayCustomizing*>(&cell)) display->willDisplay();
}

// The counterpart of tableViewWillDisplayCell: what a cell starts when it comes on screen it can
// stop here.
void AWSProfileViewController::tableViewDidEndDisplayingCell(ui::TableView&, ui::TableViewCell& cell, const ui::IndexPath&) {
    if (auto* display = dynamic_cast<DisplayCustomizing*>(&cell)) display->didEndDisplaying();
}

void AWSProfileViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
    // Clears the highlight before the model reacts, so the row is not left selected if the model
    // opens another screen or does nothing.
    table.deselectRowAtIndexPath(indexPath, true);
    if (viewModel_) viewModel_->didSelectRowAtIndexPath(indexPath);
}

// This and the next three methods hand the request to helpers shared between screens, passing this
// controller as the one to act on.
void AWSProfileViewController::baseViewModelUIDelegateStartActivity() {
    UIViewControllerBaseViewModelUIDelegate::startActivity(*this);
}

void AWSProfileViewController::baseViewModelUIDelegateStopActivity() {
    UIViewControllerBaseViewModelUIDelegate::stopActivity(*this);
}

void AWSProfileViewController::baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) {
    UIViewControllerBaseViewModelUIDelegate::showAlert(*this, alert);
}

void AWSProfileViewController::baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) {
    UIViewControllerBaseViewModelUIDelegate::showAlertWithMessage(*this, message);
}

}  // namespace orv
