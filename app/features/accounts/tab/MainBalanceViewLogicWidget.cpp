// The header of the accounts tab: the totals bars, the detail view, the hidden pie chart and
// the presentation of the assets and liabilities report with its row-morphing transition.

#include <algorithm>
#include <vector>

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/RoundingMethods.h"
#include "app/kit/charts/XYPieChart.h"
#include "app/features/accounts/tab/BalanceHorizontalWidget.h"
#include "app/features/accounts/tab/AccountsTab.h"
#include "app/features/accounts/tab/MainBalanceViewLogic.h"
#include "app/features/accounts/tab/MainBalanceViewLogicDelegate.h"
#include "app/features/accounts/views/AccountsScreenHooks.h"
#include "app/features/accounts/views/BalanceWidgetDetailView.h"
#include "app/features/accounts/views/WidgetReportFactTableViewCell.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/controllers/UIViewActivity.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace orv {

namespace {

// setUpWidget, setHidenWidgetIndicator and collapseHeader all branch on this answer and have to
// agree: the first folds the header away on a tablet, and the other two then leave it folded and
// without an indicator.
bool headerOnPad() {
    return ui::Environment::current().isPad();
}

// The cast gives null when there is no default currency or it is of another class. loadWidget
// passes the raw pointer on for formatting, so it keeps the shared pointer in a local variable
// meanwhile.
std::shared_ptr<Currency> openDefaultCurrency() {
    return std::dynamic_pointer_cast<Currency>(ModelEnvironment::shared()->defaultCurrency());
}

// The pie chart's ring is a little thinner than its default.
constexpr double kPieInnerRadiusReduction = 0.1;

}  // namespace

// Prepares the header once its view exists; without one nothing is set up. The totals widget is
// created only if there is none yet, but the ring reduction further down is relative, so a second
// call on the same chart would take off another 0.1.
void MainBalanceViewLogic::setUpWidget() {
    auto header = widgetView();
    if (!header) {
        return;
    }
    // This measured height is what the header is later folded by and what collapseHeader gives
    // back to the table, so it has to be taken while the header still has its full size.
    widgetHeight_ = header->bounds().size.height;
    if (!horizontalWidget()) {
        auto widget =
            ui::Layouts::firstOfClass<BalanceHorizontalWidget>(BalanceHorizontalWidget::kClassName);
        if (widget) {
            widget->setFrame(header->bounds());
            widget->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                        ui::Autoresizing::FlexibleHeight);
            header->addSubview(widget);
            horizontalWidget_ = widget;
            // The button keeps this action for as long as it lives. The weak reference stops it
            // from keeping the logic alive too, and a tap after the logic is gone does nothing.
            std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
            if (auto click = widget->clickView()) {
                click->addAction(ui::ControlEvent::TouchUpInside, [weakSelf] {
                    if (auto me = std::dynamic_pointer_cast<MainBalanceViewLogic>(weakSelf.lock())) {
                        me->openChartClick();
                    }
                });
            }
        }
    }
    if (auto chart = pieChart()) {
        // From here the chart gets its slices from numberOfSlicesInPieChart, valueForSliceAtIndex
        // and colorForSliceAtIndex, which read the current totals and calculation flags on each
        // request.
        chart->setDataSource(std::static_pointer_cast<XYPieChartDataSource>(self()));
        chart->setLabelColor(cg::Color::clear());
        chart->setUserInteractionEnabled(false);
        chart->setPieInnerRadiusRatio(chart->pieInnerRadiusRatio() - kPieInnerRadiusReduction);
    }
    if (auto substrate = pieChartTitleSubstrate()) {
        auto layer = substrate->layer();
        layer->setBorderColor(UIColorOrvane::pieChartTotalBorderColor());
        layer->setBorderWidth(2);
        substrate->setBackgroundColor(UIColorOrvane::pieChartTotalBackgroundColor());
        // Half the width makes a square view a circle: 80 points wide gives a radius of 40. The
        // radius comes from the bounds at this moment and does not follow a later resize.
        layer->setCornerRadius(substrate->bounds().size.width / 2);
        substrate->setAlpha(0);
    }
    if (auto detail = widgetDetailView()) {
        detail->setHidden(true);
    }
    if (headerOnPad()) {
        // A tablet shows no header: it is folded away, though its refresh still runs.
        if (widgetConstraint_) {
            // A negative constant of the full height folds the header away: with a height of 120
            // the constants become -120 here and 0 for the table, the same pair collapseHeader
            // uses for its collapsed state.
            widgetConstraint_->setConstant(-widgetHeight_);
        }
        if (tableConstraint_) {
            tableConstraint_->setConstant(0);
        }
        header->setBackgroundColor(cg::Color::clear());
        header->setHidden(true);
    }
}

