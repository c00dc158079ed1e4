/*
 * Answers a table view's questions from a stored list of section view models and pairs each row
 * model with the cell class that renders it. Data and configurator may arrive before the view
 * exists: both are kept, the configurator runs in viewDidLoad, and the table then asks for its
 * content through the callbacks. The configurator must register an identifier for each model kind
 * in use, since cells and headers are dequeued by the model's class name. All callbacks read the
 * same stored list, so replacing it on a loaded screen reloads the table.
 */
#include "app/kit/uikit/tablekit/TableViewController.h"

#include "app/kit/uikit/tablekit/AttributedTextTableCellView.h"
#include "app/kit/uikit/tablekit/ErrorTableCellView.h"
#include "app/kit/uikit/tablekit/GeneralTableCellView.h"
#include "app/kit/uikit/tablekit/GeneralTableSectionHeaderView.h"
#include "app/kit/uikit/tablekit/LoadingIndicatorTableCellView.h"

namespace orv {

namespace {

// Configures the cell when it is the one the row view model's kind takes.
template <typename Cell, typename Model>
bool configureTableKitRow(const ui::TableViewCellPtr& cell,
                          const std::shared_ptr<TableCellViewModelProtocol>& model) {
    // Model and cell must both match before the cell is touched; otherwise false lets the caller
    // try the next pair. An ErrorViewModel fails the general pair and is taken by the second.
    auto typedModel = std::dynamic_pointer_cast<Model>(model);
    auto typedCell = std::dynamic_pointer_cast<Cell>(cell);
    if (!typedModel || !typedCell) {
        return false;
    }
    typedCell->configureWith(typedModel);
    return true;
}

}  // namespace

void TableViewController::setDataSource(std::optional<DataSource> dataSource) {
    dataSource_ = std::move(dataSource);
    // Before loading, the list just waits in dataSource_ for the table's first questions.
    if (!isViewLoaded()) {
        return;
    }
    if (auto table = tableView()) {
        table->reloadData();
    }
}

void TableViewController::setTableViewConfigurator(Configurator configurator) {
    tableViewConfigurator_ = std::move(configurator);
    // A null configurator replaces the stored one but is not run, as calling an empty
    // std::function throws.
    if (!isViewLoaded() || !tableViewConfigurator_) {
        return;
    }
    if (auto table = tableView()) {
        tableViewConfigurator_(*table);
    }
}

void TableViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    if (!tableViewConfigurator_) {
        return;
    }
    // The layout has connected the table by this point, so the configurator can register cells on
    // it. The pointer is weak and is locked before use.
    if (auto table = tableView()) {
        tableViewConfigurator_(*table);
    }
}

int64_t TableViewController::numberOfSectionsInTableView(ui::TableView& /*table*/) {
    // A missing list and an empty one both give zero sections.
    return dataSource_ ? int64_t(dataSource_->size()) : 0;
}

int64_t TableViewController::tableViewNumberOfRowsInSection(ui::TableView& /*table*/,
                                                            int64_t section) {
    if (!dataSource_) {
        return 0;
    }
    const auto& model = (*dataSource_)[size_t(section)];
    return model ? int64_t(model->cellViewModels().size()) : 0;
}

ui::TableViewCellPtr TableViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    // The table expects a cell, not null, so a call without data gets a blank one.
    if (!dataSource_) {
        return ui::create<ui::TableViewCell>(ui::TableViewCellStyle::Default);
    }
    // cellViewModels returns a fresh vector, so it is held here for as long as the model reference
    // below points into it.
    const auto rows = (*dataSource_)[size_t(indexPath.section)]->cellViewModels();
    const auto& model = rows[size_t(indexPath.row)];
    // The identifier comes from the model's runtime class. A subclass of a row view model
    // therefore has its own identifier and needs its own registration.
    auto cell = table.dequeueReusableCellWithIdentifier(model->reuseIdentifier(), indexPath);
    // Every kind is configured, so a reused cell never shows an earlier row.
    configureTableKitRow<GeneralTableCellView, GeneralTableCellViewModel>(cell, model) ||
        configureTableKitRow<ErrorTableCellView, ErrorViewModel>(cell, model) ||
        configureTableKitRow<AttributedTextTableCellView, AttributedTextViewModel>(cell, model) ||
        configureTableKitRow<LoadingIndicatorTableCellView, LoadingIndicatorViewModel>(cell, model);
    if (auto base = std::dynamic_pointer_cast<BaseTableCellView>(cell)) {
        // With three rows, rows 0 and 1 are below 2 and get a separator; row 2 does not. Nothing
        // here removes one, so a reused cell has to drop its old separator itself.
        if (indexPath.row < int64_t(rows.size()) - 1) {
            base->showBottomSeparator();
        }
    }
    return cell;
}

std::shared_ptr<ui::View> TableViewController::tableViewViewForHeaderInSection(ui::TableView& table,
                                                                               int64_t section) {
    if (!dataSource_) {
        return nullptr;
    }
    auto model = (*dataSource_)[size_t(section)]->headerViewModel();
    if (!model) {
        return nullptr;
    }
    // The result is null when the header kind was never registered, and the section then has no
    // header. A registered view of another kind is returned without being configured here.
    auto view = table.dequeueReusableHeaderFooterViewWithIdentifier(model->reuseIdentifier());
    auto general = std::dynamic_pointer_cast<GeneralTableSectionHeaderViewModel>(model);
    auto header = std::dynamic_pointer_cast<GeneralTableSectionHeaderView>(view);
    if (general && header) {
        header->setViewModel(general);
        header->textLabel()->setText(general->title());
    }
    return view;
}

void TableViewController::tableViewWillDisplayCell(ui::TableView& /*table*/,
                                                   ui::TableViewCell& cell,
                                                   const ui::IndexPath& /*indexPath*/) {
    // Cells that do not implement DisplayCustomizing give null here and are passed over.
    if (auto* customizing = dynamic_cast<DisplayCustomizing*>(&cell)) {
        customizing->willDisplay();
    }
}

void TableViewController::tableViewDidEndDisplayingCell(ui::TableView& /*table*/,
                                                        ui::TableViewCell& cell,
                                                        const ui::IndexPath& /*indexPath*/) {
    // The counterpart of willDisplay: a cell can stop here what it started there, as the loading
    // row does with its spinner.
    if (auto* customizing = dynamic_cast<DisplayCustomizing*>(&cell)) {
        customizing->didEndDisplaying();
    }
}

// Layouts are named after the cell and identifiers after the model: "ErrorTableCellView" is
// registered under "ErrorViewModel", the very string that the model's reuseIdentifier returns when
// its row is dequeued.
void TableViewController::registerStandardRows(ui::TableView& tableView) {
    tableView.registerCellLayout(classNib<GeneralTableCellView>(),
                                 classReuseIdentifier<GeneralTableCellViewModel>());
    tableView.registerCellLayout(classNib<ErrorTableCellView>(),
                                 classReuseIdentifier<ErrorViewModel>());
    tableView.registerCellLayout(classNib<AttributedTextTableCellView>(),
                                 classReuseIdentifier<AttributedTextViewModel>());
    tableView.registerCellLayout(classNib<LoadingIndicatorTableCellView>(),
                                 classReuseIdentifier<LoadingIndicatorViewModel>());
    tableView.registerHeaderFooterClass<GeneralTableSectionHeaderView>(
        classReuseIdentifier<GeneralTableSectionHeaderViewModel>());
}

}  // namespace orv
