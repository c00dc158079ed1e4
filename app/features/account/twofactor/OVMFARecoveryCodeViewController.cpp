/*
 * Builds the recovery-key screen and draws its model's rows as table cells. The layout must be
 * registered before a screen is instantiated, and the models are set from outside before the view
 * loads. Loading applies the colours, registers the cell kinds and connects the table. After that
 * the table pulls rows from the model, a tap on the hint's link goes to the model, and the model
 * calls back to reload the table or show an alert.
 */
#include "app/features/account/twofactor/OVMFARecoveryCodeViewController.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/cells/OVAccessoryCellViewModel.h"
#include "app/kit/uikit/cells/OVHintCellViewModel.h"
#include "app/kit/uikit/cells/OVHintLinkCellViewModel.h"
#include "app/kit/uikit/cells/OVReusableCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/pickers/OVViewModelCells.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

namespace orv {

void OVMFARecoveryCodeViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<OVMFARecoveryCodeViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        auto table = context.make<ui::TableView>(fnd::Rect(0, 0, 375, 667), ui::TableViewStyle::Grouped);
        table->setAccessibilityIdentifier("mfaRecovery.list");
        root->addSubview(table);
        // The controller keeps a weak reference only, so the table lives as long as the view tree
        // that holds it.
        if (owner) owner->tableView = table;
        return ui::Layouts::TopLevelObjects{root};
    });
    // The key is "OVMFA/OVMFARecoveryCodeViewController". initViewControllerFromMFAStoryboard()
    // builds the same string from the same constants, and the two must stay alike for the lookup
    // to work.
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName,
                            [] { return ui::create<OVMFARecoveryCodeViewController>(); });
}

std::shared_ptr<OVMFARecoveryCodeViewController> OVMFARecoveryCodeViewController::initViewControllerFromMFAStoryboard() {
    // The result is null when the registry returns nothing or a controller of another type.
    return std::dynamic_pointer_cast<OVMFARecoveryCodeViewController>(
        ControllerRegistry::instantiate(std::string(kLayoutResource) + "/" + kClassName));
}

void OVMFARecoveryCodeViewController::viewDidLoad() {
    // Set ahead of the base class's viewDidLoad(), so the flag is already in place when the base
    // set-up runs. The white colours give useAppearance() false and therefore true here.
    setIgnoreAppearance(!colorViewModel_->useAppearance());
    BaseScreen::viewDidLoad();
    // A clear background shows the theme's screen colour behind the table.
    const cg::Color background = colorViewModel_->backgroundColor();
    // If the theme has no screen colour either, value_or() falls back to the clear colour itself.
    // White has alpha 1 and is used as it is.
    view()->setBackgroundColor(background.alpha() == 0 ? UIColorOrvane::viewControllerBackgroundColor().value_or(background)
                                                        : background);
    // The bar belongs to the navigation controller, so it is tinted only if the screen is already
    // inside one when its view loads.
    if (auto navigation = navigationController()) navigation->navigationBar()->setTintColor(colorViewModel_->tintColor());
    if (auto table = tableView.lock()) {
        const auto me = std::static_pointer_cast<OVMFARecoveryCodeViewController>(self<fnd::Object>());
        table->setBackgroundColor(cg::Color::clear());
        // Each identifier registered here is dequeued by the same name in
        // tableViewCellForRowAtIndexPath(). Registration comes before the data source is set, so
        // the table cannot ask for a cell whose kind is still unknown.
        OVReusableCell::registerCellWithTableView<OVHintLinkCell>(*table, OVHintLinkCell::kClassName);
        OVReusableCell::registerCellWithTableView<OVAccessoryButtonCell>(*table, OVAccessoryButtonCell::kClassName);
        OVReusableCell::registerCellWithTableView<OVHintCell>(*table, OVHintCell::kClassName);
        table->registerCellClass<ui::TableViewCell>("plain");
        table->setDataSource(me);
        table->setDelegate(me);
    }
}

void OVMFARecoveryCodeViewController::relabel() { setTitle(localizedText("MFARecoveryKey")); }

void OVMFARecoveryCodeViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    // The 375 by 667 frame from the layout is only a starting size; each layout pass fits the
    // table to the view.
    if (auto table = tableView.lock()) table->setFrame(view()->bounds());
}

int64_t OVMFARecoveryCodeViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t section) {
    // Without a model the table is simply empty.
    return viewModel_ ? viewModel_->numberOfRowsInSection(section) : 0;
}