// Pushes the totals and calculation flags into each part of the header. It is to be run again
// whenever either changes, since the detail view and the totals widget hold what was last set on
// them.
void MainBalanceViewLogic::loadWidget() {
    const bool calculating = isCalculatingAssets_ || isCalculatingLiabilities_;
    if (auto detail = widgetDetailView()) {
        std::string assets;
        std::string liabilities;
        // One unfinished total is enough to switch both labels to the interim strings, so a
        // formatted amount never stands beside an interim one. With assets done and liabilities
        // still running, neither total is formatted.
        if (calculating) {
            assets = cashAssetsString();
            liabilities = cashLiabilitiesString();
        } else {
            auto currency = openDefaultCurrency();
            assets = RoundingMethods::bankingRoundingString(totalAssets_, currency.get());
            liabilities = RoundingMethods::bankingRoundingString(totalLiabilities_, currency.get());
        }
        if (auto label = detail->assetsValueLabel()) {
            label->setText(assets);
        }
        if (auto label = detail->liabilitiesValueLabel()) {
            label->setText(liabilities);
        }
        // Unlike the texts, the flags are handed over separately, so the detail view can tell
        // which of the two totals is still being worked out.
        detail->setIsCalculatingAssets(isCalculatingAssets_);
        detail->setIsCalculatingLiabilities(isCalculatingLiabilities_);
        detail->setNeedsLayout();
        detail->layoutIfNeeded();
    }
    setHidenWidgetIndicator(calculating);
    if (auto widget = horizontalWidget()) {
        widget->setTotalAssets(totalAssets_);
        widget->setTotalLiabilities(totalLiabilities_);
        widget->reloadData();
    }
    if (auto chart = pieChart()) {
        // The chart is refreshed although setHidenWidgetIndicator has just hidden it, so its
        // slices keep up with the totals.
        chart->reloadDataWithoutAnimation();
    }
}

// True hides the totals widget and shows the waiting indicator; false does the reverse. The pie
// chart is hidden in both cases.
void MainBalanceViewLogic::setHidenWidgetIndicator(bool calculating) {
    if (auto chart = pieChart()) {
        chart->setHidden(true);
    }
    if (auto widget = horizontalWidget()) {
        widget->setHidden(calculating);
    }
    // On a tablet setUpWidget has hidden the whole header, so there is no place for an indicator;
    // the widget's own state above is still updated.
    if (headerOnPad()) {
        return;
    }
    if (auto header = widgetView()) {
        if (calculating) {
            UIViewActivity::showSearchIndicatorWithText(
                *header, InterfaceLanguage::localizedString("WaitViewProcessingString"));
        } else {
            UIViewActivity::hideSearchIndicator(*header);
        }
    }
}

// Slice 0 stands for assets and slice 1 for liabilities; the value and colour methods below rely
// on this order.
uint64_t MainBalanceViewLogic::numberOfSlicesInPieChart(XYPieChart&) {
    return 2;
}

double MainBalanceViewLogic::valueForSliceAtIndex(XYPieChart&, uint64_t index) {
    // Both totals must be zero or less to count as empty, or one of them still be in calculation.
    // Assets of -5 with liabilities of 30 are not empty and give slices of 0 and 30.
    const bool empty = (totalAssets_ <= 0 && totalLiabilities_ <= 0) || isCalculatingAssets_ ||
                       isCalculatingLiabilities_;
    if (empty) {
        // Values of 0 and 1 let the second slice fill the whole ring, so an empty chart is still
        // drawn, in the neutral colour from colorForSliceAtIndex.
        return index == 0 ? 0 : 1;
    }
    const double value = index == 0 ? totalAssets_ : totalLiabilities_;
    // A negative total counts as zero, as a slice cannot have a negative size. Passing through
    // float drops precision: 16777217 becomes 16777216, which matters for proportions only, as the
    // labels are formatted from the full totals.
    return double(float(std::max(0.0, value)));
}

