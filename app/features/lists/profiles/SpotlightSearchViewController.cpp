/*
 * Shows one switch row whose value is read and written straight through SearchDataSource's static
 * calls, so the screen keeps no copy of it. The profile has to be set before loadContent runs,
 * because the row is built around the one held at that moment.
 */
#include "app/features/lists/profiles/SpotlightSearchViewController.h"

#include "app/core/model/UserAccount.h"
#include "app/features/lists/spotlight/SearchDataSource.h"
#include "app/kit/common/SettingsListSupport.h"
#include "app/kit/uikit/cells/SwitchCell.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"

namespace orv {

void SpotlightSearchViewController::registerServices() {
    registerListScreen<SpotlightSearchViewController>(ui::TableViewStyle::Grouped,
                                                      "spotlight.table", kSegueIdentifier);
}

void SpotlightSearchViewController::loadContent() {
    // The closures own a shared_ptr to the profile and do not touch the controller. A later
    // setProfile does not reach a row already built.
    auto profile = profile_;
    auto flag = makeValueSource<bool>(
        [profile] { return SearchDataSource::isSpotlightSearchActivatedForAccount(profile); },
        [profile](bool on) { SearchDataSource::setSpotlightSearchActivated(on, profile); });
    setSections({TableSection{{TableRow::switchRow("TransactionsPageTitle", flag,
                                                   "spotlight.transactions", kCellIdentifier)}}});
    setTitleKey("SpotlightSearchTitle");
    SettingsListScreen::loadContent();
}

void SpotlightSearchViewController::prepareTable(ui::TableView& table) {
    SettingsListScreen::prepareTable(table);
    if (ui::Environment::current().isPad()) {
        // On a pad, an empty header 10 high leaves a gap above the row; elsewhere no header is set
        // here.
        table.setTableHeaderView(
            ui::create<ui::View>(fnd::Rect(0, 0, table.bounds().size.width, kPadHeaderHeight)));
    }
}

void SpotlightSearchViewController::recolour() {
    if (backButton()) {
        backButton()->setTintColor(UIColorOrvane::tintColor());
    }
}

void SpotlightSearchViewController::deselectRow(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
}

}  // namespace orv
