#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/kit/common/SettingsListScreen.h"

namespace orv {

// The four switches that make amounts always show their decimal fraction: transactions,
// balances, budget, reports (AppWideSettings). A flip is saved at once; leaving the screen after
// a visit that changed at least one switch posts "OVDecimalSettingsDidChangedNotification"
// (object none) on the next turn of the main queue, and the screens that show amounts redraw.
// A visit that flipped switches back to where they were posts nothing.
//
// The settings screen pushes it through "DecimalSegue". Controls: "decimals.table",
// "decimals.switch.<row>".
class DecimalSettingsViewController : public SettingsListScreen {
public:
    static constexpr const char* kClassName = "DecimalSettingsViewController";
    static constexpr const char* kSegueIdentifier = "DecimalSegue";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr NotificationName kDecimalSettingsDidChangedNotification =
        notifications::kOVDecimalSettingsDidChangedNotification;
    static constexpr size_t kRowCount = 4;

    using DecimalSettings = std::array<bool, kRowCount>;

    using SettingsListScreen::SettingsListScreen;

    // Registers the class, its layout (the table, named after the class) and its segue (and
    // identifier); safe to run again.
    static void registerServices();

    // The four switches as stored now, in row order.
    static DecimalSettings currentDecimalSettings();
    // The word of the summary when no display shows decimals.
    static constexpr const char* kSummaryNoneKey = "DecimalSettingsNone";
    // The displays that show decimals as the settings screen names them: every one on, "all";
    // else the titles of those on, in row order, joined by ", "; none on, the word for none.
    static std::string summary();

    // The switches as they were when the screen last appeared.
    const DecimalSettings& decimalSettings() const { return decimalSettings_; }

    // Closes the navigation controller the screen is shown in.
    void closeButtonClick() override;

    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

protected:
    void loadContent() override;
    void relabel() override;

private:
    DecimalSettings decimalSettings_{};
};

}  // namespace orv
