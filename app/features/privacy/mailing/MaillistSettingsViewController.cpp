/*
 * Shows the two consent switches and connects them to the view model, which holds the values. The
 * rows own no state: each reads and writes through the model when asked, so reloading the table is
 * enough to show new flags. Loading the content starts the server check, and disappearing starts
 * the update. The model reports activity and alerts back through the delegate methods at the end.
 */
#include "app/features/privacy/mailing/MaillistSettingsViewController.h"

#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/controllers/ValueSource.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace orv {

// A model of another type, or null, leaves viewModel_ empty; the switches then read as off, ignore
// changes, and nothing is requested.
void MaillistSettingsViewController::setViewModel(std::shared_ptr<OVViewModel> viewModel) {
    viewModel_ = std::dynamic_pointer_cast<MaillistSettingsViewModel>(viewModel);
    if (viewModel_) {
        viewModel_->setUiDelegate(
            std::static_pointer_cast<BaseViewModelUIDelegate>(self<MaillistSettingsViewController>()));
    }
}

void MaillistSettingsViewController::loadContent() {
    TableSection section;
    section.headerHeight = 0.01;
    section.rows.push_back(TableRow::switchRow(
        "SettingsMailingTipsAndRecommendations",
        makeValueSource<bool>(
            [this] { return viewModel_ && viewModel_->isTipsAndRecommendationsEnabled(); },
            [this](const bool& on) {
                if (viewModel_) viewModel_->setIsTipsAndRecommendationsEnabled(on);
            }),
        "maillist.tips"));
    TableRow sales = TableRow::switchRow(
        {},
        makeValueSource<bool>(
            [this] { return viewModel_ && viewModel_->isSalesAndPromotionsEnabled(); },
            [this](const bool& on) {
                if (viewModel_) viewModel_->setIsSalesAndPromotionsEnabled(on);
            }),
        "maillist.sales");
    // The title is composed by a function because it joins a localized string and a picture
    // character, which a plain key can't express; the row's key is therefore left empty.
    sales.makeTitle = [] {
        return InterfaceLanguage::localizedString("SpecialOfferController") + " \U0001F381";
    };
    section.rows.push_back(std::move(sales));
    TableSection note = TableSection::textSection(
        "\n" + InterfaceLanguage::localizedString("SettingsMailingInfo"), 110, 15, "maillist.info");
    setSections({section, note});
    ThemedTableScreen::loadContent();
    if (viewModel_) {
        // The table first shows the local values. The completion follows the model's own update,
        // so this reload picks up the server's flags; after a failure it shows the local ones
        // again.
        viewModel_->checkParameters(connections().guarded([this] {
            if (const auto& table = tableView()) table->reloadData();
        }));
    }
}

void MaillistSettingsViewController::relabel() {
    navigationItem()->setTitle(InterfaceLanguage::localizedString("NotificationTitle"));
    ThemedTableScreen::relabel();
}

void MaillistSettingsViewController::viewDidDisappear(bool animated) {
    ThemedTableScreen::viewDidDisappear(animated);
    if (!viewModel_) return;
    // The reply may arrive long after the screen has gone, so the callback must not keep the
    // screen alive. With nothing to send, the callback runs at once, inside this call.
    std::weak_ptr<MaillistSettingsViewController> weak = self<MaillistSettingsViewController>();
    viewModel_->updateUserIfNeeded([weak] {
        auto screen = weak.lock();
        if (!screen) return;
        if (auto navigation = screen->navigationController()) {
            // Only while this screen is still on the stack (a later return to it).
            if (navigation->topViewController() == screen) navigation->popViewControllerAnimated(true);
        }
    });
}

void MaillistSettingsViewController::baseViewModelUIDelegateStartActivity() {
    UIViewControllerBaseViewModelUIDelegate::startActivity(*this);
}

void MaillistSettingsViewController::baseViewModelUIDelegateStopActivity() {
    UIViewControllerBaseViewModelUIDelegate::stopActivity(*this);
}

void MaillistSettingsViewController::baseViewModelUIDelegateShowAlertWithMessage(
    const std::string& message) {
    UIViewControllerBaseViewModelUIDelegate::showAlertWithMessage(*this, message);
}

}  // namespace orv
