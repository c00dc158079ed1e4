#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/features/settings/DecimalSettingsViewController.h"
#include "app/features/settings/DetailSettingsViewController.h"
#include "app/kit/common/SettingsListScreen.h"
#include "app/kit/uikit/cells/SubtitleDetailsCell.h"
#include "app/kit/uikit/cells/SwitchCell.h"
#include "app/kit/uikit/cells/TitleTextCell.h"

namespace orv {

class AccountDataProvider;
class UserAccount;

// The app-wide settings without a screen of their own elsewhere, one row each: the open
// profile, reminder days, the repeat count (how many frequent transactions the planner
// suggests), the decimal display, automatic exchange-rate updates, and, when they apply, the
// mailing-list consent (a signed-in user with a verified e-mail) and the recompression of
// attachment images (while images need it). Every value is read from its store when the screen
// shows and written back at once; the two optional rows are decided when the view loads. Each
// row keeps the cell first made for it.
//
// Reached from the More menu: on a phone through "SettingsSegue", on a tablet by the
// identifier "SettingsViewController". Reminder days and the repeat count open the
// single-choice list (DetailSettingsViewController); a password-protected profile is checked
// on the password screen before "ProfileSegue".
//
// Controls: "settings.table", rows "settings.profile", "settings.notify", "settings.repeat",
// "settings.decimal", "settings.updateCurrency" (its switch "settings.updateCurrency.switch"),
// "settings.maillist", "settings.imageProcessing".
class SettingsViewController : public SettingsListScreen {
public:
    static constexpr const char* kClassName = "SettingsViewController";
    static constexpr const char* kStoryboardIdentifier = "SettingsViewController";
    static constexpr const char* kSettingsSegue = "SettingsSegue";
    static constexpr const char* kNotifySegue = "NotifySegue";
    static constexpr const char* kRepeatTransactionSegue = "RepeatTransactionSegue";
    static constexpr const char* kDecimalSegue = "DecimalSegue";
    static constexpr const char* kProfileSegue = "ProfileSegue";
    static constexpr const char* kMaillistSegue = "MaillistSegue";
    static constexpr const char* kAnalyticsSegue = "analyticsSegue";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kProfileCellIdentifier = "ProfileCell";
    static constexpr const char* kSwitchCellIdentifier = "SwitchCell";
    // The word of the decimal row when no decimal display is on.
    static constexpr const char* kDecimalNoneKey = DecimalSettingsViewController::kSummaryNoneKey;
    // The highest count of frequent transactions the planner can suggest.
    static constexpr int64_t kMaxRepeatTransactionsCount = 7;

    using SettingsListScreen::SettingsListScreen;

    // The profile list whose last profile is the open one: the shared one unless set.
    void setAccountsProvider(std::shared_ptr<AccountDataProvider> accounts) {
        accounts_ = std::move(accounts);
    }
    std::shared_ptr<AccountDataProvider> accountsProvider() const;

    // "RepeatTitle", lower-cased with its first letter capitalised.
    static std::string repeatTitle();
    // The decimal row's text from the four decimal display settings.
    static std::string decimalSummary() { return DecimalSettingsViewController::summary(); }

    // MARK: rows (null before the table has drawn them)
    auto profileCell() const { return cellOfRow<SubtitleDetailsCell>("settings.profile"); }
    auto notifyCell() const { return cellOfRow<TitleTextCell>("settings.notify"); }
    auto repeatTransactionsCell() const { return cellOfRow<TitleTextCell>("settings.repeat"); }
    auto decimalSettingsCell() const { return cellOfRow<TitleTextCell>("settings.decimal"); }
    auto updateCurrencyCell() const { return cellOfRow<SwitchCell>("settings.updateCurrency"); }
    auto maillistCell() const { return cellOfRow<TitleTextCell>("settings.maillist"); }
    auto imageProcessingCell() const {
        return cellOfRow<TitleTextCell>("settings.imageProcessing");
    }
    // The cells of the rows shown, in order.
    std::vector<std::shared_ptr<BaseTableCell>> cellArray() const;

    // Shows every row's value again, the decimal summary among them.
    void updateDecimalCell() { refreshRows(); }
    // Pops the screen.
    void cancelButtonClick() { backButtonClick(); }

    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;

    // Registers the screen and its list: classes, layouts, the tablet's identifier and the
    // segues "SettingsSegue", "NotifySegue" and "RepeatTransactionSegue". Safe to run again.
    static void registerServices();

protected:
    bool hidesTabBarOnPhone() const override { return true; }
    void loadContent() override;

private:
    void openProfile();
    // The open profile, or null.
    std::shared_ptr<UserAccount> openProfileAccount() const;

    std::shared_ptr<AccountDataProvider> accounts_;
};

}  // namespace orv
