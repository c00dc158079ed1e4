// The pie and bar report screen's animations: the morphing switch between the ring and the bars,
// and the steps the chart screen transition runs on both screens of a push or pop.

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "app/kit/charts/LabelLook.h"
#include "app/kit/charts/XYPieChart.h"
#include "app/features/reports/BarPieChartViewController.h"
#include "app/features/reports/ReportRowCells.h"
#include "app/features/reports/ReportViews.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"

namespace orv {
namespace {


std::shared_ptr<ui::Label> morphCopyOfLabel(const ui::Label& source, const fnd::Rect& frame) {
    auto copy = ui::create<ui::Label>(frame);
    LabelLook::of(source).applyTo(*copy, true);
    copy->setNumberOfLines(source.numberOfLines());
    return copy;
}

// Keeps the table's order, since saveVisibleBarWidths() and restoreVisibleBarWidths() pair cells
// and widths by position. A null table gives an empty list, so callers need no check.
std::vector<std::shared_ptr<ReportFactTableViewCell>> visibleBarCells(ui::TableView* table) {
    std::vector<std::shared_ptr<ReportFactTableViewCell>> cells;
    if (!table) {
        return cells;
    }
    for (const auto& cell : table->visibleCells()) {
        if (auto bar = std::dynamic_pointer_cast<ReportFactTableViewCell>(cell)) {
            cells.push_back(bar);
        }
    }
    return cells;
}

}  // namespace

// The three groups of a switch: fading out (A), morphing (B), fading in (C).
struct BarPieChartViewController::MorphSteps {
    std::vector<std::function<void()>> fadeOut;
    std::vector<std::function<void()>> morph;
    std::vector<std::function<void()>> fadeIn;
};

void BarPieChartViewController::switchChartType() {
    switchChartTypeWithAnimationDuration(kSwitchDuration, nullptr);
}

// Puts temporary copies of one row's texts and shape on screen and queues their end states in
// steps. Frames are read right here, so both lists must be laid out and scrolled beforehand. The
// caller has checked that neither list is null.
void BarPieChartViewController::addMorphOfRow(const ui::IndexPath& path, bool fromPie,
                                              MorphSteps& steps) {
    auto legend = pieChartLegend();
    auto bars = tableView();
    auto root = view();
    auto legendCell =
        std::dynamic_pointer_cast<PieChartLegendTableViewCell>(legend->cellForRowAtIndexPath(path));
    auto barCell =
        std::dynamic_pointer_cast<ReportFactTableViewCell>(bars->cellForRowAtIndexPath(path));
    if (!legendCell || !barCell || !root) {
        return;
    }
    // Only a source cell that shows enough of itself takes part.
    if (fromPie) {
        // A legend row must show at least a quarter of the row height: with rows of 40, a visible
        // strip of 10 takes part and one of 9 does not.
        const auto visible = cg::intersection(legendCell->frame(),
                                              UITableViewOVReusableCell::clearedBounds(*legend));
        if (!visible || visible->height() < legend->rowHeight() / 4) {
            return;
        }
    } else {
        // Bars are held to a stricter rule: the cell has to lie wholly inside the cleared bounds,
        // though touching an edge still counts as inside.
        const fnd::Rect cleared = UITableViewOVReusableCell::clearedBounds(*bars);
        const fnd::Rect frame = barCell->frame();
        if (cg::minY(frame) < cg::minY(cleared) || cg::maxY(frame) > cg::maxY(cleared)) {
            return;
        }
    }
    auto inScreen = [&root](const std::shared_ptr<ui::View>& view) {
        return root->convertRectFromView(view->bounds(), view.get());
    };
    const std::shared_ptr<ui::View> sourceShape =
        fromPie ? legendCell->colorView() : barCell->barView();
    const std::shared_ptr<ui::View> targetShape =
        fromPie ? barCell->barView() : legendCell->colorView();
    // The bar cell carries the name twice, as nameBackgroundLabel() and as nameLabel(), while the
    // legend has the one titleLabel(). That title therefore serves both the outer copy and the
    // copy riding inside the shape.
    const auto sourceLabel = fromPie ? legendCell->titleLabel() : barCell->nameBackgroundLabel();
    const auto targetLabel = fromPie ? barCell->nameBackgroundLabel() : legendCell->titleLabel();
    const auto sourceRiding = fromPie ? legendCell->titleLabel() : barCell->nameLabel();
    const auto targetRiding = fromPie ? barCell->nameLabel() : legendCell->titleLabel();
    // Checked before the first addSubview, so a row lacking one of these views leaves no
    // half-built copies behind. Missing value and sum labels are skipped further down.
    if (!sourceShape || !targetShape || !sourceLabel || !targetLabel || !sourceRiding ||
        !targetRiding) {
        return;
    }

    auto first = morphCopyOfLabel(*sourceLabel, inScreen(sourceLabel));
    root->addSubview(first);
    morphViews_.push_back(first);
    const fnd::Rect firstTarget = inScreen(targetLabel);
    const LabelLook firstLook = LabelLook::of(*targetLabel);
    steps.morph.push_back([first, firstLook, firstTarget] {
        firstLook.applyTo(*first, true);
        first->setFrame(firstTarget);
    });

    auto fading = [&](const std::shared_ptr<ui::Label>& source, double from, double to,
                      std::vector<std::function<void()>>& group) {
        if (!source) {
            return;
        }
        auto copy = morphCopyOfLabel(*source, inScreen(source));
        copy->setAlpha(from);
        root->addSubview(copy);
        morphViews_.push_back(copy);
        group.push_back([copy, to] { copy->setAlpha(to); });
    };
    fading(fromPie ? legendCell->valueLabel() : barCell->sumBackgroundLabel(), 1, 0, steps.fadeOut);
    fading(fromPie ? barCell->sumBackgroundLabel() : legendCell->valueLabel(), 0, 1, steps.fadeIn);

    // Plays the coloured shape and clips its children, so the riding texts show just where the
    // colour lies beneath them.
    auto clip = ui::create<ui::View>(inScreen(sourceShape));
    clip->setClipsToBounds(true);
    clip->setBackgroundColor(sourceShape->backgroundColor());
    clip->layer()->setCornerRadius(sourceShape->layer()->cornerRadius());
    root->addSubview(clip);
    morphViews_.push_back(clip);
    const fnd::Rect clipTarget = inScreen(targetShape);
    const auto targetColor = targetShape->backgroundColor();
    const double targetCorner = targetShape->layer()->cornerRadius();
    steps.morph.push_back([clip, clipTarget, targetColor, targetCorner] {
        clip->setBackgroundColor(targetColor);
        clip->layer()->setCornerRadius(targetCorner);
        clip->setFrame(clipTarget);
    });

    // The riding copy is a child of clip, which has the frame of the source shape now and that of
    // the target shape at the end. Its frames are therefore taken relative to those shapes, not to
    // the screen.
    auto riding = morphCopyOfLabel(*sourceRiding, sourceShape->convertRectFromView(
                                                      sourceRiding->bounds(), sourceRiding.get()));
    clip->addSubview(riding);
    const fnd::Rect ridingTarget =
        targetShape->convertRectFromView(targetRiding->bounds(), targetRiding.get());
    const LabelLook ridingLook = LabelLook::of(*targetRiding);
    // Towards the legend the riding name keeps its colour.
    steps.morph.push_back([riding, ridingLook, ridingTarget, fromPie] {
        ridingLook.applyTo(*riding, fromPie);
        riding->setFrame(ridingTarget);
    });
    // The sum exists on the bar side alone, so shape is the bar view in both directions. The copy
    // changes its alpha but not its frame, and needs no entry in morphViews_ because it leaves the
    // screen with clip.
    auto ridingSum = [&](const std::shared_ptr<ui::View>& shape, double from, double to,
                         std::vector<std::function<void()>>& group) {
        auto sum = barCell->sumLabel();
        if (!sum) {
            return;
        }
        auto copy = morphCopyOfLabel(*sum, shape->convertRectFromView(sum->bounds(), sum.get()));
        copy->setAlpha(from);
        clip->addSubview(copy);
        group.push_back([copy, to] { copy->setAlpha(to); });
    };
    if (fromPie) {
        ridingSum(targetShape, 0, 1, steps.fadeIn);
    } else {
        ridingSum(sourceShape, 1, 0, steps.fadeOut);
    }
}

// Lines up the target list with the source, builds the copies and starts three overlapping
// animations; the last one sets the final visibility. A call during a running switch, or with one
// of the views absent, returns without running completion.
void BarPieChartViewController::switchChartTypeWithAnimationDuration(double duration,
                                                                     Completion completion) {
    auto legend = pieChartLegend();
    auto bars = tableView();
    auto pie = pieChartView();
    auto total = pieChartTotalPlaceholder();
    auto container = pieChartPlaceholder();
    if (!legend || !bars || !pie || !total || !container || switching_) {
        return;
    }
    const bool fromPie = showPieChart_;
    const double d = duration;
    switching_ = true;
    if (switchButton_) {
        switchButton_->setEnabled(false);
    }
    // A morph reads its start from one list and its end from the other, so both need laid-out
    // cells. They are shown for that, though they are hidden again before the animations start.
    for (const auto& table : {legend, bars}) {
        if (auto placeholder = table == bars ? tableViewPlaceholder() : nullptr) {
            placeholder->setHidden(false);
        }
        table->setHidden(false);
        UITableViewOVReusableCell::reloadDataAndCellsTransparent(*table);
        table->layoutIfNeeded();
    }

    // The target list first shows the rows the source list shows.
    const auto& source = fromPie ? legend : bars;
    const auto& target = fromPie ? bars : legend;
    const cg::EdgeInsets inset = source->contentInset();
    const fnd::Point offset = source->contentOffset();
    // The probes lie one point inside the area the insets leave free. With an offset of -12, a
    // height of 500 and insets of 12 they fall at y = 1 and y = 475.
    const auto topRow = source->indexPathForRowAtPoint({offset.x, offset.y + inset.top + 1});
    const auto bottomRow = source->indexPathForRowAtPoint(
        {offset.x, offset.y + source->frame().height() - inset.bottom - 1});
    const bool pad = ui::Environment::current().isPad();
    // The order decides when a short list shows both its ends: a tablet lines up the first row at
    // the top, a phone the last row at the bottom. With no row found the target stays where it is.
    if (pad && topRow && topRow->row == 0) {
        target->scrollToRowAtIndexPath(*topRow, ui::TableViewScrollPosition::Top, false);
    } else if (bottomRow &&
               bottomRow->row + 1 == source->numberOfRowsInSection(bottomRow->section)) {
        target->scrollToRowAtIndexPath(*bottomRow, ui::TableViewScrollPosition::Bottom, false);
    } else if (topRow) {
        target->scrollToRowAtIndexPath(*topRow, ui::TableViewScrollPosition::Top, false);
    }
    // Scrolling changes which rows have cells, so the layout must run before the frames are read
    // below.
    target->layoutIfNeeded();

    auto steps = std::make_shared<MorphSteps>();
    for (const auto& path : bars->indexPathsForVisibleRows()) {
        addMorphOfRow(path, fromPie, *steps);
    }
    legend->setHidden(true);
    bars->setHidden(true);
    container->setHidden(false);
    pie->setHidden(false);
    pie->setAlpha(fromPie ? 1 : 0);
    total->setHidden(pie->isHidden() || reportItems_.empty());
    total->setAlpha(fromPie ? 1 : 0);

    std::weak_ptr<BarPieChartViewController> weak = self<BarPieChartViewController>();
    // With a duration of 1, A runs from 0 to 0.28, B from 0.196 to 0.756 and C from 0.756 to
    // 1.036. B thus starts when 70% of A is over, and the whole takes slightly longer than the
    // duration passed in.
    const auto easeOut = ui::AnimationOption::CurveEaseOut;
    // A: the outgoing texts fade, and the ring with them when leaving it.
    ui::View::animateWithDuration(
        0.28 * d, 0, easeOut,
        [steps, pie, total, fromPie] {
            for (const auto& step : steps->fadeOut) {
                step();
            }
            if (fromPie) {
                pie->setAlpha(0);
                total->setAlpha(0);
            }
        },
        [weak, fromPie](bool) {
            auto screen = weak.lock();
            if (!screen || !fromPie) {
                return;
            }
            // Towards the bars the ring stays out of sight until the end.
            for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{
                     screen->pieChartView(), screen->pieChartTotalPlaceholder()}) {
                if (view) {
                    view->setHidden(true);
                    view->setAlpha(1);
                }
            }
        });
    // B: every temporary view takes its target state.
    ui::View::animateWithDuration(
        0.56 * d, 0.7 * 0.28 * d, easeOut,
        [steps] {
            for (const auto& step : steps->morph) {
                step();
            }
        },
        nullptr);
    // C: the incoming texts appear, and the ring with them when coming to it.
    ui::View::animateWithDuration(
        0.28 * d, 0.56 * d + 0.7 * 0.28 * d, easeOut,
        [steps, pie, total, fromPie] {
            for (const auto& step : steps->fadeIn) {
                step();
            }
            if (!fromPie) {
                pie->setAlpha(1);
                total->setAlpha(1);
            }
        },
        [weak, completion](bool) {
            auto screen = weak.lock();
            if (!screen) {
                return;
            }
            // The mode was flipped as the switch began, so this is the mode just reached. In bar
            // mode the legend and the ring are still marked visible; the placeholder is what gets
            // hidden.
            const bool pieShown = screen->showPieChart_;
            if (auto table = screen->tableView()) {
                table->setHidden(pieShown);
            }
            if (auto placeholder = screen->tableViewPlaceholder()) {
                placeholder->setHidden(pieShown);
            }
            if (auto box = screen->pieChartPlaceholder()) {
                box->setHidden(!pieShown);
            }
            if (auto list = screen->pieChartLegend()) {
                list->setHidden(false);
            }
            auto ring = screen->pieChartView();
            if (ring) {
                ring->setHidden(false);
                ring->setAlpha(1);
            }
            if (auto middle = screen->pieChartTotalPlaceholder()) {
                middle->setHidden(!ring || ring->isHidden() || screen->reportItems_.empty());
                middle->setAlpha(1);
            }
            if (screen->switchButton_) {
                screen->switchButton_->setEnabled(true);
            }
            // Removing clip takes its riding texts along, which is why they are not listed in
            // morphViews_.
            for (const auto& view : screen->morphViews_) {
                view->removeFromSuperview();
            }
            screen->morphViews_.clear();
            // Cleared before completion runs, so that completion may start another switch.
            screen->switching_ = false;
            if (completion) {
                completion();
            }
            if (ring) {
                ring->reloadData(true);
            }
        });
    // The mode flips at once.
    setShowPieChart(!fromPie);
}

