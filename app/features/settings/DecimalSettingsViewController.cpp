/*
 * Shows a table of switches over app-wide decimal settings and tells the rest of the app when a
 * visit changed them. One static table of rows drives the switches, the stored values and the
 * summary text. The screen takes a snapshot of the stored values on appearing and compares it with
 * them on disappearing, so the notification depends on the net change and not on the number of
 * flips.
 */
#include "app/features/settings/DecimalSettingsViewController.h"

#include <algorithm>

#include "app/kit/common/SettingsListSupport.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/views/AppearanceView.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

namespace orv {
namespace {

// The header above the one section: next to nothing, so that the rows start at the top.
constexpr double kDecimalHeaderHeight = 0.01;

struct DecimalRow {
    const char* titleKey;
    // A reference to the application's own key object, so a row reads and writes the same setting
    // as the rest of the app.
    const SettingsKey<bool>& key;
};

// The position matters: it is the table row, the index in DecimalSettings, the number in the
// switch identifier and the order in the summary. An entry short of kRowCount does not compile,
// because the reference would be unbound.
const DecimalRow kDecimalRows[DecimalSettingsViewController::kRowCount] = {
    {"TransactionsPageTitle", AppWideSettings::kDecimalsForTransaction},
    {"HelpPageTitle3", AppWideSettings::kDecimalsOnBalance},
    {"InOutcomePageTitle", AppWideSettings::kDecimalsOnBudget},
    {"ReportsPageTitle", AppWideSettings::kDecimalsOnReports},
};

}  // namespace

void DecimalSettingsViewController::registerServices() {
    registerListScreen<DecimalSettingsViewController>(ui::TableViewStyle::Grouped, "decimals.table",
                                                      kSegueIdentifier);
}

DecimalSettingsViewController::DecimalSettings
DecimalSettingsViewController::currentDecimalSettings() {
    // Read from the store on every call and not cached, which lets viewDidDisappear see flips made
    // since the snapshot.
    DecimalSettings settings{};
    for (size_t row = 0; row < kRowCount; ++row) {
        settings[row] = SettingsStores::get(kDecimalRows[row].key);
    }
    return settings;
}

std::string DecimalSettingsViewController::summary() {
    const auto settings = currentDecimalSettings();
    if (std::all_of(settings.begin(), settings.end(), [](bool on) { return on; })) {
        return InterfaceLanguage::localizedString("FiltrTypeAllTitle");
    }
    std::string names;
    for (size_t row = 0; row < kRowCount; ++row) {
        if (settings[row]) {
            // The separator goes in only once a title is there: with rows 0 and 3 on, row 0 adds
            // its title alone and row 3 adds ", " and its own.
            names += (names.empty() ? "" : ", ") +
                     InterfaceLanguage::localizedString(kDecimalRows[row].titleKey);
        }
    }
    return names.empty() ? InterfaceLanguage::localizedString(kSummaryNoneKey) : names;
}

void DecimalSettingsViewController::loadContent() {
    TableSection section;
    section.headerHeight = kDecimalHeaderHeight;
    section.footerHeight = 0;
    for (size_t row = 0; row < kRowCount; ++row) {
        auto described =
            TableRow::switchRow(kDecimalRows[row].titleKey, settingValue(kDecimalRows[row].key),
                                "decimals.switch." + std::to_string(row));
        described.cellIdentifier = kCellIdentifier;
        section.rows.push_back(std::move(described));
    }
    setSections({std::move(section)});
    SettingsListScreen::loadContent();
    waitForPopGesture(*tableView(), *this);
}

void DecimalSettingsViewController::relabel() {
    setTitle(InterfaceLanguage::localizedString("DecimalSettingsTitle"));
    SettingsListScreen::relabel();
}

void DecimalSettingsViewController::viewWillAppear(bool animated) {
    SettingsListScreen::viewWillAppear(animated);
    if (auto navigation = navigationController()) {
        const auto values =
            AppearanceView::navigationBarValues(AppearanceView::receiver<AppearanceView>());
        // Without an appearance the bar keeps the shadow it has.
        if (values.appearance) {
            navigation->navigationBar()->setShadowImage(values.appearance->shadowImage);
        }
    }
    // Renewed on each appearance, so a change already announced is not announced again after the
    // next visit.
    decimalSettings_ = currentDecimalSettings();
}

void DecimalSettingsViewController::viewDidDisappear(bool animated) {
    SettingsListScreen::viewDidDisappear(animated);
    if (currentDecimalSettings() != decimalSettings_) {
        // The block captures nothing, so it can still run after the screen is gone.
        fnd::DispatchQueue::main().async([] {
            fnd::NotificationCenter::defaultCenter().post(kDecimalSettingsDidChangedNotification);
        });
    }
}

void DecimalSettingsViewController::closeButtonClick() {
    // Dismisses the whole navigation controller instead of popping this screen; outside of one,
    // nothing happens.
    if (auto navigation = navigationController()) {
        navigation->dismissViewControllerAnimated(true, nullptr);
    }
}

}  // namespace orv
