#pragma once

#include <memory>

#include "app/kit/common/ProfileEditingScreen.h"
#include "app/kit/common/SettingsListScreen.h"

namespace orv {

class SwitchCell;
class UserAccount;

// One profile's search switch: a single row, "TransactionsPageTitle", showing whether the
// profile's transactions are offered to the device's search
// (SearchDataSource::isSpotlightSearchActivatedForAccount). A flip is stored at once; for the
// open profile it starts a full pass or empties the index.
//
// The profile editor pushes it through "SpotlightSearchSegue" and hands over the profile.
// Controls: "spotlight.table", "spotlight.transactions" (the switch).
class SpotlightSearchViewController : public SettingsListScreen, public ProfileEditingScreen {
public:
    static constexpr const char* kClassName = "SpotlightSearchViewController";
    static constexpr const char* kSegueIdentifier = "SpotlightSearchSegue";
    static constexpr const char* kCellIdentifier = "cell";
    static constexpr double kPadHeaderHeight = 10;

    using SettingsListScreen::SettingsListScreen;

    // Registers the class, its layout and its segue; safe to run again.
    static void registerServices();

    const std::shared_ptr<UserAccount>& profile() const { return profile_; }
    void setProfile(std::shared_ptr<UserAccount> profile) override { profile_ = std::move(profile); }
    std::shared_ptr<SwitchCell> transactionsCell() const { return cellAt<SwitchCell>({0, 0}); }

    std::string className() const override { return kClassName; }

protected:
    BackButton backButtonStyle() const override { return BackButton::Always; }
    void loadContent() override;
    void prepareTable(ui::TableView& table) override;
    void recolour() override;
    void deselectRow(ui::TableView& table, const ui::IndexPath& path) override;

private:
    std::shared_ptr<UserAccount> profile_;
};

}  // namespace orv
