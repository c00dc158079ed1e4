/*
 * Builds the app's settings list from described rows tied to cells made in advance, and fills the
 * screens that the list opens. loadContent makes the cells first, then the rows that hold them,
 * and hands the finished section to the base screen. For the choice lists, prepareForSegue
 * supplies the choices, the stored value and a handler that writes the pick back to
 * AppWideSettings. The profile row goes through openProfile, which may ask for a password before
 * its segue. The open profile is looked up again at each use, so no copy of it can go stale here.
 */
#include "app/screens/settings/SettingsViewController.h"

#include "app/foundation/text/OVStringUtils.h"
#include "app/model/UserAccount.h"
#include "app/screens/settings/DecimalSettingsViewController.h"
#include "app/screens/settings/ProfileEditingScreen.h"
#include "app/screens/settings/SettingsListSupport.h"
#include "app/screens/settings/SettingsScreenHooks.h"
#include "app/screens/settings/ViewModelScreen.h"
#include "app/settings/AppWideSettings.h"
#include "app/shell/services/NavigationScreens.h"
#include "app/shell/services/ProfilePasswordCheck.h"
#include "app/storage/AccountDataProvider.h"
#include "app/uikit/cells/SubtitleDetailsCell.h"
#include "app/uikit/cells/SwitchCell.h"
#include "app/uikit/cells/TitleTextCell.h"
#include "app/uikit/controllers/ControllerRegistry.h"
#include "app/uikit/controllers/OVViewModel.h"
#include "app/uikit/views/UIColorOrvane.h"
#include "app/uikit/views/UIFontOrvane.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {

void SettingsViewController::registerServices() {
    registerSettingsScreenClassOnce<SettingsViewController>();
    registerSettingsScreenClassOnce<DetailSettingsViewController>();
    registerListLayout<SettingsViewController>(ui::TableViewStyle::Plain, "settings.table");
    DetailSettingsViewController::registerLayout();
    // The registry gets a factory, not an instance: each call creates a new screen with cells and
    // rows of its own.
    ControllerRegistry::add(kStoryboardIdentifier, [] {
        return std::static_pointer_cast<ui::ViewController>(ui::create<SettingsViewController>());
    });
    registerShowSegue<SettingsViewController>(kSettingsSegue);
    // Both segues lead to the same list class. prepareForSegue tells them apart by identifier
    // alone, so another choice list needs its own segue name here and its own branch there.
    registerShowSegue<DetailSettingsViewController>(kNotifySegue);
    registerShowSegue<DetailSettingsViewController>(kRepeatTransactionSegue);
}

std::shared_ptr<AccountDataProvider> SettingsViewController::accountsProvider() const {
    // A provider that was set wins over the shared one. The choice is made at each call, so
    // setting one later takes effect at the next lookup.
    return accounts_ ? accounts_ : AccountDataProvider::sharedProvider();
}

std::shared_ptr<UserAccount> SettingsViewController::openProfileAccount() const {
    auto accounts = accountsProvider();
    // The result is null without a provider, without a last account, or when that account is not a
    // UserAccount. Callers have to handle null.
    return accounts ? std::dynamic_pointer_cast<UserAccount>(accounts->lastAccount()) : nullptr;
}

// MARK: the lists and texts

std::vector<SettingsChoice> SettingsViewController::notificationChoices() {
    // Values as AppWideSettings::notificationSettings keeps them.
    static constexpr std::pair<const char*, int64_t> kChoices[] = {
        {"NotifiedSettingsNever", -1}, {"NotifiedSettingsSameDay", 4}, {"NotifiedSettings1Day", 3},
        {"NotifiedSettings3Day", 2},   {"NotifiedSettings5Day", 1},    {"NotifiedSettingsWeek", 0},
    };
    // The order here is the order shown, and it is not the order of the values:
    // "NotifiedSettings3Day" stands at index 3 but stores 2. The value must therefore travel with
    // its choice and never be worked out from the row.
    std::vector<SettingsChoice> choices;
    for (const auto& [key, value] : kChoices) {
        choices.push_back({settingsText(key), fnd::Value::integer(value)});
    }
    return choices;
}

std::vector<SettingsChoice> SettingsViewController::repeatTransactionChoices() {
    std::vector<SettingsChoice> choices;
    // The upper bound is included: with the maximum of 7 the loop gives eight choices, 0 to 7,
    // with the texts "RepeatSettings0" to "RepeatSettings7". Raising the maximum calls for a text
    // under each added key.
    for (int64_t count = 0; count <= kMaxRepeatTransactionsCount; ++count) {
        choices.push_back(
            {settingsText("RepeatSettings" + std::to_string(count)), fnd::Value::integer(count)});
    }
    return choices;
}

