/*
 * Shows two switches whose values live in the app-wide settings under the profile's key.
 * loadContent binds each row to a pair of read and write functions, so a flip goes straight to the
 * settings and the screen keeps no copy. The profile has to be set before the view loads. Leaving
 * the screen is what triggers the rebuild of the quick actions.
 */
#include "app/features/settings/ForceTouchViewController.h"

#include "app/core/model/UserAccount.h"
#include "app/kit/common/SettingsListSupport.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/kit/services/ApplicationShortcutController.h"
#include "app/kit/uikit/cells/SwitchCell.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"

namespace orv {

void ForceTouchViewController::registerServices() {
    registerListScreen<ForceTouchViewController>(ui::TableViewStyle::Grouped, "forceTouch.table",
                                                 kSegueIdentifier);
}

void ForceTouchViewController::loadContent() {
    // Stays empty without a profile. The key and password flag are copied into the rows here, so a
    // profile set later does not rebind them.
    std::optional<QuickActionProfile> account;
    if (profile_) {
        account = QuickActionProfile{profile_->primaryKey(), profile_->hasPassword()};
    }
    // Builds one row from a getter taking the account and a setter taking the value and the
    // account. Mind the order: the cell identifier comes before the control's here, but after it
    // in switchRow.
    auto row = [account](const char* title, const char* cell, const char* control, auto read,
                         auto write) {
        return TableRow::switchRow(title,
                                   makeValueSource<bool>([=] { return read(account); },
                                                         [=](bool on) { write(on, account); }),
                                   control, cell);
    };
    setSections(
        {TableSection{{row("DuesoonTitle", kPlannedCellIdentifier, "forceTouch.planned",
                           &AppWideSettings::forceTouchPlannedEnabledForAccount,
                           &AppWideSettings::setForceTouchPlannedEnabled),
                       row("FrequentTitle", kRecurringCellIdentifier, "forceTouch.recurring",
                           &AppWideSettings::forceTouchRecurringEnabledForAccount,
                           &AppWideSettings::setForceTouchRecurringEnabled)}}});
    setTitleKey("QuickActionsTitle");
    setUsesTitleCellFont(false);
    SettingsListScreen::loadContent();
}

void ForceTouchViewController::prepareTable(ui::TableView& table) {
    SettingsListScreen::prepareTable(table);  // The layout's table is clear, with no background.
    // The empty header view pushes the first row down by kPadHeaderHeight; a phone gets none.
    if (ui::Environment::current().isPad()) {
        table.setTableHeaderView(
            ui::create<ui::View>(fnd::Rect(0, 0, table.bounds().size.width, kPadHeaderHeight)));
    }
}

void ForceTouchViewController::viewDidDisappear(bool animated) {
    SettingsListScreen::viewDidDisappear(animated);
    // The platform is at version 14 or later here, so the quick actions always exist.
    if (profile_ && profile_->isLast()) {
        ApplicationShortcutController::sharedInstance()->updateApplicationShortcutItems();
    }
}

void ForceTouchViewController::recolour() {
    // The back button may not exist yet when colours are applied.
    if (backButton()) {
        backButton()->setTintColor(UIColorOrvane::tintColor());
    }
}

void ForceTouchViewController::deselectRow(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRowAtIndexPath(path, false);
}

}  // namespace orv
