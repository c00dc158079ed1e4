/*
 * Builds the list of purposes, the page of one purpose and the small consent dialog, and turns
 * taps into calls on their view models. The two table screens put their sections and bar buttons
 * together in loadContent before the base class runs its own, while relabel fills in the titles.
 * The model has to be set before loadContent, because the presentation style and the description
 * are read there. Handlers test the model again when they run, so a screen without one still shows
 * but does nothing for those taps.
 */
#include "app/features/privacy/consent/OVDataProtectionScreens.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/features/privacy/consent/OVDataProtectionBaseItemViewModel.h"
#include "app/features/privacy/consent/OVDataProtectionItemsViewModel.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewCell.h"

namespace orv {

namespace data_protection_screens_detail {

std::string text(const char* key) { return InterfaceLanguage::localizedString(key); }

// Pairs of title key and detail key, in display order. The position is what didSelectItemAtIndex
// receives, and it is not the consent type: online banking is row 3 here while its model's
// consentType is 2. Reordering the rows changes which index a tap reports.
constexpr std::pair<const char*, const char*> kPurposeRows[] = {
    {"DataProtectionAppAnalitycsCellTitle", "DataProtectionAppAnalitycsCellDetails"},
    {"DataProtectionCloudSyncCellTitle", "DataProtectionCloudSyncCellDetails"},
    {"DataProtectionCloudFamilySyncCellTitle", "DataProtectionCloudFamilySyncCellDetails"},
    {"DataProtectionOnlineBankingCellTitle", "DataProtectionOnlineBankingCellDetails"},
};

}  // namespace data_protection_screens_detail

namespace dpsd = data_protection_screens_detail;

// MARK: the list

void OVDataProtectionItemsViewController::loadContent() {
    TableSection header = TableSection::textSection(dpsd::text("DataProtectionHeaderTitle"), 90, 15,
                                                    "dataProtection.header");
    TableSection purposes;
    purposes.headerHeight = 30;
    // The bound has to match the number of pairs in kPurposeRows, since the index reads that array
    // directly.
    for (int64_t row = 0; row < 4; ++row) {
        // The row number is captured by value because the loop variable is gone by the time of a
        // tap.
        TableRow item = TableRow::linkRow(dpsd::kPurposeRows[row].first, [this, row] {
            if (viewModel_) viewModel_->didSelectItemAtIndex(row);
        });
        const char* detailKey = dpsd::kPurposeRows[row].second;
        // The detail is a function, so the text is looked up when the cell asks for it. Keeping
        // the bare pointer works because the keys are string literals, which live as long as the
        // program.
        item.detail = [detailKey] { return dpsd::text(detailKey); };
        // A title-and-detail cell whose detail takes the lines it needs.
        item.cell = ui::create<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "PurposeCell");
        item.cell->detailTextLabel()->setNumberOfLines(0);
        item.accessibilityIdentifier = "dataProtection.row." + std::to_string(row);
        purposes.rows.push_back(std::move(item));
    }
    setSections({header, purposes});
    setRowHeight(88);
    // Made before the branch so that either bar button runs the same close.
    const auto close = connections().guarded([this] {
        if (viewModel_) viewModel_->close();
    });
    // Style 1 puts a titled button on the right. Any other style, and a missing model, gets the
    // back item on the left.
    if (viewModel_ && viewModel_->presentationStyle() == 1) {
        auto item = ui::BarButtonItem::itemWithTitle(dpsd::text("CloseButtonTitle"),
                                                     ui::BarButtonItemStyle::Plain);
        item->setAction([close](ui::BarButtonItem&) { close(); });
        item->setAccessibilityIdentifier("dataProtection.close");
        navigationItem()->setRightBarButtonItem(item);
    } else {
        auto item = UIViewControllerOrvane::customBackNavigationItem(*this, close);
        item->setAccessibilityIdentifier("dataProtection.back");
        navigationItem()->setLeftBarButtonItem(item);
    }
    // Called last, when the sections, the row height and the bar button are in place.
    ThemedTableScreen::loadContent();
}

void OVDataProtectionItemsViewController::relabel() {
    navigationItem()->setTitle(dpsd::text("DataAndPrivacyNavigationBarTitle"));
    ThemedTableScreen::relabel();
}

// MARK: one purpose

