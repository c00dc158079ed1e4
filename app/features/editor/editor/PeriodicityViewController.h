#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/ui/TableView.h"

namespace orv {

class Periodicity;
class PlanItem;
class Transaction;

// The repetition list: the standard repetitions of a transaction (or of a plan line) and a
// custom one, which opens the custom screen ("CustomPeriodicityViewController"). The list edits
// the periodicity it is given in place: a standard pick sets its type with count 1, not custom,
// answers the opener and pops. A registered transaction's repetition cannot be changed here.
// Rows "periodicity.<type>" and "periodicity.custom".
class PeriodicityViewController : public BaseScreen,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "PeriodicityViewController";
    static constexpr const char* kCustomSegue = "CustomPeriodicityViewController";
    static constexpr double kHeaderHeight = 20;

    using ReturnHandler = std::function<void()>;

    void setTransaction(const std::shared_ptr<Transaction>& transaction);
    // The plan line's periodicity is taken at once.
    void setPlanItem(const std::shared_ptr<PlanItem>& planItem);
    void setReturnHandler(ReturnHandler handler) { returnHandler_ = std::move(handler); }

    std::shared_ptr<Transaction> transaction() const { return transaction_.lock(); }
    std::shared_ptr<PlanItem> planItem() const { return planItem_.lock(); }
    std::shared_ptr<Periodicity> periodicity() const { return periodicity_.lock(); }
    const std::vector<std::string>& periodicityArray() const { return periodicityArray_; }
    bool isCustom() const { return isCustom_; }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    // Whether the list shows the periodicity as a custom one (see the class comment).
    bool countsAsCustom() const;

    void viewDidLoad() override;
    void applyTheme() override;
    void prepareForSegue(ui::StoryboardSegue& segue, const std::shared_ptr<ui::Object>& sender) override;
    std::string className() const override { return kClassName; }

    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table,
                                                            int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

protected:
    void relabel() override;

private:
    std::weak_ptr<Transaction> transaction_;
    std::weak_ptr<PlanItem> planItem_;
    std::weak_ptr<Periodicity> periodicity_;
    std::vector<std::string> periodicityArray_;
    std::string customTitle_;
    bool isCustom_ = false;
    ReturnHandler returnHandler_;
    std::weak_ptr<ui::TableView> tableView_;
};

}  // namespace orv
