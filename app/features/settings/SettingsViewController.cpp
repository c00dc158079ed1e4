/*
 * Builds the table of app-wide settings and connects its rows to the stores and screens behind
 * them. loadContent describes the rows once and gives their details as functions, so a refresh
 * reads the stores again without rebuilding the table. A tap on a segue row leads to
 * prepareForSegue, which goes by the segue's identifier and fills the destination; the two choice
 * lists also get a handler that writes the pick back to AppWideSettings. The profile row goes
 * through openProfile first, which may put a password check before the segue. registerServices
 * must have run before the screen and its lists can be reached by segue or identifier.
 */
#include "app/features/settings/SettingsViewController.h"

#include "app/core/foundation/text/OVStringUtils.h"
#include "app/core/model/UserAccount.h"
#include "app/kit/common/ProfileEditingScreen.h"
#include "app/kit/common/SettingsListSupport.h"
#include "app/kit/services/SettingsScreenHooks.h"
#include "app/kit/services/ViewModelScreen.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/kit/services/NavigationScreens.h"
#include "app/kit/services/ProfilePasswordCheck.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {
namespace {

// The reminder days, with their values as AppWideSettings::notificationSettings keeps them.
std::vector<SettingsChoice> notificationChoices() {
    // The order here is the order of the rows, while the number is what gets stored. The two run
    // in opposite directions after the first entry: a stored 3 marks the third row, a stored 0 the
    // last.
    static constexpr std::pair<const char*, int64_t> kChoices[] = {
        {"NotifiedSettingsNever", -1}, {"NotifiedSettingsSameDay", 4}, {"NotifiedSettings1Day", 3},
        {"NotifiedSettings3Day", 2},   {"NotifiedSettings5Day", 1},    {"NotifiedSettingsWeek", 0},
    };
    std::vector<SettingsChoice> choices;
    for (const auto& [key, value] : kChoices) {
        // The text is looked up each time the list is about to open, so a list opened after a
        // language change gets the new words.
        choices.push_back({SettingsListScreen::settingsText(key), fnd::Value::integer(value)});
    }
    return choices;
}

// The repeat counts the planner can suggest, from none to the highest.
std::vector<SettingsChoice> repeatTransactionChoices() {
    std::vector<SettingsChoice> choices;
    // The bound is included: 0 to 7 gives eight choices, with the keys "RepeatSettings0" to
    // "RepeatSettings7". Raising the maximum needs a text for each added key.
    for (int64_t count = 0; count <= SettingsViewController::kMaxRepeatTransactionsCount; ++count) {
        choices.push_back(
            {SettingsListScreen::settingsText("RepeatSettings" + std::to_string(count)),
             fnd::Value::integer(count)});
    }
    return choices;
}

}  // namespace

void SettingsViewController::registerServices() {
    registerListScreen<SettingsViewController>(ui::TableViewStyle::Plain, "settings.table",
                                               kSettingsSegue);
    registerListScreen<DetailSettingsViewController>(ui::TableViewStyle::Plain, "settings.choices",
                                                     kNotifySegue);
    // The same list class serves both segues, so only the segue is added here; prepareForSegue
    // tells the two uses apart by identifier.
    registerShowSegue<DetailSettingsViewController>(kRepeatTransactionSegue);
    ControllerRegistry::add(kStoryboardIdentifier, [] {
        return std::static_pointer_cast<ui::ViewController>(ui::create<SettingsViewController>());
    });
}

// A provider that was set wins. Otherwise the shared one is looked up again on each call, and
// callers must be ready for null.
std::shared_ptr<AccountDataProvider> SettingsViewController::accountsProvider() const {
    return accounts_ ? accounts_ : AccountDataProvider::sharedProvider();
}

std::shared_ptr<UserAccount> SettingsViewController::openProfileAccount() const {
    auto accounts = accountsProvider();
    // The cast also yields null when the last account is missing or is not a UserAccount.
    return accounts ? std::dynamic_pointer_cast<UserAccount>(accounts->lastAccount()) : nullptr;
}

std::string SettingsViewController::repeatTitle() {
    // The whole text is lowered first, so that only the first letter ends up large: "FREQUENT
    // ENTRIES" becomes "Frequent entries".
    return OVStringUtils::stringByCapitalizedFirstLetter(
        fnd::UnicodeString::lowercase(settingsText("RepeatTitle")));
}

// MARK: building