std::string SettingsViewController::repeatTitle() {
    // The whole text is lower-cased before its first letter is raised, so a text such as "REPEAT
    // COUNT" would come out as "Repeat count". In the other order the capital would be lost again.
    return OVStringUtils::stringByCapitalizedFirstLetter(
        fnd::UnicodeString::lowercase(settingsText("RepeatTitle")));
}

// MARK: building

void SettingsViewController::loadContent() {
    auto& table = *tableView();
    table.setBackgroundColor(cg::Color::clear());
    waitForPopGesture(table, *this);
    // This has to come before the rows are described: each row copies its cell pointer at that
    // moment and would otherwise hold null.
    makeCells(table);
    // Completes a described row with its cell and its detail text. The detail is a function rather
    // than a string, so it can be asked again after a setting has changed; rows without a detail
    // carry an empty function.
    auto row = [](TableRow described, std::shared_ptr<ui::TableViewCell> cell,
                  std::function<std::string()> detail = {}) {
        described.cell = std::move(cell);
        described.detail = std::move(detail);
        return described;
    };
    // The title key is left empty because this title is computed: makeTitle supplies it through
    // repeatTitle.
    auto repeat = row(TableRow::segueRow({}, kRepeatTransactionSegue), repeatTransactionsCell_,
                      &AppWideSettings::repeatTransactionCountName);
    repeat.makeTitle = &repeatTitle;
    // The switch works straight on the AppWideSettings getter and setter, so the screen keeps no
    // second copy of the value.
    auto rateUpdate = makeValueSource<bool>(&AppWideSettings::autoUpdateCurrency,
                                            &AppWideSettings::setAutoUpdateCurrency);
    TableSection rows{{
        row(TableRow::linkRow("ProfileSettingsCellTitle", [this] { openProfile(); }), profileCell_,
            [this] {
                auto profile = openProfileAccount();
                // Without an open profile the row stays and its detail is simply empty.
                return profile ? profile->name() : std::string();
            }),
        row(TableRow::segueRow("TransactionReminders", kNotifySegue), notifyCell_,
            &AppWideSettings::currentNotificationSettingsName),
        repeat,
        row(TableRow::segueRow("DecimalSettingsTitle", kDecimalSegue), decimalSettingsCell_,
            &decimalSummary),
        row(TableRow::switchRow("AutoUpdateCurrency", rateUpdate, "settings.updateCurrency.switch"),
            updateCurrencyCell_),
    }};
    // Decided once: these rows do not come and go while the screen is open.
    if (SettingsScreenHooks::shared().hasVerifiedUser()) {
        rows.rows.push_back(
            row(TableRow::segueRow("NotificationTitle", kMaillistSegue), maillistCell_));
    }
    if (SettingsScreenHooks::shared().imagesNeedProcessing()) {
        // A link row, not a segue row, because pushImageProcessing gets its destination from the
        // controller registry by identifier.
        rows.rows.push_back(
            row(TableRow::linkRow("CompressionTitle", [this] { pushImageProcessing(); }),
                imageProcessingCell_));
    }
    // The section is moved away here, so optional rows have to be appended above this line.
    setSections({std::move(rows)});
    setTitleKey("AdvancedCellTitle");
    setFadesRows(true, true);
    SettingsListScreen::loadContent();
}

void SettingsViewController::makeCells(ui::TableView& table) {
    // Makes the cells of the two optional rows as well, even when loadContent then leaves those
    // rows out. The cell members are thus set once this has run, which recolour relies on.
    const auto opens = ui::TableViewCellAccessoryType::DisclosureIndicator;
    profileCell_ =
        makeRowCell<SubtitleDetailsCell>(table, kProfileCellIdentifier, "settings.profile", opens);
    if (auto title = profileCell_->titleLabel()) {
        title->setFont(UIFontOrvane::titleCellFont());
    }
    notifyCell_ = makeRowCell<TitleTextCell>(table, kCellIdentifier, "settings.notify", opens);
    repeatTransactionsCell_ =
        makeRowCell<TitleTextCell>(table, kCellIdentifier, "settings.repeat", opens);
    decimalSettingsCell_ =
        makeRowCell<TitleTextCell>(table, kCellIdentifier, "settings.decimal", opens);
    updateCurrencyCell_ =
        makeRowCell<SwitchCell>(table, kSwitchCellIdentifier, "settings.updateCurrency");
    // The switch itself changes the value, so a tap elsewhere on the row shows no selection.
    updateCurrencyCell_->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    maillistCell_ = makeRowCell<TitleTextCell>(table, kCellIdentifier, "settings.maillist", opens);
    imageProcessingCell_ =
        makeRowCell<TitleTextCell>(table, kCellIdentifier, "settings.imageProcessing", opens);
}