void OVDataProtectionItemViewController::loadContent() {
    // The purpose's description, all of its lines, above the two rows.
    TableSection section = TableSection::textSection(
        viewModel_ ? viewModel_->infoText() : std::string(), 150, 15, "purpose.info");
    section.footerHeight = 1;
    // The handler captures nothing from the screen and reads the page address at the tap. With no
    // application object or an empty address the tap does nothing.
    TableRow privacy = TableRow::actionRow("PrivacyTitle", [] {
        const std::string page = aws::CloudServices::value("PrivacyPageURL");
        if (auto application = ui::Application::sharedApplication(); application && !page.empty()) {
            application->openURL(page, fnd::Value(), {});
        }
    });
    privacy.accessibilityIdentifier = "purpose.privacy";
    TableRow request = TableRow::actionRow("SendRequestButtonTitle",
                                           connections().guarded([this] { showRequestSheet(); }));
    // showRequestSheet finds the row's cell by this same identifier, so the two strings have to
    // change together.
    request.accessibilityIdentifier = "purpose.request";
    section.rows = {privacy, request};
    setSections({section});
    const auto close = connections().guarded([this] {
        if (viewModel_) viewModel_->close();
    });
    if (viewModel_ && viewModel_->presentationStyle() == 1) {
        auto done = ui::BarButtonItem::itemWithTitle(dpsd::text("DoneButtonTitle"),
                                                     ui::BarButtonItemStyle::Done);
        done->setAction([close](ui::BarButtonItem&) { close(); });
        done->setAccessibilityIdentifier("purpose.done");
        navigationItem()->setRightBarButtonItem(done);
    } else {
        auto back = UIViewControllerOrvane::customBackNavigationItem(*this, close);
        back->setAccessibilityIdentifier("purpose.back");
        navigationItem()->setLeftBarButtonItem(back);
    }
    ThemedTableScreen::loadContent();
}

void OVDataProtectionItemViewController::relabel() {
    navigationItem()->setTitle(viewModel_ ? viewModel_->navigationBarTitle() : std::string());
    ThemedTableScreen::relabel();
}

// Offers the three requests and a cancel that just logs. The sheet calls the model's methods and
// leaves the outcome to them, so for a mail purpose the removal choice ends in an objection mail.
void OVDataProtectionItemViewController::showRequestSheet() {
    auto sheet = OVAlertModel::alertWithTitle(std::nullopt, dpsd::text("GDPRDataRequestDialogTitle"),
                                              OVAlertModel::ActionSheet);
    // The handlers hold the model weakly, so an open sheet does not keep it alive. A choice made
    // after the model is gone is logged and has no other effect.
    std::weak_ptr<OVDataProtectionBaseItemViewModel> weak = viewModel_;
    // Makes a handler from a log text and a member pointer. The call through the pointer is still
    // virtual: given getCopy and the analytics model, it runs the mail override and sends action
    // 6. The log text is kept as a pointer until the tap, so it has to be a literal.
    const auto choice = [weak](const char* log, void (OVDataProtectionBaseItemViewModel::*act)()) {
        return [weak, log, act](const OVAlertAction&) {
            OV_LOG_DEBUG(log);
            if (auto model = weak.lock()) ((*model).*act)();
        };
    };
    sheet->addAction(OVAlertAction::actionWithTitle(
        dpsd::text("GetCopyButtonTitle"), OVAlertAction::Default,
        choice("Get copy did press", &OVDataProtectionBaseItemViewModel::getCopy)));
    sheet->addAction(OVAlertAction::actionWithTitle(
        dpsd::text("DataProtectionRestrictProcessingButtonTitle"), OVAlertAction::Destructive,
        choice("Restriction processing did press",
               &OVDataProtectionBaseItemViewModel::restrictProcessing)));
    sheet->addAction(OVAlertAction::actionWithTitle(
        dpsd::text("RemoveButtonTitle"), OVAlertAction::Destructive,
        choice("Remove did press", &OVDataProtectionBaseItemViewModel::deleteData)));
    sheet->addAction(OVAlertAction::actionWithTitle(
        dpsd::text("CancelButtonTitle"), OVAlertAction::Cancel,
        [](const OVAlertAction&) { OV_LOG_DEBUG("Cancel did press"); }));
    // On a tablet the sheet points at the request row.
    if (auto row = cellOfRow<ui::TableViewCell>("purpose.request")) {
        UIViewControllerOVAlertModel::presentAlert(*this, sheet, std::static_pointer_cast<ui::View>(row));
    } else {
        // Used when the lookup gives no cell for the request row; the sheet is then presented
        // without a source view.
        UIViewControllerOVAlertModel::presentAlert(*this, sheet);
    }
}

// The model reports activity and alerts through these delegate methods, and each passes this
// screen to the shared helper that carries it out.
void OVDataProtectionItemViewController::baseViewModelUIDelegateStartActivity() {
    UIViewControllerBaseViewModelUIDelegate::startActivity(*this);
}

void OVDataProtectionItemViewController::baseViewModelUIDelegateStopActivity() {
    UIViewControllerBaseViewModelUIDelegate::stopActivity(*this);
}

void OVDataProtectionItemViewController::baseViewModelUIDelegateShowAlert(
    const std::shared_ptr<OVAlertModel>& alert) {
    UIViewControllerBaseViewModelUIDelegate::showAlert(*this, alert);
}

