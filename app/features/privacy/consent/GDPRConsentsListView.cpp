/*
 * Builds the consent list screen and serves as the table's data source and delegate and as its
 * model's UI delegate. make() stores the model and then runs build(), which creates the subviews,
 * fills in the fixed texts and connects these roles. Rows are read from the model on demand, by
 * count and by index, and a tap goes back to it by index. When the model reports a change, the
 * whole table is reloaded. The subviews have zero frames until layoutSubviews() computes them from
 * the bounds.
 */
#include "app/features/privacy/consent/GDPRConsentsListView.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace orv {

std::shared_ptr<GDPRConsentsListView> GDPRConsentsListView::make(
    std::shared_ptr<GDPRConsentsListViewModel> model) {
    auto view = ui::create<GDPRConsentsListView>(fnd::Rect(0, 0, 320, 480));
    // Set before build(), which registers the view with the model; the other way round, the model
    // would have no one to tell about a change.
    view->viewModel_ = std::move(model);
    view->build();
    return view;
}

void GDPRConsentsListView::build() {
    setAccessibilityIdentifier("consents.page");
    imageView_ = ui::create<ui::ImageView>(fnd::Rect(0, 0, 0, 0));
    titleLabel_ = ui::create<ui::Label>(fnd::Rect(0, 0, 0, 0));
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setTextAlignment(fnd::TextAlignment::Center);
    titleLabel_->setText(GDPRConsentsListViewModel::title());
    titleLabel_->setAccessibilityIdentifier("consents.title");
    detailsLabel_ = ui::create<ui::Label>(fnd::Rect(0, 0, 0, 0));
    detailsLabel_->setNumberOfLines(0);
    detailsLabel_->setTextAlignment(fnd::TextAlignment::Center);
    detailsLabel_->setText(GDPRConsentsListViewModel::detailText());
    tableHeaderLabel_ = ui::create<ui::Label>(fnd::Rect(0, 0, 0, 0));
    tableHeaderLabel_->setText(GDPRConsentsListViewModel::tableHeaderText());
    tableView_ = ui::create<ui::TableView>(fnd::Rect(0, 0, 0, 0));
    tableView_->setBackgroundColor(cg::Color::clear());
    tableView_->setAccessibilityIdentifier("consents.table");
    for (const auto& child : std::vector<std::shared_ptr<ui::View>>{
             imageView_, titleLabel_, detailsLabel_, tableHeaderLabel_, tableView_}) {
        addSubview(child);
    }
    // The table and the model are given shared pointers to this view, so build() runs after
    // ui::create has returned one and not from a constructor. The model keeps its pointer weakly,
    // so view and model don't hold each other alive.
    auto self = this->self<GDPRConsentsListView>();
    tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    if (viewModel_) {
        viewModel_->setUiDelegate(std::static_pointer_cast<GDPRConsentsListViewModelUIDelegate>(self));
    }
}

void GDPRConsentsListView::layoutSubviews() {
    ui::View::layoutSubviews();
    const fnd::Rect area = bounds();
    // Margins of 16 on both sides: a view 320 wide leaves 288 for the texts.
    const double width = area.size.width - 32;
    imageView_->setFrame(fnd::Rect(16, 24, width, 0));
    titleLabel_->setFrame(fnd::Rect(16, 32, width, 56));
    detailsLabel_->setFrame(fnd::Rect(16, 96, width, 80));
    tableHeaderLabel_->setFrame(fnd::Rect(16, 184, width, 24));
    // The table takes the full width and the height left below the header: a view 480 high gives
    // 268. One lower than 212 gives 0 and not a negative height.
    tableView_->setFrame(fnd::Rect(0, 212, area.size.width, std::max(0.0, area.size.height - 212)));
}

int64_t GDPRConsentsListView::tableViewNumberOfRowsInSection(ui::TableView&, int64_t) {
    return viewModel_ ? viewModel_->purposesCount() : 0;
}

ui::TableViewCellPtr GDPRConsentsListView::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& path) {
    auto cell = ui::create<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "PurposeCell");
    // Without a model, or with a row outside its list, both texts are empty and a cell is still
    // returned.
    const auto texts = viewModel_ ? viewModel_->purposeViewModelAtRowIndex(path.row)
                                  : GDPRPurposeTableCellModel{};
    cell->setBackgroundColor(cg::Color::clear());
    cell->textLabel()->setText(texts.purposeTitle);
    cell->textLabel()->setTextColor(cg::Color::black());
    cell->detailTextLabel()->setText(texts.purposeDescription);
    cell->detailTextLabel()->setTextColor(cg::Color::black());
    cell->detailTextLabel()->setNumberOfLines(0);
    if (titleTextFont_) cell->textLabel()->setFont(*titleTextFont_);
    if (detailsTextFont_) cell->detailTextLabel()->setFont(*detailsTextFont_);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setAccessibilityIdentifier("consents.row." + std::to_string(path.row));
    return cell;
}

std::optional<double> GDPRConsentsListView::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                             const ui::IndexPath&) {
    return 72;
}

void GDPRConsentsListView::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                            const ui::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    if (viewModel_) viewModel_->didSelectRowAtIndex(path.row);
}

void GDPRConsentsListView::gdprConsentsListViewModelUIDelegateUpdateTableView() {
    tableView_->reloadData();
}

}  // namespace orv