std::optional<double> OVMFARecoveryCodeViewController::tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                                                        const ui::IndexPath& indexPath) {
    // Only the key row takes the table's own height. The first hint is also row 0, but no key has
    // been received then, so it gets 120, as does the usage hint in row 1.
    if (viewModel_ && viewModel_->isRecoveryCodeReceived() && indexPath.row == 0) return table.rowHeight();
    return 120;
}

ui::TableViewCellPtr OVMFARecoveryCodeViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                     const ui::IndexPath& indexPath) {
    // The colour model must not be null here. The field's default value ensures that unless a null
    // is set over it.
    const auto& colors = *colorViewModel_;
    const auto row = viewModel_ ? viewModel_->viewModelForRowAtIndexPath(indexPath) : nullptr;
    ui::TableViewCellPtr cell;
    // The row model's type picks the cell. A null row, from a missing model or an index outside
    // the rows, fails all three casts and ends in the "plain" cell.
    if (auto link = std::dynamic_pointer_cast<OVHintLinkCellViewModel>(row)) {
        link->setTextFont(UIFontOrvane::titleCellFont());
        link->setLinkFont(fnd::Font(UIFontOrvane::titleCellFont().familyName(), UIFontOrvane::titleCellFont().pointSize(),
                                    fnd::Font::kWeightMedium));
        link->setTextColor(colors.hintTextColor());
        link->setLinkColor(colors.linkColor());
        cell = table.dequeueReusableCellWithIdentifier(OVHintLinkCell::kClassName);
        if (auto hintLink = std::dynamic_pointer_cast<OVHintLinkCell>(cell)) {
            hintLink->configureForCellViewModel(*link);
            if (auto text = hintLink->textView()) {
                text->setAccessibilityIdentifier("mfaRecovery.getKey");
                // Makes this controller the one asked about link taps, which is how they reach
                // textViewShouldInteractWithURL().
                text->setDelegate(std::static_pointer_cast<OVMFARecoveryCodeViewController>(self<fnd::Object>()));
            }
        }
    } else if (auto key = std::dynamic_pointer_cast<OVAccessoryLocationCellViewModel>(row)) {
        // As a template the image is drawn in the button's tint, set further down, instead of its
        // own colours.
        if (auto image = key->buttonImage()) key->setButtonImage(image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate));
        cell = table.dequeueReusableCellWithIdentifier(OVAccessoryButtonCell::kClassName);
        if (auto accessory = std::dynamic_pointer_cast<OVAccessoryButtonCell>(cell)) {
            accessory->configureWithLocationModel(key);
            accessory->setBackgroundColor(cg::Color::clear());
            if (auto title = accessory->titleLabel()) {
                title->setFont(fnd::Font(UIFontOrvane::titleCellFont().familyName(),
                                         UIFontOrvane::titleCellFont().pointSize(), fnd::Font::kWeightMedium));
                title->setTextColor(colors.textColor());
                // The key stays on one line and shrinks to fit, down to 0.7 of its size: a 20
                // point font could go down to 14.
                title->setNumberOfLines(1);
                title->setAdjustsFontSizeToFitWidth(true);
                title->setMinimumScaleFactor(0.7);
            }
            if (auto button = accessory->button()) {
                button->setTintColor(colors.tintColor());
                button->setAccessibilityIdentifier("mfaRecovery.export");
            }
            UITableViewCellExtensions::addCenterBottomSeparator(*accessory);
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
    // Applied after the branches so that it covers every kind of cell, the plain one included.
    if (cell) UITableViewCellExtensions::setCustomSeparatorColor(*cell, colors.separatorColor());
    return cell;
}

bool OVMFARecoveryCodeViewController::textViewShouldInteractWithURL(ui::TextView&, const std::string& url,
                                                                     const fnd::Range&, ui::TextItemInteraction) {
    // The answer is false on both paths, since the model itself returns false for any address. The
    // text view therefore never opens the link.
    return viewModel_ && viewModel_->shouldInteractWithURL(url);
}

void OVMFARecoveryCodeViewController::baseViewModelUIDelegateUpdateTable() {
    // Reloading asks for the row count and heights again, which is how one hint row turns into the
    // key and usage rows.
    if (auto table = tableView.lock()) table->reloadData();
}

void OVMFARecoveryCodeViewController::baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) {
    UIViewControllerOVAlertModel::presentAlert(*this, OVAlertModel::infoAlertWithTitle(std::nullopt, message));
}

}  // namespace orv