// MARK: Navigation transitions

void BarPieChartViewController::saveVisibleBarWidths() {
    // A bar without a width constraint is stored as 0 rather than left out, which keeps the
    // positions equal to those of the visible cells.
    cellBarViewWidths_.clear();
    for (const auto& cell : visibleBarCells(tableView().get())) {
        auto width = cell->barViewWidthConstraint();
        cellBarViewWidths_.push_back(width ? width->constant() : 0);
    }
}

void BarPieChartViewController::setVisibleBarTextsAlpha(double alpha) {
    for (const auto& cell : visibleBarCells(tableView().get())) {
        for (const auto& label : {cell->nameLabel(), cell->nameBackgroundLabel(), cell->sumLabel(),
                                  cell->sumBackgroundLabel()}) {
            if (label) {
                label->setAlpha(alpha);
            }
        }
    }
}

// Changing a constraint's constant moves nothing by itself. The layout pass in the loop applies
// it, and inside an animation block that pass is what makes the bars shrink or grow smoothly.
void BarPieChartViewController::setVisibleBarWidths(double width) {
    for (const auto& cell : visibleBarCells(tableView().get())) {
        if (auto constraint = cell->barViewWidthConstraint()) {
            constraint->setConstant(width);
        }
        cell->layoutIfNeeded();
    }
}