// MARK: the consent dialog

void OVDataProtectionPurposeSmallViewController::loadContent() {
    // The transparency sits in the background colour and not in the view's alpha, which would fade
    // the panel as well.
    view()->setBackgroundColor(cg::Color(0, 0, 0, 0.4));
    // The size is final but the origin is a placeholder, replaced when viewDidLayoutSubviews
    // centres the panel. The children are placed in the panel's own coordinates and move with it.
    panel_ = ui::create<ui::View>(fnd::Rect(0, 0, 300, 260));
    panel_->setBackgroundColor(cg::Color::white());
    panel_->layer()->setCornerRadius(6);
    panel_->layer()->setMasksToBounds(true);
    panel_->setAccessibilityIdentifier("purposeDialog.panel");
    // The title ends at x 256 (16 + 240), exactly where the details button begins, so a longer
    // title does not run under it.
    titleLabel_ = ui::create<ui::Label>(fnd::Rect(16, 16, 240, 24));
    titleLabel_->setAccessibilityIdentifier("purposeDialog.title");
    textLabel_ = ui::create<ui::Label>(fnd::Rect(16, 48, 268, 120));
    textLabel_->setNumberOfLines(0);
    textLabel_->setAccessibilityIdentifier("purposeDialog.text");
    detailsButton_ = ui::create<ui::Button>(fnd::Rect(256, 12, 32, 32));
    detailsButton_->setAccessibilityIdentifier("purposeDialog.details");
    // A symbol and not a translated word, so it is set once here and relabel leaves it alone.
    detailsButton_->setTitle(std::string("›"), ui::ControlStates::Normal);
    detailsButton_->setTitleColor(cg::Color::black(), ui::ControlStates::Normal);
    agreeButton_ = ui::create<ui::Button>(fnd::Rect(16, 200, 130, 44));
    agreeButton_->layer()->setCornerRadius(4);
    agreeButton_->setAccessibilityIdentifier("purposeDialog.agree");
    // The two buttons share the row: agree spans 16 to 146 and cancel 154 to 284, leaving a gap of
    // 8 and a margin of 16 on either side of the 300-wide panel.
    cancelButton_ = ui::create<ui::Button>(fnd::Rect(154, 200, 130, 44));
    cancelButton_->setAccessibilityIdentifier("purposeDialog.cancel");
    for (const auto& label : {titleLabel_, textLabel_}) label->setTextColor(cg::Color::black());
    agreeButton_->setBackgroundColor(cg::Color(0.2, 0.45, 0.9, 1));
    agreeButton_->setTitleColor(cg::Color::white(), ui::ControlStates::Normal);
    cancelButton_->setTitleColor(cg::Color(0.2, 0.45, 0.9, 1), ui::ControlStates::Normal);
    // The element type is spelled out because labels and buttons are different pointer types, from
    // which a bare braced list could not deduce one. The loop above needs no such help, as both
    // its items are labels.
    for (const auto& child : std::vector<std::shared_ptr<ui::View>>{
             titleLabel_, textLabel_, detailsButton_, agreeButton_, cancelButton_}) {
        panel_->addSubview(child);
    }
    view()->addSubview(panel_);
    // None of the three handlers dismisses the dialog; what follows a tap is up to the model.
    connections().onAction(*agreeButton_, ui::ControlEvent::TouchUpInside, [this] {
        if (viewModel_) viewModel_->accept();
    });
    connections().onAction(*cancelButton_, ui::ControlEvent::TouchUpInside, [this] {
        if (viewModel_) viewModel_->cancel();
    });
    connections().onAction(*detailsButton_, ui::ControlEvent::TouchUpInside, [this] {
        if (viewModel_) viewModel_->showDetails();
    });
}

// Writes to the labels and buttons that loadContent creates, so it must not run before it.
void OVDataProtectionPurposeSmallViewController::relabel() {
    titleLabel_->setText(viewModel_ ? viewModel_->navigationBarTitle() : std::string());
    textLabel_->setText(viewModel_ ? viewModel_->smallInfoText() : std::string());
    agreeButton_->setTitle(dpsd::text("AgreeButtonTitle"), ui::ControlStates::Normal);
    cancelButton_->setTitle(dpsd::text("CancelButtonTitle"), ui::ControlStates::Normal);
}

void OVDataProtectionPurposeSmallViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    const fnd::Rect bounds = view()->bounds();
    // The panel's current size is reused, so layout moves it and never resizes it. In a view of
    // 390 by 844 the 300 by 260 panel lands at x 45 and y 292.
    const fnd::Size size = panel_->bounds().size;
    panel_->setFrame(fnd::Rect((bounds.size.width - size.width) / 2,
                               (bounds.size.height - size.height) / 2, size.width, size.height));
}

}  // namespace orv
