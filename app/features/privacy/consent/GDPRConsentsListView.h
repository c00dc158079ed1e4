#pragma once

#include <memory>
#include <optional>

#include "app/features/privacy/consent/GDPRConsentsListViewModel.h"
#include "platform/foundation/Font.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

namespace orv {

// The help guide's consent page: a picture, the title and the explanation of the consent list,
// the header of the purposes and one row a purpose ("consents.row.<n>", its title and
// description, a disclosure indicator); a tap tells the model, which tells its delegate. The
// view owns its model and reloads when the model says the purposes changed.
class GDPRConsentsListView : public ui::View,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate,
                             public GDPRConsentsListViewModelUIDelegate {
public:
    static constexpr const char* kLayoutName = "GDPRConsentsListView";
    using ui::View::View;

    // A view with its subviews, over `model`.
    static std::shared_ptr<GDPRConsentsListView> make(std::shared_ptr<GDPRConsentsListViewModel> model);

    const std::shared_ptr<GDPRConsentsListViewModel>& viewModel() const { return viewModel_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& detailsLabel() const { return detailsLabel_; }
    const std::shared_ptr<ui::Label>& tableHeaderLabel() const { return tableHeaderLabel_; }
    void setTitleTextFont(std::optional<fnd::Font> font) { titleTextFont_ = std::move(font); }
    void setDetailsTextFont(std::optional<fnd::Font> font) { detailsTextFont_ = std::move(font); }

    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    void gdprConsentsListViewModelUIDelegateUpdateTableView() override;
    void layoutSubviews() override;

private:
    void build();

    std::shared_ptr<GDPRConsentsListViewModel> viewModel_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> detailsLabel_;
    std::shared_ptr<ui::Label> tableHeaderLabel_;
    std::shared_ptr<ui::TableView> tableView_;
    std::optional<fnd::Font> titleTextFont_;
    std::optional<fnd::Font> detailsTextFont_;
};

}  // namespace orv