// Matches by position, so it needs the same visible rows as when the widths were saved. With three
// cells and two widths the third bar keeps the width it has.
void BarPieChartViewController::restoreVisibleBarWidths() {
    const auto cells = visibleBarCells(tableView().get());
    for (size_t i = 0; i < cells.size() && i < cellBarViewWidths_.size(); ++i) {
        if (auto constraint = cells[i]->barViewWidthConstraint()) {
            constraint->setConstant(cellBarViewWidths_[i]);
        }
        cells[i]->layoutIfNeeded();
    }
}

// The flag has to be set before reloadData(), because the ring gets no slices while it is set.
// Bars are merely recorded here and collapse in the animation block.
void BarPieChartViewController::prepareFromTransitionForOperation(NavigationOperation) {
    if (showPieChart_) {
        pieChartEmpty_ = true;
        if (auto pie = pieChartView()) {
            pie->reloadData(true);
        }
    } else {
        saveVisibleBarWidths();
    }
}

void BarPieChartViewController::animationBlockFromTransitionForOperation(NavigationOperation) {
    if (!showPieChart_) {
        setVisibleBarTextsAlpha(0);
        setVisibleBarWidths(0);
    }
}

// Undoes the collapse on the screen left behind. The flag is cleared without a reload, so the ring
// itself does not change here.
void BarPieChartViewController::performAfterFromTransitionForOperation(NavigationOperation) {
    setVisibleBarTextsAlpha(1);
    restoreVisibleBarWidths();
    pieChartEmpty_ = false;
}