void SettingsViewController::loadContent() {
    auto& table = *tableView();
    table.setBackgroundColor(cg::Color::clear());
    waitForPopGesture(table, *this);
    // Every row keeps its cell; the rows that open something show a title and a value.
    auto opens = [](TableRow row, const char* name, std::function<std::string()> detail = {}) {
        row = listCell<TitleTextCell>(std::move(row), kCellIdentifier);
        row.accessibilityIdentifier = name;
        row.detail = std::move(detail);
        row.keepsCell = true;
        return row;
    };
    // A link row instead of a segue row, because openProfile has to decide about the password
    // before any segue starts.
    auto profile = opens(TableRow::linkRow("ProfileSettingsCellTitle", [this] { openProfile(); }),
                         "settings.profile", [this] {
                             auto open = openProfileAccount();
                             return open ? open->name() : std::string();
                         });
    // Replaces the cell class and identifier that opens has just set, so it must come after that
    // call.
    profile = listCell<SubtitleDetailsCell>(std::move(profile), kProfileCellIdentifier);
    profile.titleFont = &UIFontOrvane::titleCellFont;
    // Passed as a function, not as a colour, so that a theme switch gives the title the new tint.
    profile.titleColor = &themeTint;
    auto notify = opens(TableRow::segueRow("TransactionReminders", kNotifySegue), "settings.notify",
                        &AppWideSettings::currentNotificationSettingsName);
    // No title key, because the title is more than a plain lookup; makeTitle supplies it.
    auto repeat = opens(TableRow::segueRow({}, kRepeatTransactionSegue), "settings.repeat",
                        &AppWideSettings::repeatTransactionCountName);
    repeat.makeTitle = &repeatTitle;
    profile.detailColor = notify.detailColor = repeat.detailColor =
        &UIColorOrvane::budgetLightTextColor;
    auto rateUpdate =
        TableRow::switchRow("AutoUpdateCurrency",
                            makeValueSource<bool>(&AppWideSettings::autoUpdateCurrency,
                                                  &AppWideSettings::setAutoUpdateCurrency),
                            "settings.updateCurrency.switch", kSwitchCellIdentifier);
    rateUpdate.cellAccessibilityIdentifier = "settings.updateCurrency";
    // This row does not go through opens, so it has to ask for its own cell here.
    rateUpdate.keepsCell = true;
    // The rows are copied into the section, so later changes to profile, notify or repeat would
    // not reach the table.
    TableSection rows{{profile, notify, repeat,
                       opens(TableRow::segueRow("DecimalSettingsTitle", kDecimalSegue),
                             "settings.decimal", &decimalSummary),
                       rateUpdate}};
    // Decided once: these rows do not come and go while the screen is open.
    if (SettingsScreenHooks::shared().hasVerifiedUser()) {
        rows.rows.push_back(
            opens(TableRow::segueRow("NotificationTitle", kMaillistSegue), "settings.maillist"));
    }
    if (SettingsScreenHooks::shared().imagesNeedProcessing()) {
        rows.rows.push_back(
            opens(TableRow::pushRow("CompressionTitle", kImageProcessingControllerID),
                  "settings.imageProcessing"));
    }
    setSections({std::move(rows)});
    setTitleKey("AdvancedCellTitle");
    setFadesRows(true, true);
    SettingsListScreen::loadContent();
}

std::vector<std::shared_ptr<BaseTableCell>> SettingsViewController::cellArray() const {
    std::vector<std::shared_ptr<BaseTableCell>> cells;
    for (const auto& section : sections()) {
        for (const auto& row : section.rows) {
            // Null for a row without a cell yet. The entry stays in the result, so an index here
            // is still the row's number.
            cells.push_back(std::dynamic_pointer_cast<BaseTableCell>(row.cell));
        }
    }
    return cells;
}

// MARK: transitions

void SettingsViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                             const std::shared_ptr<ui::Object>& sender) {
    SettingsListScreen::prepareForSegue(segue, sender);
    const auto& destination = segue.destinationViewController();
    const std::string& identifier = segue.identifier();
    auto list = std::dynamic_pointer_cast<DetailSettingsViewController>(destination);
    if (list && identifier == kNotifySegue) {
        list->setDataArray(notificationChoices());
        // A stored value that is not among the choices, such as 9, leaves the list without a mark.
        list->setSelectedObject(fnd::Value::integer(AppWideSettings::notificationSettings()));
        list->setTitleText(settingsText("TransactionReminders"));
        list->setSelectHandler([](const fnd::Value& object) {
            if (!object.isNull()) {
                AppWideSettings::setNotificationSettings(object.integerValue());
            }
        });
    } else if (list && identifier == kRepeatTransactionSegue) {
        list->setDataArray(repeatTransactionChoices());
        list->setSelectedObject(fnd::Value::integer(AppWideSettings::repeatTransactionsCount()));
        list->setInfo(settingsText("RepeatTransactionHelp"));
        list->setTitleText(repeatTitle());
        list->setSelectHandler(connections().guarded([](const fnd::Value& object) {
            if (!object.isNull()) {
                // The next call takes no argument and relies on the count stored here, so the
                // order matters.
                AppWideSettings::setRepeatTransactionsCount(object.integerValue());
                AppWideSettings::passRepeatTransactionsCountToOpenProfile();
            }
        }));
    } else if (identifier == kProfileSegue) {
        if (auto profileScreen = std::dynamic_pointer_cast<ProfileEditingScreen>(destination)) {
            profileScreen->setProfile(openProfileAccount());
        }
    } else if (identifier == kMaillistSegue || identifier == kAnalyticsSegue) {
        auto screen = std::dynamic_pointer_cast<ViewModelScreen>(destination);
        const auto& hooks = SettingsScreenHooks::shared();
        const auto& make = identifier == kMaillistSegue ? hooks.makeMaillistSettingsViewModel
                                                        : hooks.makeAnalyticsSettingsViewModel;
        // Without a registered maker the model is null, and the destination opens without one.
        auto model = make ? make() : nullptr;
        if (screen && model) {
            model->setUiDelegate(std::dynamic_pointer_cast<BaseViewModelUIDelegate>(destination));
            screen->setViewModel(model);
        }
    }
}

void SettingsViewController::openProfile() {
    auto profile = openProfileAccount();
    // With no profile open the segue is performed as well, and the profile screen is then handed
    // null.
    if (!profile || !profile->hasPassword()) {
        performSegueWithIdentifier(kProfileSegue, nullptr);
        return;
    }
    // Without a registered check nothing happens, so a protected profile stays closed.
    if (auto check = ProfilePasswordCheck::shared()) {
        // The answer may come long after the tap. The guard drops it once this screen is gone, and
        // the captured pointer is then not used.
        check->checkPassword(profile, self<SettingsViewController>(), connections().guarded([this] {
            performSegueWithIdentifier(kProfileSegue, nullptr);
        }));
    }
}

}  // namespace orv
