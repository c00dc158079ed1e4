#pragma once

#include <memory>
#include <string>

#include "app/kit/ledger/editing/TypeSelectorViewModelProtocol.h"
#include "app/kit/ledger/editing/TypeSelectorViewModelUIDelegate.h"
#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"

namespace ui {
class NavigationItem;
}

namespace orv {

// A screen's navigation-bar title turned into a drop-down: the selected item's title with a
// small down arrow; a tap slides the list of its view model down over the screen's content
// (rows of 50 points over a backdrop of the screen's background picture) and swaps the bar's
// buttons for a done button. Picking a row, the done button or a tap on the backdrop closes
// the list and puts the screen's buttons back. The view knows nothing of types: its view
// model decides the rows, and the view owns it (the model keeps the view weakly).
class TypeSelectorTitleView : public ui::Button,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate,
                              public TypeSelectorViewModelUIDelegate,
                              public ThemeApplying {
public:
    static constexpr double kArrowWidth = 22;
    static constexpr double kRowHeight = 50;
    static constexpr double kDisabledAlpha = 0.2;
    static constexpr double kExtraWidth = 24;
    static constexpr double kSelectionPause = 0.15;

    explicit TypeSelectorTitleView(const fnd::Rect& frame = {});
    ~TypeSelectorTitleView() override;

    const std::shared_ptr<TypeSelectorViewModelProtocol>& viewModel() const { return viewModel_; }
    // Keeps the model and tells it the view is ready.
    void setViewModel(std::shared_ptr<TypeSelectorViewModelProtocol> viewModel);
    std::shared_ptr<ui::View> contentView() const { return contentView_.lock(); }
    void setContentView(const std::shared_ptr<ui::View>& view);
    std::shared_ptr<ui::NavigationItem> navigationItem() const { return navigationItem_.lock(); }
    void setNavigationItem(const std::shared_ptr<ui::NavigationItem>& item) {
        navigationItem_ = item;
    }
    void setEnabled(bool enabled) override;
    // The width the button takes plus 24 points.
    void sizeToFit();
    void applyTheme() override;

    void titleButtonClicked();
    void overlapViewClicked();
    void setSelectedItemTitle(const std::string& title);
    void setTransactionTypeTableViewHidden(bool hidden, bool animated);
    bool isListHidden() const { return listHidden_; }

    const std::shared_ptr<ui::ImageView>& arrowView() const { return arrowView_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::View>& overlapView() const { return overlapView_; }
    const std::shared_ptr<ui::ImageView>& overlapContentView() const { return overlapContentView_; }
    const std::shared_ptr<ui::BarButtonItem>& cancelButtonItem() const { return cancelButtonItem_; }
    const std::shared_ptr<ui::BarButtonItem>& fakeButtonItem() const { return fakeButtonItem_; }

    // The list.
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

    // What the model tells.
    void viewModelUIDelegateNeedsReloadTableView() override;
    void viewModelUIDelegateNeedsHideTableView(bool hide) override;
    void viewModelUIDelegateDidSelectItemWithTitle(const std::string& title) override;

protected:
    void didInit() override;

private:
    void initializeTypeSelectorTitleView();
    cg::Color tint() const;
    double listHeight() const;
    // The backdrop's picture: the popover colour on a tablet, else the screen's background
    // picture lined up with where the backdrop stands in the window.
    cg::ImagePtr imageForOverlap() const;

    std::shared_ptr<TypeSelectorViewModelProtocol> viewModel_;
    std::weak_ptr<ui::View> contentView_;
    std::weak_ptr<ui::NavigationItem> navigationItem_;
    ui::BarItemPtr leftButtonItem_;
    ui::BarItemPtr rightButtonItem_;
    bool savedButtons_ = false;
    std::shared_ptr<ui::ImageView> arrowView_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::View> overlapView_;
    std::shared_ptr<ui::ImageView> overlapContentView_;
    std::shared_ptr<ui::BarButtonItem> cancelButtonItem_;
    std::shared_ptr<ui::BarButtonItem> fakeButtonItem_;
    bool listHidden_ = true;
};

}  // namespace orv