void BarPieChartViewController::prepareToTransitionForOperation(NavigationOperation) {
    if (showPieChart_) {
        pieChartEmpty_ = true;
        if (auto pie = pieChartView()) {
            pie->reloadData(true);
        }
        return;
    }
    // Order matters: the layout gives the cells their widths, these are saved, and then the bars
    // collapse. Saving after the collapse would record zeros, and the bars would not grow back.
    if (auto bars = tableView()) {
        bars->layoutIfNeeded();
    }
    saveVisibleBarWidths();
    setVisibleBarTextsAlpha(0);
    setVisibleBarWidths(0);
}

// Bars grow back to the saved widths inside the animation. The ring has no part here; it is filled
// afterwards, in performAfterToTransitionForOperation().
void BarPieChartViewController::animationBlockToTransitionForOperation(NavigationOperation) {
    if (!showPieChart_) {
        setVisibleBarTextsAlpha(1);
        restoreVisibleBarWidths();
    }
}

void BarPieChartViewController::performAfterToTransitionForOperation(NavigationOperation) {
    // Cleared first, so that the reload finds the slices again and the ring fills from empty.
    pieChartEmpty_ = false;
    if (showPieChart_) {
        if (auto pie = pieChartView()) {
            pie->reloadData(true);
        }
    }
}

void BarPieChartViewController::prepareToTransitionWithoutAnimationForOperation(
    NavigationOperation) {
    pieChartEmpty_ = false;
    if (auto pie = pieChartView()) {
        pie->reloadDataWithoutAnimation();
    }
}

}  // namespace orv
