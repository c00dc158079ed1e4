/*
 * Shows the settings model's rows in a grouped table and passes taps and alerts between that model
 * and the user. registerLayout has to run before initViewControllerFromMFAStoryboard, which finds
 * the screen by the registered key. The view model and the colour model are then set before the
 * view loads, because viewDidLoad reads both and makes this screen the table's data source and the
 * model's view delegate. From there the table asks for rows, the type of a row's model decides its
 * cell, and the model calls back for activity and alerts.
 */
#include "app/features/account/twofactor/OVMFASettingsViewController.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/cells/OVReusableCell.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/pickers/OVViewModelCells.h"
#include "app/kit/uikit/pickers/TableViewCellsFactory.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Switch.h"

namespace orv {

void OVMFASettingsViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<OVMFASettingsViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        auto table = context.make<ui::TableView>(fnd::Rect(0, 0, 375, 667), ui::TableViewStyle::Grouped);
        table->setAccessibilityIdentifier("mfaSettings.list");
        root->addSubview(table);
        // The root view keeps the table alive as its subview. The owner holds it weakly, which is
        // why the other methods lock tableView before using it.
        if (owner) owner->tableView = table;
        return ui::Layouts::TopLevelObjects{root};
    });
    // The key comes out as "OVMFA/OVMFASettingsViewController". The lookup below builds it from
    // the same two constants, so changing one of them keeps both sides in step.
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName,
                            [] { return ui::create<OVMFASettingsViewController>(); });
}

std::shared_ptr<OVMFASettingsViewController> OVMFASettingsViewController::initViewControllerFromMFAStoryboard() {
    return std::dynamic_pointer_cast<OVMFASettingsViewController>(
        ControllerRegistry::instantiate(std::string(kLayoutResource) + "/" + kClassName));
}

void OVMFASettingsViewController::viewDidLoad() {
    const auto& colors = *colorViewModel_;
    // Set ahead of the base class's viewDidLoad, so that the choice is already in place when the
    // base set-up runs. The colour model is used without a null check and must be present here.
    setIgnoreAppearance(!colors.useAppearance());
    BaseScreen::viewDidLoad();
    if (!colors.useAppearance()) {
        view()->setBackgroundColor(colors.backgroundColor());
    } else if (auto background = UIColorOrvane::viewControllerBackgroundColor()) {
        view()->setBackgroundColor(*background);
    }
    // The bar is shared by the whole navigation stack, so this tint is not confined to this
    // screen.
    if (auto navigation = navigationController()) navigation->navigationBar()->setTintColor(colors.tintColor());
    updateCloseButton();
    if (auto table = tableView.lock()) {
        const auto me = std::static_pointer_cast<OVMFASettingsViewController>(self<fnd::Object>());
        table->setBackgroundColor(cg::Color::clear());
        // The identifiers registered here must match those used for dequeuing in
        // tableViewCellForRowAtIndexPath; "plain" is the fallback for a row without a cell kind of
        // its own.
        OVReusableCell::registerCellWithTableView<OVSwitchCell>(*table, OVSwitchCell::kClassName);
        OVReusableCell::registerCellWithTableView<OVHintCell>(*table, OVHintCell::kClassName);
        table->registerCellClass<ui::TableViewCell>("plain");
        table->setDataSource(me);
        table->setDelegate(me);
    }
    // setViewModel just stores the model, so a model set after this point would have no view
    // delegate, and its disableMFAClick would put the switch back on without asking.
    if (viewModel_) viewModel_->setViewDelegate(std::static_pointer_cast<OVMFASettingsViewController>(self<fnd::Object>()));
}

void OVMFASettingsViewController::viewWillAppear(bool animated) {
    BaseScreen::viewWillAppear(animated);
    // Checked again here because the screen's place in a stack, and whether that stack is
    // presented, can change after the view has loaded.
    updateCloseButton();
}

void OVMFASettingsViewController::updateCloseButton() {
    const auto navigation = navigationController();
    // A presented stack with one screen has nothing to go back to and needs Close. With two
    // screens, or with a stack that was not presented, this is false.
    const bool alone = navigation && navigation->viewControllers().size() == 1 && navigation->presentingViewController();
    // closeItem_ also records whether the button is there, so repeated calls neither add a second
    // one nor clear a left item this method did not make.
    if (alone && !closeItem_) {
        closeItem_ = makeCloseButton("mfaSettings.close");
    } else if (!alone && closeItem_) {
        navigationItem()->setLeftBarButtonItem(nullptr);
        closeItem_.reset();
    }
}

void OVMFASettingsViewController::relabel() { setTitle(localizedText("MFATitle")); }

void OVMFASettingsViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    // The 375 by 667 frame from the layout is a starting size; the table takes the view's real
    // bounds here after a layout pass.
    if (auto table = tableView.lock()) table->setFrame(view()->bounds());
}

int64_t OVMFASettingsViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t section) {
    return viewModel_ ? viewModel_->numberOfRowsInSection(section) : 0;
}

// The hint gets a fixed 100 for its longer text, and other rows get the default height. A missing
// model or row yields null, fails the cast and so gets the default too.
std::optional<double> OVMFASettingsViewController::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                                     const ui::IndexPath& indexPath) {
    const auto row = viewModel_ ? viewModel_->viewModelForRowAtIndexPath(indexPath) : nullptr;
    if (std::dynamic_pointer_cast<OVHintCellViewModel>(row)) return 100;
    return UITableViewOVReusableCell::defaultRowHeight();
}