std::optional<cg::Color> MainBalanceViewLogic::colorForSliceAtIndex(XYPieChart&, uint64_t index) {
    // This has to stay the same condition as in valueForSliceAtIndex; otherwise the full
    // placeholder ring would be drawn in the liabilities colour.
    const bool empty = (totalAssets_ <= 0 && totalLiabilities_ <= 0) || isCalculatingAssets_ ||
                       isCalculatingLiabilities_;
    if (empty) {
        return UIColorOrvane::emptyReportColor();
    }
    return index == 0 ? UIColorOrvane::positiveValueColor() : UIColorOrvane::negativeValueColor();
}

// Wraps the report in a navigation controller and presents it with this object as transitioning
// delegate. The delegates are set before the presentation starts, because that is when the
// animator is asked for. Without a report or a screen a tap has no effect.
void MainBalanceViewLogic::openChartClick() {
    auto hooks = AccountsScreenHooks::shared();
    auto screen = viewController();
    auto report = hooks->assetsLiabilitiesReport();
    if (!report || !screen) {
        return;
    }
    auto navigation = ui::create<ui::NavigationController>(report);
    // The delegate from the hooks has precedence. It and the fallback are stored in members so
    // that they outlive this call, and a fallback left from an earlier opening is dropped first.
    reportNavigationDelegate_ = hooks->reportNavigationDelegate(*navigation);
    reportStackDelegate_.reset();
    if (!reportNavigationDelegate_) {
        // The shell's delegate, so that the report's levels move with the charts' transition.
        reportStackDelegate_ = AccountsTab::makeNavigationDelegate(navigation);
        if (reportStackDelegate_) {
            navigation->setDelegate(reportStackDelegate_);
        }
    }
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    navigation->setTransitioningDelegate(
        std::static_pointer_cast<ui::ViewControllerTransitioningDelegate>(self()));
    hooks->openReport(kAssetsLiabilitiesReportType, kReportSource);
    screen->presentViewController(navigation, true, nullptr);
}

std::shared_ptr<ui::ViewControllerAnimatedTransitioning>
MainBalanceViewLogic::animationControllerForPresentedController(
    const std::shared_ptr<ui::ViewController>&, const std::shared_ptr<ui::ViewController>&,
    const std::shared_ptr<ui::ViewController>&) {
    // The same object animates both directions, and this flag is how animateTransition tells them
    // apart.
    presentingReportController_ = true;
    return std::static_pointer_cast<ui::ViewControllerAnimatedTransitioning>(self());
}

std::shared_ptr<ui::ViewControllerAnimatedTransitioning>
MainBalanceViewLogic::animationControllerForDismissedController(
    const std::shared_ptr<ui::ViewController>&) {
    presentingReportController_ = false;
    // The window was stored when the presentation ended; the reference is given up before the
    // dismissal is animated.
    reportWindow_.reset();
    return std::static_pointer_cast<ui::ViewControllerAnimatedTransitioning>(self());
}

// animateTransition takes its own duration from here too, so the time reported to the system and
// the time animated stay equal.
double MainBalanceViewLogic::transitionDuration(const ui::TransitionContext*) const {
    return double(kReportTransitionDuration);
}

