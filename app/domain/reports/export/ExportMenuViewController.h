#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/ui/TableView.h"

namespace orv {

// The export actions of the transactions report as a three-row list: 0 print, 1 e-mail,
// 2 Files. A tap reports the row to the owner through `returnHandler`; the list decides
// nothing itself.
class ExportMenuViewController : public ViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "ExportMenuViewController";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr int64_t kRowCount = 3;
    using ReturnHandler = std::function<void(int64_t row)>;

    ExportMenuViewController() = default;
    ~ExportMenuViewController() override;

    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    const ReturnHandler& returnHandler() const { return returnHandler_; }
    void setReturnHandler(ReturnHandler handler) { returnHandler_ = std::move(handler); }

    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

    void viewDidLoad() override;
    // Reloads the rows in the new theme's colours.
    void applyTheme() override;
    std::string className() const override { return kClassName; }

private:
    std::weak_ptr<ui::TableView> tableView_;
    ReturnHandler returnHandler_;
    bool followsTheme_ = false;
};

}  // namespace orv
