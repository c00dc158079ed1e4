#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/kit/charts/XYPieChartDataSource.h"
#include "app/kit/charts/XYPieChartDelegate.h"
#include "platform/graphics/Color.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

namespace ui {
class Button;
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace ui

namespace orv {

class ReportItem;
class XYPieChart;

// The parts of one report row in one of two forms, with an animated morph between them: the pie
// form (a pie with a round total badge in its centre and a legend beside or below it) and the
// bar form (a table of rows with the name, the amount and a bar of the amount's share of the
// largest). A slice or row with parts of its own opens a sub-chart, which slides in from the
// right on phones and cross-fades on tablets; its back button returns to the parent. The root
// chart's close button hands control back to its host. Made from the layout
// "BalanceChartView". Main thread only.
class BalanceChartView : public ui::View,
                         public ui::TableViewDataSource,
                         public ui::TableViewDelegate,
                         public XYPieChartDataSource,
                         public XYPieChartDelegate {
public:
    static constexpr const char* kClassName = "BalanceChartView";
    using Handler = std::function<void()>;
    using ReportItems = std::vector<std::shared_ptr<ReportItem>>;

    using ui::View::View;
    ~BalanceChartView() override;

    static void registerLayouts();
    // A new chart from the layout.
    static std::shared_ptr<BalanceChartView> loadFromNib();

    // Report rows with a positive amount, largest first, coloured from `colors` in turn. An
    // empty palette leaves the rows' colours as they were.
    static ReportItems sortReportItems(const ReportItems& items,
                                       const std::vector<cg::Color>& colors);

    // MARK: Outlets
    std::shared_ptr<ui::View> pieChartPlaceholder() const { return pieChartPlaceholder_.lock(); }
    std::shared_ptr<XYPieChart> pieChartView() const { return pieChartView_.lock(); }
    std::shared_ptr<ui::TableView> pieChartLegend() const { return pieChartLegend_.lock(); }
    std::shared_ptr<ui::View> pieChartTotalPlaceholder() const {
        return pieChartTotalPlaceholder_.lock();
    }
    std::shared_ptr<ui::Label> pieChartTotalTitleLabel() const {
        return pieChartTotalTitleLabel_.lock();
    }
    std::shared_ptr<ui::Label> pieChartTotalValueLabel() const {
        return pieChartTotalValueLabel_.lock();
    }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    std::shared_ptr<ui::Button> backButton() const { return backButton_.lock(); }
    std::shared_ptr<ui::Button> closeButton() const { return closeButton_.lock(); }
    std::shared_ptr<ui::Button> barChartButton() const { return barChartButton_.lock(); }
    std::shared_ptr<ui::View> touchView() const { return touchView_.lock(); }
    std::shared_ptr<ui::ImageView> separatorView() const { return separatorView_.lock(); }
    std::shared_ptr<ui::LayoutConstraint> chartLeftConstraint() const {
        return chartLeftConstraint_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> chartRightConstraint() const {
        return chartRightConstraint_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> pieChartTopConstraint() const {
        return pieChartTopConstraint_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> pieChartLeftConstraint() const {
        return pieChartLeftConstraint_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> pieChartRightConstraint() const {
        return pieChartRightConstraint_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> topLegendConstraint() const {
        return topLegendConstraint_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> leftLegendConstraint() const {
        return leftLegendConstraint_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> rightLegendConstraint() const {
        return rightLegendConstraint_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> totalPlaceholderWidthConstraint() const {
        return totalPlaceholderWidthConstraint_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> totalPlaceholderHeightConstraint() const {
        return totalPlaceholderHeightConstraint_.lock();
    }

    // MARK: Properties
    const std::shared_ptr<ReportItem>& rootItem() const { return rootItem_; }
    void setRootItem(std::shared_ptr<ReportItem> item);
    std::shared_ptr<BalanceChartView> rootView() const { return rootView_.lock(); }
    void setRootView(std::weak_ptr<BalanceChartView> view) { rootView_ = std::move(view); }
    const std::vector<std::shared_ptr<BalanceChartView>>& subCharts() const { return subCharts_; }
    const Handler& closeHandler() const { return closeHandler_; }
    void setCloseHandler(Handler handler) { closeHandler_ = std::move(handler); }
    bool showPieChart() const { return showPieChart_; }
    void setShowPieChart(bool show);
    float pieChartWidth() const { return pieChartWidth_; }
    void setPieChartWidth(float width);
    bool pieChartEmpty() const { return pieChartEmpty_; }
    void setPieChartEmpty(bool empty) { pieChartEmpty_ = empty; }
    bool isAnimated() const { return isAnimated_; }
    void setIsAnimated(bool animated) { isAnimated_ = animated; }
    double maxValue() const { return maxValue_; }
    double legendMaxValueWidth() const { return legendMaxValueWidth_; }
    const std::vector<double>& cellBarViewWidths() const { return cellBarViewWidths_; }

    // Shows `title` in the title label, sized to fit and centred.
    void setTitle(const std::string& title);
    // Hides or shows the badge's texts and the pie's slice labels.
    void setTextHidden(bool hidden);

    // MARK: Actions
    void barChartButtonClick();
    void closeClick();
    void closeButtonClick();
    void backButtonClick();
    void showDetailsForItem(const std::shared_ptr<ReportItem>& item);
    void hideTopSubview();

    // MARK: Transitions
    // Morphs to the other form in `duration` seconds and runs `handler` at the end.
    void animatedSwitchWithDuration(float duration, Handler handler);
    // Sent to the chart shown: cross-fades to `other`, opening on top or revealed beneath.
    void changeViewAnimation(const std::shared_ptr<BalanceChartView>& other, bool isOpen);
    void prepareFromTransition();
    void animationBlockFromTransition();
    void performAfterFromTransition();
    void prepareToTransition();
    void animationBlockToTransition();
    void performAfterToTransition();
    // The snapshot views a running switch lays over the chart.
    const std::vector<std::shared_ptr<ui::View>>& morphViews() const { return morphViews_; }

    // Row heights by device, for both tables.
    double legendRowHeight() const;
    double barRowHeight() const;

    void awakeFromNib() override;
    void layoutSubviews() override;

    // Tables.
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& indexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                          const ui::IndexPath& indexPath) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewWillEndDragging(ui::ScrollView& scrollView, const fnd::Point& velocity,
                                   fnd::Point& targetContentOffset) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

    // Pie.
    uint64_t numberOfSlicesInPieChart(XYPieChart& pieChart) override;
    double valueForSliceAtIndex(XYPieChart& pieChart, uint64_t index) override;
    std::optional<cg::Color> colorForSliceAtIndex(XYPieChart& pieChart, uint64_t index) override;
    void didSelectSliceAtIndex(XYPieChart& pieChart, uint64_t index) override;

private:
    friend struct BalanceChartLayout;

    std::shared_ptr<ReportItem> subItemAt(int64_t index) const;
    std::string legendAmount(double value) const;
    void reloadEverything();
    void refreshTransparency(ui::TableView& table);
    void openDetailsLater(const std::shared_ptr<ReportItem>& item);
    void collapseBars(bool save);
    void restoreBars();
    void setChromeAlpha(double alpha);
    void fitBadgeToPie();
    void addMorphOfRow(const ui::IndexPath& path, bool fromPie);

    std::weak_ptr<ui::View> contentView_;
    std::weak_ptr<ui::View> pieChartPlaceholder_;
    std::weak_ptr<XYPieChart> pieChartView_;
    std::weak_ptr<ui::TableView> pieChartLegend_;
    std::weak_ptr<ui::View> pieChartTotalPlaceholder_;
    std::weak_ptr<ui::Label> pieChartTotalTitleLabel_;
    std::weak_ptr<ui::Label> pieChartTotalValueLabel_;
    std::weak_ptr<ui::TableView> tableView_;
    std::weak_ptr<ui::Label> titleLabel_;
    std::weak_ptr<ui::Button> backButton_;
    std::weak_ptr<ui::Button> closeButton_;
    std::weak_ptr<ui::Button> barChartButton_;
    std::weak_ptr<ui::View> touchView_;
    std::weak_ptr<ui::ImageView> separatorView_;
    std::weak_ptr<ui::LayoutConstraint> chartLeftConstraint_;
    std::weak_ptr<ui::LayoutConstraint> chartRightConstraint_;
    std::weak_ptr<ui::LayoutConstraint> pieChartTopConstraint_;
    std::weak_ptr<ui::LayoutConstraint> pieChartLeftConstraint_;
    std::weak_ptr<ui::LayoutConstraint> pieChartRightConstraint_;
    std::weak_ptr<ui::LayoutConstraint> topLegendConstraint_;
    std::weak_ptr<ui::LayoutConstraint> leftLegendConstraint_;
    std::weak_ptr<ui::LayoutConstraint> rightLegendConstraint_;
    std::weak_ptr<ui::LayoutConstraint> totalPlaceholderWidthConstraint_;
    std::weak_ptr<ui::LayoutConstraint> totalPlaceholderHeightConstraint_;

    std::shared_ptr<ReportItem> rootItem_;
    std::weak_ptr<BalanceChartView> rootView_;
    std::vector<std::shared_ptr<BalanceChartView>> subCharts_;
    Handler closeHandler_;
    bool showPieChart_ = true;
    float pieChartWidth_ = 0;
    bool pieChartEmpty_ = false;
    bool isAnimated_ = false;
    double maxValue_ = 0;
    double legendMaxValueWidth_ = 0;
    std::vector<double> cellBarViewWidths_;
    std::vector<std::shared_ptr<ui::View>> morphViews_;
    // The three phases of a running switch: what fades out, what morphs, what fades in.
    struct MorphSteps {
        std::vector<std::function<void()>> fadeOut;
        std::vector<std::function<void()>> morph;
        std::vector<std::function<void()>> fadeIn;
    };
    MorphSteps morphSteps_;
    // The outlets' constraints live in the views that hold them; these keep them for the
    // chart's life even while inactive.
    std::vector<std::shared_ptr<ui::LayoutConstraint>> ownedConstraints_;
};

}  // namespace orv