namespace {

// A label standing in for another during the transition, in the container's coordinates.
std::shared_ptr<ui::Label> copyOfLabel(const ui::Label& label, const fnd::Rect& frame) {
    auto copy = ui::create<ui::Label>(frame);
    copy->setText(label.text());
    copy->setFont(label.font());
    copy->setTextColor(label.textColor());
    copy->setTextAlignment(label.textAlignment());
    // A label without a background colour leaves the copy with its default one.
    if (auto background = label.backgroundColor()) {
        copy->setBackgroundColor(*background);
    }
    return copy;
}

// Runs inside the animation block, turning a copy into the label it is travelling towards. If the
// target has no background colour, the copy keeps the one it started with.
void takeLabelLook(ui::Label& copy, const ui::Label& target) {
    copy.setFont(target.font());
    copy.setText(target.text());
    copy.setTextColor(target.textColor());
    copy.setTextAlignment(target.textAlignment());
    if (auto background = target.backgroundColor()) {
        copy.setBackgroundColor(*background);
    }
}

std::shared_ptr<WidgetReportFactTableViewCell> factRow(const std::shared_ptr<ui::TableView>& table,
                                                       int64_t row) {
    // The row is checked before the cell is requested, since an index past the end is not valid
    // for a table: with one row, row 1 gives null. A cell of another class gives null as well.
    if (!table || table->numberOfSections() < 1 || table->numberOfRowsInSection(0) <= row) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<WidgetReportFactTableViewCell>(
        table->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
}

}  // namespace

// Morphs the header's two rows into the report's first two, or back. It places the incoming view,
// measures both sets of rows, adds copies to the container and queues their end states in
// `targets`, then hides the real tables while the copies move. Without matching rows, what remains
// is a cross-fade of the two views.
void MainBalanceViewLogic::animateTransition(ui::TransitionContext& context) {
    const bool presenting = presentingReportController_;
    const double duration = transitionDuration(&context);
    auto container = context.containerView();
    auto fromController = context.viewControllerForKey(ui::TransitionContextKey::From);
    auto toController = context.viewControllerForKey(ui::TransitionContextKey::To);
    auto fromView = fromController ? fromController->view() : nullptr;
    auto toView = toController ? toController->view() : nullptr;
    if (!container || !fromView || !toView) {
        // The transition has to be reported as finished even when there is nothing to animate;
        // otherwise it would stay open.
        context.completeTransition(!context.transitionWasCancelled());
        return;
    }
    auto chartDelegate = delegate();
    if (presenting && chartDelegate) {
        // The picture becomes a pattern background, so the incoming report already has its
        // backdrop while it fades in.
        backgroundChartImage_ = chartDelegate->createBackgroundChartView();
        if (backgroundChartImage_) {
            toView->setBackgroundColor(cg::Color::patternImage(backgroundChartImage_));
        }
    }
    toView->setFrame(context.finalFrameForViewController(toController.get()));
    toView->setAlpha(0);
    if (presenting) {
        container->addSubview(toView);
    } else {
        // When dismissing, the returning screen goes underneath, so that the fading report
        // uncovers it.
        container->insertSubviewBelow(toView, fromView.get());
    }
    // Layout must be done before any row is measured, because the start and end frames of the
    // copies are read from the real views.
    toView->layoutIfNeeded();

    // The report's first two rows and the header's.
    auto reportController = presenting ? toController : fromController;
    // What is presented is the navigation controller, whereas the table belongs to the report on
    // top of its stack.
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(reportController)) {
        reportController = navigation->topViewController();
    }
    auto hooks = AccountsScreenHooks::shared();
    auto reportTable = reportController ? hooks->reportTableView(*reportController) : nullptr;
    auto widget = horizontalWidget();
    auto widgetTable = widget ? widget->tableView() : nullptr;
    if (reportTable) {
        reportTable->reloadData();
    }
    if (widgetTable) {
        widgetTable->reloadData();
    }
    std::vector<std::shared_ptr<ui::View>> copies;
    std::vector<std::shared_ptr<ui::View>> nameCopies;
    std::vector<std::function<void()>> targets;
    const auto headerRow0 = factRow(widgetTable, 0);
    const auto headerRow1 = factRow(widgetTable, 1);
    const auto reportRow0 = factRow(reportTable, 0);
    const auto reportRow1 = factRow(reportTable, 1);
    // The report's second row may be missing: the loop then skips that pair and morphs the first
    // alone. Both header rows are required.
    if (headerRow0 && headerRow1 && reportRow0) {
        const std::shared_ptr<WidgetReportFactTableViewCell> headerRows[2] = {headerRow0,
                                                                             headerRow1};
        const std::shared_ptr<WidgetReportFactTableViewCell> reportRows[2] = {reportRow0,
                                                                             reportRow1};
        for (int i = 0; i < 2; ++i) {
            auto from = presenting ? headerRows[i] : reportRows[i];
            auto to = presenting ? reportRows[i] : headerRows[i];
            // The name labels are taken from the report's row in both directions, whichever side
            // is `from`.
            auto reportSide = reportRows[i];
            if (!from || !to) {
                continue;
            }
            auto fromSumBackground = from->sumBackgroundLabel();
            auto toSumBackground = to->sumBackgroundLabel();
            auto fromBar = from->barView();
            auto toBar = to->barView();
            if (!fromSumBackground || !toSumBackground || !fromBar || !toBar) {
                continue;
            }
            auto inContainer = [&](const ui::View& view) {
                return view.convertRectToView(view.bounds(), container.get());
            };
            // 1. The sum's background label.
            auto sumBackground = copyOfLabel(*fromSumBackground, inContainer(*fromSumBackground));
            container->addSubview(sumBackground);
            copies.push_back(sumBackground);
            // End frames are measured now and stored as values, so the animation does not depend
            // on the real rows staying in place.
            const fnd::Rect sumBackgroundTarget = inContainer(*toSumBackground);
            targets.push_back([sumBackground, toSumBackground, sumBackgroundTarget] {
                takeLabelLook(*sumBackground, *toSumBackground);
                sumBackground->setFrame(sumBackgroundTarget);
            });
            // 2. The report side's name background label, arriving at (or leaving for) the
            // place of the sum's background label.
            if (auto name = reportSide ? reportSide->nameBackgroundLabel() : nullptr) {
                fnd::Rect own = inContainer(*name);
                fnd::Rect start = own;
                fnd::Rect end = own;
                // Only the origin differs between start and end; the size stays the label's own.
                // With the sum at x 200 and the name at x 16, presenting moves the copy from 200
                // to 16, and dismissing starts it at 16.
                if (presenting) {
                    start.origin = inContainer(*fromSumBackground).origin;
                } else {
                    end.origin = sumBackgroundTarget.origin;
                }
                auto copy = copyOfLabel(*name, start);
                copy->setAlpha(presenting ? 0 : 1);
                container->addSubview(copy);
                copies.push_back(copy);
                nameCopies.push_back(copy);
                targets.push_back([copy, end] { copy->setFrame(end); });
            }
            // 3. The bar, clipping its sum label and the report side's name.
            const fnd::Rect barStart = inContainer(*fromBar);
            const fnd::Rect barEnd = inContainer(*toBar);
            auto bar = ui::create<ui::View>(barStart);
            // Clipping cuts the texts at the bar's edge while its width changes. The bar is added
            // after the two background labels and therefore covers them, so the text changes look
            // where the bar ends.
            bar->setClipsToBounds(true);
            if (auto color = fromBar->backgroundColor()) {
                bar->setBackgroundColor(*color);
            }
            bar->layer()->setCornerRadius(fromBar->layer()->cornerRadius());
            container->addSubview(bar);
            copies.push_back(bar);
            auto toBarColor = toBar->backgroundColor();
            const double toRadius = toBar->layer()->cornerRadius();
            targets.push_back([bar, barEnd, toBarColor, toRadius] {
                bar->setFrame(barEnd);
                if (toBarColor) {
                    bar->setBackgroundColor(*toBarColor);
                }
                bar->layer()->setCornerRadius(toRadius);
            });
            // 4. Inside the bar, the sum label.
            if (auto fromSum = from->sumLabel()) {
                auto toSum = to->sumLabel();
                // This copy is a child of the bar copy, so it takes the label's frame unconverted,
                // unlike the copies placed directly in the container.
                auto sum = copyOfLabel(*fromSum, fromSum->frame());
                bar->addSubview(sum);
                if (toSum) {
                    const fnd::Rect sumEnd = toSum->frame();
                    targets.push_back([sum, toSum, sumEnd] {
                        takeLabelLook(*sum, *toSum);
                        sum->setFrame(sumEnd);
                    });
                }
            }
            // 5. Inside the bar, the report side's name label, moving like its background.
            if (auto name = reportSide ? reportSide->nameLabel() : nullptr) {
                // There is no target for this copy: its place within the bar is fixed and it
                // travels with the bar. It is left out of `copies` because removing the bar
                // removes it too.
                auto copy = copyOfLabel(*name, name->frame());
                copy->setAlpha(presenting ? 0 : 1);
                bar->addSubview(copy);
                nameCopies.push_back(copy);
            }
        }
    }
    // The real rows are invisible while their copies travel, or each would be seen twice. The
    // completion block shows them again.
    for (const auto& table : {reportTable, widgetTable}) {
        if (table) {
            table->setAlpha(0);
        }
    }
    // The names fade over the second half when the report comes, the first when it goes.
    ui::View::animateWithDuration(
        duration / 2, presenting ? duration / 2 : 0, ui::AnimationOption::CurveEaseInOut,
        [nameCopies, presenting] {
            for (const auto& copy : nameCopies) {
                copy->setAlpha(presenting ? 1 : 0);
            }
        },
        nullptr);
    // The context is held strongly, so it can be completed even if the logic has gone by then; the
    // logic itself is held weakly.
    std::weak_ptr<fnd::Object> weakSelf = weak_from_this();
    std::shared_ptr<ui::TransitionContext> keep =
        context.self<ui::TransitionContext>();
    ui::View::animateWithDuration(
        duration, 0, ui::AnimationOption::CurveEaseOut,
        [targets, toView, fromView] {
            for (const auto& target : targets) {
                target();
            }
            toView->setAlpha(1);
            fromView->setAlpha(0);
        },
        [weakSelf, keep, reportTable, widgetTable, fromView, toView, copies, presenting](bool) {
            for (const auto& table : {reportTable, widgetTable}) {
                if (table) {
                    table->setAlpha(1);
                }
            }
            fromView->removeFromSuperview();
            // The outgoing view was faded to 0. After a presentation it is the accounts screen,
            // which is needed again on dismissal, so its opacity is restored once it is off the
            // container.
            fromView->setAlpha(1);
            for (const auto& copy : copies) {
                copy->removeFromSuperview();
            }
            if (keep) {
                keep->completeTransition(!keep->transitionWasCancelled());
            }
            // The cleanup above does not need the logic and has run in any case. What follows
            // concerns a finished presentation only.
            auto me = std::dynamic_pointer_cast<MainBalanceViewLogic>(weakSelf.lock());
            if (!me || !presenting) {
                return;
            }
            if (auto chartDelegate = me->delegate()) {
                me->backgroundChartImage_ = chartDelegate->createBackgroundChartView();
            }
            if (auto window = toView->window()) {
                // The backdrop moves from the report's view to the window, and the view turns
                // clear so that the window shows through. The colour copied is still the pattern
                // set before the animation, not the picture just fetched.
                if (auto color = toView->backgroundColor()) {
                    window->setBackgroundColor(*color);
                }
                toView->setBackgroundColor(cg::Color::clear());
                me->reportWindow_ = window;
            }
        });
}

// Folds the header away or brings it back by changing both constraints together. With a height of
// 120, collapsing sets -120 and 0, and expanding sets 0 and 120. On a tablet the header stays
// folded as setUpWidget left it.
void MainBalanceViewLogic::collapseHeader(bool collapse) {
    auto header = widgetView();
    if (headerOnPad() || !header) {
        return;
    }
    if (widgetConstraint_) {
        widgetConstraint_->setConstant(collapse ? -widgetHeight_ : 0);
    }
    if (tableConstraint_) {
        tableConstraint_->setConstant(collapse ? 0 : widgetHeight_);
    }
    // The constants are changed beforehand and the superview is laid out inside the animation
    // block, which is what makes the move gradual rather than a jump.
    auto root = header->superview();
    ui::View::animateWithDuration(kOfxHeaderAnimationDuration, [header, root, collapse] {
        if (root) {
            root->layoutIfNeeded();
        }
        header->setAlpha(collapse ? 0 : 1);
    });
}

}  // namespace orv
