#pragma once

#include <memory>

#include "app/kit/uikit/controllers/DescribedTableScreen.h"

namespace orv {

class SwitchCell;
class UserAccount;

// The screen on which the user decides, per profile, whether the Today widget lists that
// profile's planned transactions: one row, a switch titled "PlannedTransactionTitle" under the
// title "TodayWidgetTitle", stored at once through TodayWidgetManager (the widget sees it at
// the application's next save of its data). Selecting the row only deselects it; the back item
// pops the screen. The profile screen pushes it ("TodayWidgetSegue") and hands it the profile.
// Controls: "todayWidget.table", "todayWidget.planned" (the switch).
class TodayWidgetViewController : public DescribedTableScreen {
public:
    static constexpr const char* kClassName = "TodayWidgetViewController";
    static constexpr const char* kCellIdentifier = "cell";
    static constexpr const char* kSwitchIdentifier = "todayWidget.planned";
    static constexpr const char* kTableIdentifier = "todayWidget.table";
    // The gap between the bar and the list on a tablet.
    static constexpr double kPadHeaderHeight = 10;

    using DescribedTableScreen::DescribedTableScreen;

    // Registers the class (safe to run again).
    static void registerServices();
    static std::shared_ptr<TodayWidgetViewController> make();

    const std::shared_ptr<UserAccount>& profile() const { return profile_; }
    void setProfile(std::shared_ptr<UserAccount> profile) { profile_ = std::move(profile); }

    // The one row's cell, while shown.
    std::shared_ptr<SwitchCell> plannedCell() const;

    void applyTheme() override;

protected:
    BackButton backButtonStyle() const override { return BackButton::Always; }
    void loadContent() override;
    void relabel() override;
    void registerCells(ui::TableView& table) override;
    void prepareTable(ui::TableView& table) override;
    void configureCell(ui::TableViewCell& cell, const TableRow& row,
                       const ui::IndexPath& path) override;
    std::shared_ptr<ui::Switch> switchOfCell(ui::TableViewCell& cell) override;

private:
    std::shared_ptr<UserAccount> profile_;
};

}  // namespace orv