void SettingsViewController::pushImageProcessing() {
    auto navigation = navigationController();
    auto progress = ControllerRegistry::instantiate(kImageProcessingControllerID);
    // Nothing is pushed when the screen is outside a navigation controller or the registry gives
    // no controller for the identifier.
    if (navigation && progress) {
        navigation->pushViewController(progress, true);
    }
}

std::vector<std::shared_ptr<BaseTableCell>> SettingsViewController::cellArray() const {
    std::vector<std::shared_ptr<BaseTableCell>> cells;
    for (const auto& section : sections()) {
        for (const auto& row : section.rows) {
            // A cell of another type becomes a null entry instead of being skipped, so positions
            // in the result keep matching the rows shown.
            cells.push_back(std::dynamic_pointer_cast<BaseTableCell>(row.cell));
        }
    }
    return cells;
}

// Needs makeCells to have run, since the cell pointers are used without a check; only their labels
// may be absent.
void SettingsViewController::recolour() {
    const cg::Color light = UIColorOrvane::budgetLightTextColor();
    if (auto title = profileCell_->titleLabel()) {
        // The tint is optional; black stands in when there is none.
        title->setTextColor(UIColorOrvane::tintColor().value_or(cg::Color::black()));
    }
    if (profileCell_->detailLabel) {
        profileCell_->detailLabel->setTextColor(light);
    }
    for (const auto& cell : {notifyCell_, repeatTransactionsCell_}) {
        cell->setDetailTextColor(light);
        if (auto detail = cell->detailLabel()) {
            detail->setTextColor(light);
        }
    }
}

// MARK: transitions

void SettingsViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                             const std::shared_ptr<ui::Object>& sender) {
    SettingsListScreen::prepareForSegue(segue, sender);
    const auto& destination = segue.destinationViewController();
    const std::string& identifier = segue.identifier();
    // The cast gives null for other destinations, so the two list branches apply only when both
    // the class and the identifier fit.
    auto list = std::dynamic_pointer_cast<DetailSettingsViewController>(destination);
    if (list && identifier == kNotifySegue) {
        list->setDataArray(notificationChoices());
        list->setSelectedObject(fnd::Value::integer(AppWideSettings::notificationSettings()));
        list->setTitleText(settingsText("TransactionReminders"));
        // A null object leaves the stored setting as it was. The handler touches only app-wide
        // settings and captures nothing of this screen.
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
                // The count is stored before it is passed on, because the second call takes no
                // argument and depends on what is already stored.
                AppWideSettings::setRepeatTransactionsCount(object.integerValue());
                AppWideSettings::passRepeatTransactionsCountToOpenProfile();
            }
        }));
    } else if (identifier == kProfileSegue) {
        if (auto profileScreen = std::dynamic_pointer_cast<ProfileEditingScreen>(destination)) {
            // The profile can be null here: openProfile performs this segue even when no profile
            // is open.
            profileScreen->setProfile(openProfileAccount());
        }
    } else if (identifier == kMaillistSegue || identifier == kAnalyticsSegue) {
        auto screen = std::dynamic_pointer_cast<ViewModelScreen>(destination);
        const auto& hooks = SettingsScreenHooks::shared();
        // Both segues share one path and differ only in the factory. A factory that is not set
        // gives a null model, and the destination then opens without one being assigned.
        const auto& make = identifier == kMaillistSegue ? hooks.makeMaillistSettingsViewModel
                                                        : hooks.makeAnalyticsSettingsViewModel;
        auto model = make ? make() : nullptr;
        if (screen && model) {
            // The delegate is set first, so the screen receives a model that can already reach it.
            model->setUiDelegate(std::dynamic_pointer_cast<BaseViewModelUIDelegate>(destination));
            screen->setViewModel(model);
        }
    }
}

void SettingsViewController::openProfile() {
    auto profile = openProfileAccount();
    // With no profile or no password there is nothing to check, so the segue runs at once.
    if (!profile || !profile->hasPassword()) {
        performSegueWithIdentifier(kProfileSegue, nullptr);
        return;
    }
    // A profile with a password opens only from the callback of the check. When no check service
    // is available, the tap does nothing and the profile stays closed.
    if (auto check = ProfilePasswordCheck::shared()) {
        check->checkPassword(profile, self<SettingsViewController>(), connections().guarded([this] {
            performSegueWithIdentifier(kProfileSegue, nullptr);
        }));
    }
}

}  // namespace orv
