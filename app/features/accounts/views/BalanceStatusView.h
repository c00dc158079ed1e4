#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

namespace ui {
class ViewController;
}

namespace orv {

class Balance;

// The popup that opens from an account's status icon: when the statement data was last
// updated, and, when the statement balance differs from the ledger's, both figures with the
// offers to adjust, to ignore the difference or to look at likely duplicates. On a phone it
// slides up from the bottom over a dimmed screen; on a tablet it sits in a popover.
//
// The user's choice goes to `returnHandler` as an action code; the popup then closes.
class BalanceStatusView : public ui::View,
                          public ui::TableViewDataSource,
                          public ui::TableViewDelegate,
                          public ui::PopoverPresentationControllerDelegate,
                          public ThemeApplying {
public:
    static constexpr const char* kClassName = "BalanceStatusView";
    // Status bits of an account.
    static constexpr uint32_t kStatusHasUpdates = 1;
    static constexpr uint32_t kStatusBalanceDiffers = 2;
    static constexpr uint32_t kStatusDuplicates = 16;
    // Action codes.
    static constexpr int kActionShowTransactions = 0;
    static constexpr int kActionAdjusted = 1;
    static constexpr int kActionIgnored = 2;
    static constexpr int kActionShowDuplicates = 3;
    static constexpr int kActionCancelled = 4;
    static constexpr double kSheetDuration = 0.2;
    static constexpr double kDimAlpha = 0.4;

    using ReturnHandler =
        std::function<void(BalanceStatusView& popup, int code, const ui::TableViewCellPtr& cell)>;

    using ui::View::View;
    ~BalanceStatusView() override;

    const std::shared_ptr<Balance>& balance() const { return balance_; }
    // Fills the last-update row and takes the account's status (and a later recomputed one).
    void setBalance(const std::shared_ptr<Balance>& balance);
    uint32_t status() const { return status_; }
    // Sets the status and rebuilds the sections.
    void setStatusValue(uint32_t status);

    void setReturnHandler(ReturnHandler handler) { returnHandler_ = std::move(handler); }
    bool showInPopover() const { return showInPopover_; }
    void setShowInPopover(bool show) { showInPopover_ = show; }
    std::shared_ptr<ui::ViewController> parentViewController() const {
        return parentViewController_.lock();
    }
    void setParentViewController(const std::shared_ptr<ui::ViewController>& parent) {
        parentViewController_ = parent;
    }
    // Held by the presentation while shown; a later show after it went makes a new one.
    std::shared_ptr<ui::ViewController> contentViewController() const {
        return contentViewController_.lock();
    }

    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    void setTableView(const std::shared_ptr<ui::TableView>& table);
    // The dimming view behind the sheet; it lives beside the popup, not inside it.
    const std::shared_ptr<ui::View>& transparentView() const { return transparentView_; }
    void setTransparentView(std::shared_ptr<ui::View> view) { transparentView_ = std::move(view); }

    // The rows of the three sections as shown now.
    const std::vector<std::vector<ui::TableViewCellPtr>>& sections() const { return sections_; }
    const ui::TableViewCellPtr& lastUpdateCell() const { return lastUpdateCell_; }
    const ui::TableViewCellPtr& showCell() const { return showCell_; }
    const ui::TableViewCellPtr& balanceCell() const { return balanceCell_; }
    const ui::TableViewCellPtr& dublicateCell() const { return dublicateCell_; }
    const ui::TableViewCellPtr& adjusmentCell() const { return adjusmentCell_; }
    const ui::TableViewCellPtr& ignoreCell() const { return ignoreCell_; }
    const ui::TableViewCellPtr& cancelCell() const { return cancelCell_; }

    // Shows the popup as a sheet over `view`, or in a popover at `rect` of `view`.
    void showInView(const std::shared_ptr<ui::View>& view);
    void showFromRect(const fnd::Rect& rect, const std::shared_ptr<ui::View>& view);
    void close();
    // The table takes its rows' height; the popup takes the table's.
    void recalculateFrame();

    fnd::Font textFont() const;
    fnd::Font buttonFont() const;
    cg::Color textColor() const;
    cg::Color actionColor() const;
    cg::Color actionHightColor() const;

    // Table.
    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView& table,
                                                            int64_t section) override;
    void tableViewWillDisplayCell(ui::TableView& table, ui::TableViewCell& cell,
                                  const ui::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

    // Popover.
    void popoverPresentationControllerDidDismissPopover(
        ui::PopoverPresentationController& controller) override;
    // A popover that stays one dims the parent and hides its content's navigation bar; an adapted
    // one keeps the bar.
    void presentationControllerWillPresentWithAdaptiveStyle(
        ui::PresentationController& controller, ui::ModalPresentationStyle style,
        const std::shared_ptr<ui::TransitionCoordinator>& coordinator) override;

    void awakeFromNib() override;
    void applyTheme() override;
    void layoutSubviews() override;

private:
    bool isPlainPopover() const;
    ui::TableViewCellPtr makeRow(const std::string& text, const fnd::Font& font);
    void rebuildSections();
    void fillLastUpdate();
    bool isTextRow(const ui::TableViewCell& cell) const;
    void placeSeparator(ui::TableViewCell& cell) const;
    void setFade(bool fade);

    std::shared_ptr<Balance> balance_;
    uint32_t status_ = 0;
    ReturnHandler returnHandler_;
    bool showInPopover_ = false;
    std::weak_ptr<ui::ViewController> parentViewController_;
    std::weak_ptr<ui::ViewController> contentViewController_;
    std::weak_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::View> transparentView_;
    ui::TableViewCellPtr lastUpdateCell_;
    ui::TableViewCellPtr showCell_;
    ui::TableViewCellPtr balanceCell_;
    ui::TableViewCellPtr dublicateCell_;
    ui::TableViewCellPtr adjusmentCell_;
    ui::TableViewCellPtr ignoreCell_;
    ui::TableViewCellPtr cancelCell_;
    std::vector<std::vector<ui::TableViewCellPtr>> sections_{3};
};

}  // namespace orv
