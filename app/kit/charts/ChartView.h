#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/charts/ChartItem.h"
#include "platform/foundation/Font.h"
#include "platform/graphics/Color.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

namespace fnd {
class NumberFormatter;
}

namespace orv {

class CustomTableView;

// A ring chart drawn in the view's draw pass: one coloured slice a `ChartItem` with percentage
// labels on the larger slices, a two-tone centre disc with the chart's name and the total, an
// optional title above the ring and an optional legend table of `ChartCell` rows below it. The
// view lays itself out from its own frame. Items of negative value keep their legend row but
// take no part of the ring. Main thread only.
class ChartView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "ChartView";
    using Items = std::vector<std::shared_ptr<ChartItem>>;

    // One thing a draw pass draws, in order: a band between two radii (a ring slice: the outer
    // arc clockwise from `outerStart` to `outerEnd`, the inner one back from `innerStart` to
    // `innerEnd`), a disc, or a line of text whose top left is `origin`.
    struct Mark {
        enum class Kind { Band, Disc, Text };
        Kind kind = Kind::Band;
        cg::Color color;
        fnd::Point center;
        double outerRadius = 0;
        double innerRadius = 0;
        double outerStart = 0;
        double outerEnd = 0;
        double innerStart = 0;
        double innerEnd = 0;
        std::string text;
        fnd::Font font;
        fnd::Point origin;
    };

    // The gap between slices and the full turn.
    static constexpr double kGap = 0.010471975;
    static constexpr double kFullTurn = 6.283185307179586;

    explicit ChartView(const fnd::Rect& frame = {});

    const std::optional<Items>& items() const { return items_; }
    void setItems(std::optional<Items> items);
    const std::string& chartName() const { return chartName_; }
    void setChartName(std::string name);
    const std::optional<std::string>& chartTitle() const { return chartTitle_; }
    void setChartTitle(std::optional<std::string> title);
    bool showLegend() const { return showLegend_; }
    void setShowLegend(bool show);
    bool hideText() const { return hideText_; }
    void setHideText(bool hide);
    float totalValue() const { return totalValue_; }
    const fnd::Point& centerPoint() const { return centerPoint_; }
    float radius() const { return radius_; }
    const std::shared_ptr<CustomTableView>& tableView() const { return tableView_; }
    float maxWidth() const { return maxWidth_; }
    float maxAmountWidth() const { return maxAmountWidth_; }

    virtual void recalculateFrame();
    fnd::Size chartSize() const;
    virtual fnd::Rect chartRect() const;
    // Percent style with exactly one fraction digit, shared by every chart.
    static std::shared_ptr<fnd::NumberFormatter> numberFormatterPercent();

    // What the draw pass draws.
    virtual std::vector<Mark> marks() const;

    void awakeFromNib() override;
    void setFrame(const fnd::Rect& frame) override;
    void draw(cg::Context& context, const fnd::Rect& rect) override;

    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& indexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;

protected:
    void setCenterPoint(const fnd::Point& point) { centerPoint_ = point; }
    void setRadius(float radius) { radius_ = radius; }
    // The whole band between two radii.
    static Mark ring(const fnd::Point& center, double outer, double inner, const cg::Color& color);
    // The drawing centre: the centre point cut to whole points.
    fnd::Point drawingCenter() const;

private:
    std::optional<Items> items_;
    std::string chartName_;
    std::optional<std::string> chartTitle_;
    bool showLegend_ = false;
    bool hideText_ = false;
    float totalValue_ = 0;
    fnd::Point centerPoint_;
    float radius_ = 0;
    std::shared_ptr<CustomTableView> tableView_;
    float maxWidth_ = 0;
    float maxAmountWidth_ = 0;
};

// Compares two amounts: the larger as a full ring, the smaller as an arc from twelve o'clock on
// a wider ring behind it, as long as its share of the larger.
class DoubleChartView : public ChartView {
public:
    static constexpr const char* kClassName = "DoubleChartView";

    using ChartView::ChartView;

    float chartIndent() const { return chartIndent_; }
    void setChartIndent(float indent) { chartIndent_ = indent; }
    // Kept for hosts; drawing does not read it.
    const std::shared_ptr<ChartItem>& backChartItem() const { return backChartItem_; }
    void setBackChartItem(std::shared_ptr<ChartItem> item) { backChartItem_ = std::move(item); }

    void awakeFromNib() override;
    void recalculateFrame() override;
    fnd::Rect chartRect() const override;
    std::vector<Mark> marks() const override;

private:
    float chartIndent_ = 0;
    std::shared_ptr<ChartItem> backChartItem_;
};

}  // namespace orv