// Picks the cell by casting the row's model: row 0 is the switch, row 1 the title row and row 2
// the hint, while null gives a plain cell. Colours and accessories are set again on each call,
// since a dequeued cell may carry the look of an earlier use.
ui::TableViewCellPtr OVMFASettingsViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                 const ui::IndexPath& indexPath) {
    const auto& colors = *colorViewModel_;
    const auto row = viewModel_ ? viewModel_->viewModelForRowAtIndexPath(indexPath) : nullptr;
    ui::TableViewCellPtr cell;
    if (auto switchRow = std::dynamic_pointer_cast<OVSwitchCellViewModelProtocol>(row)) {
        cell = table.dequeueReusableCellWithIdentifier(OVSwitchCell::kClassName);
        if (auto switchCell = std::dynamic_pointer_cast<OVSwitchCell>(cell)) {
            switchCell->configureForViewModel(switchRow);
            switchCell->setBackgroundColor(cg::Color::clear());
            if (const auto& label = switchCell->titleLabel()) {
                label->setTextColor(colors.textColor());
                label->setFont(UIFontOrvane::titleCellFont());
            }
            if (const auto& control = switchCell->switchControl()) {
                control->setOnTintColor(colors.switchOnTintColor());
                control->setAccessibilityIdentifier("mfaSettings.switch");
            }
            UITableViewCellExtensions::addCenterBottomSeparator(*switchCell);
        }
    } else if (auto plainRow = std::dynamic_pointer_cast<OVTableCellViewModel>(row)) {
        // Kind 2 of the factory: the title row.
        cell = TableViewCellsFactory::dequeueReusableCellForTableView(table, 2);
        // The fallback keeps the table supplied with a cell. A plain cell fails the cast below, so
        // the title styling is skipped for it.
        if (!cell) cell = table.dequeueReusableCellWithIdentifier("plain");
        if (auto titleCell = std::dynamic_pointer_cast<TitleTextCell>(cell)) {
            UITableViewCellExtensions::setTextColor(*titleCell, colors.textColor());
            if (const auto& label = titleCell->titleLabel()) {
                label->setTextColor(colors.textColor());
                label->setText(plainRow->title());
            }
            titleCell->setAccessoryViewColor(colors.accessoryCellViewColor());
            // Type 2 shows a check mark image, 1 the disclosure indicator and other values
            // nothing. The recovery-key row is created with 1.
            if (plainRow->accessoryType() == 2) {
                titleCell->setAccessoryType(ui::TableViewCellAccessoryType::None);
                auto check = ui::create<ui::ImageView>();
                check->setImage(cg::Image::imageNamed("checkMark-left"));
                titleCell->setAccessoryView(check);
            } else {
                // A reused cell may still hold the check mark view, which would take the place of
                // the standard accessory.
                titleCell->setAccessoryView(nullptr);
                titleCell->setAccessoryType(plainRow->accessoryType() == 1 ? ui::TableViewCellAccessoryType::DisclosureIndicator
                                                                           : ui::TableViewCellAccessoryType::None);
            }
            titleCell->setAccessibilityIdentifier("mfaSettings.recoveryKey");
            UITableViewCellExtensions::addCenterBottomSeparator(*titleCell);
        }
    } else if (auto hint = std::dynamic_pointer_cast<OVHintCellViewModel>(row)) {
        cell = table.dequeueReusableCellWithIdentifier(OVHintCell::kClassName);
        if (auto hintCell = std::dynamic_pointer_cast<OVHintCell>(cell)) {
            hintCell->configureWithModel(hint);
            hintCell->setBackgroundColor(cg::Color::clear());
            if (auto label = hintCell->hintLabel()) label->setTextColor(colors.hintTextColor());
        }
    } else {
        cell = table.dequeueReusableCellWithIdentifier("plain");
    }
    // Done once for whichever branch produced the cell, after the switch and title branches have
    // added their separator.
    if (cell) UITableViewCellExtensions::setCustomSeparatorColor(*cell, colors.separatorColor());
    return cell;
}

void OVMFASettingsViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
    // Deselecting first keeps the highlight from staying on the row. The model then ignores taps
    // on rows other than the recovery key.
    table.deselectRowAtIndexPath(indexPath, true);
    if (viewModel_) viewModel_->didSelectRowAtIndexPath(indexPath);
}

// Paired with the stop below: the model starts the activity when it begins the switch-off and
// stops it once the answer is in, on success and on failure.
void OVMFASettingsViewController::baseViewModelUIDelegateStartActivity() {
    UIViewControllerBaseViewModelUIDelegate::startActivity(*this);
}

void OVMFASettingsViewController::baseViewModelUIDelegateStopActivity() {
    UIViewControllerBaseViewModelUIDelegate::stopActivity(*this);
}

// When there is a navigation controller it is the one being presented or dismissed, so it is asked
// instead of this screen.
bool OVMFASettingsViewController::isStackInTransition() const {
    const auto navigation = navigationController();
    const ui::ViewController& stack = navigation ? static_cast<const ui::ViewController&>(*navigation) : *this;
    return stack.isBeingPresented() || stack.isBeingDismissed();
}

// An alert asked for while the stack is still being presented would be refused, and the switch
// would wait for an answer that never comes: it is shown once the presentation is over.
void OVMFASettingsViewController::baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) {
    if (isStackInTransition()) {
        // The retry comes back through this method, so it checks again and may postpone itself
        // once more. At 0.05 s between checks, a transition of 0.3 s takes about six of them.
        fnd::DispatchQueue::main().asyncAfter(kAlertRetrySeconds,
                                              connections().guarded([this, alert] { baseViewModelUIDelegateShowAlert(alert); }));
        return;
    }
    UIViewControllerBaseViewModelUIDelegate::showAlert(*this, alert);
}

void OVMFASettingsViewController::baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) {
    // Going through the method above gives a message the same wait for a running transition.
    baseViewModelUIDelegateShowAlert(OVAlertModel::alertWithTitle(std::nullopt, message, OVAlertModel::Alert));
}

}  // namespace orv
