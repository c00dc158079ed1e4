#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/graphics/EdgeInsets.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace orv {

class DropDownButton;

// Supplies a drop-down button's items.
class DropDownButtonDataSource {
public:
    virtual ~DropDownButtonDataSource() = default;
    virtual int64_t numberOfItemsInDropDownButton(DropDownButton& button) = 0;
    virtual std::string dropDownButtonTitleForItemAtIndex(DropDownButton& button,
                                                          int64_t index) = 0;
    // None for an item without a picture.
    virtual cg::ImagePtr dropDownButtonImageForItemAtIndex(DropDownButton& button,
                                                           int64_t index) = 0;
};

// Hears that the user chose another item.
class DropDownButtonDelegate {
public:
    virtual ~DropDownButtonDelegate() = default;
    virtual void dropDownButtonSelectedIndexChanged(DropDownButton& /*button*/) {}
};

// A button showing its selected item's title with a down arrow. A tap opens
// the list of items: a table sliding down over `contentView` (the rest of
// that view dimmed to 0.3, a clear overlay closing it on a tap), or with
// showInPopover a table in a popover presented by `viewController`.
// Choosing another row changes selectedIndex and tells the delegate;
// choosing the selected row only closes the list.
//
// The screen is held weakly: the button lives in the screen's view tree.
class DropDownButton : public ui::Button,
                       public ui::TableViewDataSource,
                       public ui::TableViewDelegate,
                       public ui::PopoverPresentationControllerDelegate,
                       public ThemeApplying {
public:
    static constexpr const char* kClassName = "DropDownButton";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr double kListWidth = 320;
    static constexpr double kArrowWidth = 22;
    static constexpr double kPopoverWidth = 330;
    static constexpr double kAnimationDuration = 0.3;
    static constexpr double kDimmedAlpha = 0.3;

    explicit DropDownButton(const fnd::Rect& frame = {});

    std::shared_ptr<DropDownButtonDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<DropDownButtonDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    std::shared_ptr<DropDownButtonDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<DropDownButtonDataSource> dataSource) {
        dataSource_ = std::move(dataSource);
    }
    int64_t selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int64_t index) { selectedIndex_ = index; }
    std::shared_ptr<ui::View> contentView() const { return contentView_.lock(); }
    void setContentView(const std::shared_ptr<ui::View>& view) { contentView_ = view; }
    bool showInPopover() const { return showInPopover_; }
    void setShowInPopover(bool show) { showInPopover_ = show; }
    // Forwarded to (and read from) the list's table.
    cg::EdgeInsets separatorInset() const { return tableView_->separatorInset(); }
    void setSeparatorInset(const cg::EdgeInsets& insets) { tableView_->setSeparatorInset(insets); }
    std::shared_ptr<ui::ViewController> viewController() const { return viewController_.lock(); }
    void setViewController(const std::shared_ptr<ui::ViewController>& controller) {
        viewController_ = controller;
    }
    std::shared_ptr<ui::ImageView> arrowView() const { return arrowView_.lock(); }
    const std::shared_ptr<CustomTableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::Button>& overlayView() const { return overlayView_; }
    // Whether the list is open (inline: its table is in a view tree; popover:
    // the popover is shown).
    bool isDropDownListShown() const;

    // Reloads the list and the title.
    void reloadData();
    // The data source's title of the selected item (empty past the list's
    // rows), and the button sized to fit.
    void updateTitle();
    void setDropDownListHidden(bool hidden, bool animated);
    void applyTheme() override;

    // The button's own tap: closes an open list, else opens it.
    void selfClicked();
    // The popover's Close button.
    void closeBarButtonItemClick();

    // The list.
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

    // The popover.
    std::optional<ui::ModalPresentationStyle> adaptivePresentationStyleForPresentationController(
        ui::PresentationController& controller) override;
    void popoverPresentationControllerDidDismissPopover(
        ui::PopoverPresentationController& controller) override;

protected:
    void didInit() override;

private:
    cg::Color themeTint() const;
    void showInline(bool animated);
    void hideInline(bool animated);
    void showPopover();
    // The screen `viewController` presents in a popover, if any.
    std::shared_ptr<ui::ViewController> presentedPopoverScreen() const;
    // Applies the look of a popover that stayed one, or of one shown full
    // screen.
    void adaptPresentedList(const std::shared_ptr<ui::ViewController>& navigation);

    std::weak_ptr<DropDownButtonDelegate> delegate_;
    std::weak_ptr<DropDownButtonDataSource> dataSource_;
    int64_t selectedIndex_ = 0;
    std::weak_ptr<ui::View> contentView_;
    bool showInPopover_ = false;
    std::weak_ptr<ui::ImageView> arrowView_;
    std::weak_ptr<ui::ViewController> viewController_;
    std::shared_ptr<CustomTableView> tableView_;
    std::shared_ptr<ui::Button> overlayView_;
};

}  // namespace orv
