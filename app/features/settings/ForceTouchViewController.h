#pragma once

#include <memory>

#include "app/kit/common/ProfileEditingScreen.h"
#include "app/kit/common/SettingsListScreen.h"

namespace orv {

class SwitchCell;
class UserAccount;

// The two switches of one profile's home-screen quick actions: planned transactions due soon
// (row 0) and frequent transactions (row 1), kept in the app-wide settings under the profile's
// key. A profile that never had them shows both off when it has a password, both on otherwise
// (the first read stores that). A flip is saved at once; leaving the screen of the last-opened
// profile rebuilds the quick actions (ApplicationShortcutController), leaving that of another
// profile rebuilds nothing.
//
// A profile screen pushes it through "ForceTouchSegue" and hands over the profile with
// setProfile in its prepareForSegue. Controls: "forceTouch.table", "forceTouch.planned",
// "forceTouch.recurring" (the switches).
class ForceTouchViewController : public SettingsListScreen, public ProfileEditingScreen {
public:
    static constexpr const char* kClassName = "ForceTouchViewController";
    static constexpr const char* kSegueIdentifier = "ForceTouchSegue";
    static constexpr const char* kPlannedCellIdentifier = "cellPl";
    static constexpr const char* kRecurringCellIdentifier = "cellR";
    // The gap between the bar and the list on a tablet.
    static constexpr double kPadHeaderHeight = 10;

    using SettingsListScreen::SettingsListScreen;

    // Registers the class, its layout (the table, named after the class) and its segue (and
    // identifier); safe to run again.
    static void registerServices();

    const std::shared_ptr<UserAccount>& profile() const { return profile_; }
    void setProfile(std::shared_ptr<UserAccount> profile) override { profile_ = std::move(profile); }

    // The cells of the two rows, while shown.
    std::shared_ptr<SwitchCell> plannedCell() const { return cellAt<SwitchCell>({0, 0}); }
    std::shared_ptr<SwitchCell> recurringCell() const { return cellAt<SwitchCell>({0, 1}); }

    void viewDidDisappear(bool animated) override;

protected:
    BackButton backButtonStyle() const override { return BackButton::Always; }
    void loadContent() override;
    void prepareTable(ui::TableView& table) override;
    // The back button takes the theme's tint.
    void recolour() override;
    void deselectRow(ui::TableView& table, const ui::IndexPath& path) override;

private:
    std::shared_ptr<UserAccount> profile_;
};

}  // namespace orv
