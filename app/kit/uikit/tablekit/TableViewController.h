#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/uikit/tablekit/TableKitProtocols.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace orv {

// The generic screen of the newer table kit: it shows any list of section
// view models, configuring each of the four row kinds with its cell and
// giving every row but a section's last a bottom separator. Row and header
// heights are the table's own (the configurator sets them); selecting a row
// does nothing here.
//
// The table's data source and delegate are this controller, connected by
// the layout (by default "TableViewController": a table filling the view)
// or by the configurator, never by the controller's own code.
class TableViewController : public ui::ViewController,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate {
public:
    using DataSource = std::vector<std::shared_ptr<TableSectionViewModelProtocol>>;
    using Configurator = std::function<void(ui::TableView& tableView)>;

    TableViewController() : TableViewController("TableViewController") {}
    explicit TableViewController(std::string nibName) : ui::ViewController(std::move(nibName)) {}

    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    void setTableView(std::weak_ptr<ui::TableView> tableView) { tableView_ = std::move(tableView); }
    const std::optional<DataSource>& dataSource() const { return dataSource_; }
    // Stores the sections; once the view is loaded the table reloads.
    void setDataSource(std::optional<DataSource> dataSource);
    const Configurator& tableViewConfigurator() const { return tableViewConfigurator_; }
    // Stores the block; once the view is loaded a new block runs at once.
    void setTableViewConfigurator(Configurator configurator);

    void viewDidLoad() override;

    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table,
                                                              int64_t section) override;
    void tableViewWillDisplayCell(ui::TableView& table, ui::TableViewCell& cell,
                                  const ui::IndexPath& indexPath) override;
    void tableViewDidEndDisplayingCell(ui::TableView& table, ui::TableViewCell& cell,
                                       const ui::IndexPath& indexPath) override;

    // Registers the four row kinds' layouts under their view models'
    // identifiers and the plain header class under its view model's: what
    // a configurator of a screen that uses them all does.
    static void registerStandardRows(ui::TableView& tableView);

private:
    std::weak_ptr<ui::TableView> tableView_;
    std::optional<DataSource> dataSource_;
    Configurator tableViewConfigurator_;
};

}  // namespace orv
