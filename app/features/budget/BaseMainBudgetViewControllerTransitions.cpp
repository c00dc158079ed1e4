// Opening and closing the three containers over the budget grids: the cross-fade, the flight of
// a tile's pieces into a container and back, the six constraint constants that place the
// containers and the parent grid, and the containers' show and hide handlers.
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Categories.h"
#include "app/features/budget/BaseMainBudgetViewController.h"
#include "app/features/budget/BudgetCategoryContainer.h"
#include "app/kit/uikit/cells/UICollectionViewExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "app/kit/uikit/views/UIViewCopy.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TableView.h"

namespace orv {

namespace {

// As an absolute tolerance this is about 2.2e-16, so for constants of one point or more any two
// unequal values already count as different. It only lets rounding noise close to zero pass as no
// change.
constexpr double kFlightEpsilon = std::numeric_limits<double>::epsilon();

bool flightOnSplitScreen() {
    // A missing shared environment counts as not split, so on a pad flightOnFullPad() then reports
    // the full-screen case.
    auto environment = UIKitEnvironment::shared();
    return environment && environment->showOnSplitScreen();
}

bool flightOnFullPad() {
    return ui::Environment::current().isPad() && !flightOnSplitScreen();
}

// Halves away from zero.
double roundedConstant(double value) {
    return std::round(value);
}

// The flight's two ends are containers or grids; both hide and show the thing they stand for.
void hideFlightEnd(ui::View& end) {
    // The casts pick the behaviour at run time because animation() takes its ends as plain views.
    // A view of another type passes through untouched. animation() pairs this call, made before
    // the pieces take off, with showFlightEnd() in the flight's completion.
    if (auto* container = dynamic_cast<BudgetCategoryContainer*>(&end)) {
        container->hideTransitionObject();
    } else if (auto* grid = dynamic_cast<BudgetCollectionView*>(&end)) {
        grid->hideTransitionObject();
    }
}

void showFlightEnd(ui::View& end) {
    if (auto* container = dynamic_cast<BudgetCategoryContainer*>(&end)) {
        container->showTransitionObject();
    } else if (auto* grid = dynamic_cast<BudgetCollectionView*>(&end)) {
        grid->showTransitionObject();
    }
}

// The part `rect` (in points of the picture) of a picture, none when nothing of it is left.
cg::ImagePtr cropPicture(const cg::ImagePtr& picture, const fnd::Rect& rect) {
    if (!picture || rect.size.width <= 0 || rect.size.height <= 0) {
        return nullptr;
    }
    // The crop works in pixels while `rect` is in points, so each side is multiplied by the scale:
    // at scale 2, (0, 50, 320, 100) becomes (0, 100, 640, 200). A scale of zero or less is treated
    // as 1, which keeps the rectangle from collapsing.
    const double scale = picture->scale() > 0 ? picture->scale() : 1;
    return picture->imageByCroppingToPixelRect(
        fnd::Rect(rect.origin.x * scale, rect.origin.y * scale, rect.size.width * scale,
                  rect.size.height * scale));
}

double rightInset(BudgetCollectionView& grid, int64_t section) {
    // A section without insets counts as 0, so the difference animation() takes between two grids'
    // insets is defined either way.
    auto inset = grid.collectionViewInsetForSectionAtIndex(grid, section);
    return inset ? inset->right : 0;
}

}  // namespace

// MARK: - opening and closing

void BaseMainBudgetViewController::setHeaderContainerHidden(bool hidden, Completion completion) {
    // Closing leaves headerBudget set until the flight has been handed over, so two placements are
    // computed: one with the header still open, which the flight measures, and one without it from
    // the last setConstraints(). With either view missing, nothing changes and the completion
    // isn't called.
    auto grid = collectionView();
    auto header = headerCategoryContainer();
    if (!grid || !header) {
        return;
    }
    if (hidden) {
        UICollectionViewExtensions::deselectAll(*grid, false);
        loadHistogramArray();
        setConstraints();
        // The last argument, false, asks animation() to send a picture of the parent grid's tiles
        // back to the main grid. The parent grid must therefore not be hidden before this call, as
        // the picture is taken inside it.
        animationCloseView(header, grid, std::move(completion), false);
        setParentCategoryCollectionViewHidden(budgetContentType_ == kContentNone);
        setCategoryTableViewHidden(true);
        // The reset has to follow animationCloseView(): the flight's flowSection reads
        // headerBudget to choose between the main grid's income and expense sections, and without
        // it would fall back to expense.
        grid->headerBudget.reset();
    } else {
        setHeaderContainerProperty();
        loadParentCollectionArrays();
        setConstraints();
        animationOpenView(header, grid, std::move(completion), false);
    }
    header->setDisabled(false);
    setConstraints();
}

// Opens or closes the middle container. Unlike the header's close, the budget is cleared before
// the placement is computed, so the flight back is already measured against the layout without
// this container. While the container is open the header is disabled, and closing it enables the
// header again.
void BaseMainBudgetViewController::setParentCategoryContainerHidden(bool hidden,
                                                                    Completion completion) {
    auto main = collectionView();
    auto container = parentCategoryContainer();
    if (!main || !container) {
        return;
    }
    // May be null when the content type isn't kContentNone and there is no parent grid. The flight
    // helpers accept that and show or finish at once instead of flying.
    auto grid = budgetContentType_ != kContentNone ? parentCategoryCollectionView() : main;
    if (hidden) {
        UICollectionViewExtensions::deselectAll(*main, false);
        // setConstraints() tests this pointer for its parent case, so clearing it first moves the
        // parent grid up by the container's height when a header is open, from 210 to 150 with the
        // numbers given in that method.
        main->parentContainerBudget.reset();
        loadHistogramArray();
        loadParentCollectionArrays();
        setConstraints();
        animationCloseView(container, grid, std::move(completion), true);
        setParentCategoryCollectionViewHidden(true);
        setCategoryTableViewHidden(true);
    } else {
        // Opened straight from the main grid, the tile flies from there.
        if (budgetContentType_ == kContentParent &&
            previousParentCategoryBudgetContentType_ == kContentNone) {
            grid = main;
        }
        setParentContainerProperty();
        setConstraints();
        animationOpenView(container, grid, std::move(completion), true);
    }
    setConstraints();
    container->setDisabled(false);
    if (auto header = headerCategoryContainer()) {
        header->setDisabled(!hidden);
    }
}

// Closing runs at once, while opening prepares the container now and starts its flight in a later
// turn of the main queue. The parent container is disabled while this one is open; the header
// follows the same rule unless the content type is kContentParent.
void BaseMainBudgetViewController::setCategoryContainerHidden(bool hidden, Completion completion) {
    auto main = collectionView();
    auto container = categoryContainer();
    if (!main || !container) {
        return;
    }
    auto parent = parentCategoryContainer();
    auto parentGrid = parentCategoryCollectionView();
    if (hidden && budgetContentType_ == kContentParent) {
        if (parent) {
            parent->setHidden(false);
        }
        if (parentGrid) {
            parentGrid->viewDidAppear();
        }
        setParentCategoryCollectionViewHidden(false);
        // The weak pointer keeps the queued reload from extending the grid's life; if the grid is
        // gone by then, the block does nothing.
        std::weak_ptr<BudgetCollectionView> weakGrid = parentGrid;
        dispatchAsyncOnMainQueue([weakGrid] {
            if (auto shown = weakGrid.lock()) {
                shown->reloadData();
            }
        });
    } else if (!hidden && !main->parentContainerBudget && parent) {
        parent->setHidden(true);
    }
    if (parent) {
        parent->setDisabled(!hidden);
    }
    if (budgetContentType_ != kContentParent) {
        if (auto header = headerCategoryContainer()) {
            header->setDisabled(!hidden);
        }
    }
    setConstraints();
    // With a header or parent budget set, the tile belongs to the parent grid, otherwise to the
    // main grid. This is chosen before containerBudget is cleared below, which has no part in the
    // choice.
    auto grid = (main->parentContainerBudget || main->headerBudget) ? parentGrid : main;
    if (hidden) {
        UICollectionViewExtensions::deselectAll(*main, false);
        main->containerBudget.reset();
        loadHistogramArray();
        animationCloseView(container, grid, std::move(completion), true);
        setCategoryTableViewHidden(true);
        return;
    }
    setBudgetCategoryProperty();
    // Both ends are held weakly until the queued block runs. A vanished container ends the block
    // without a flight or a completion call. A vanished grid is passed on as null, and the
    // container then opens without flying pieces.
    std::weak_ptr<BudgetCategoryContainer> weakContainer = container;
    std::weak_ptr<BudgetCollectionView> weakGrid = grid;
    dispatchAsyncOnMainQueue(
        connections_.guarded([this, weakContainer, weakGrid, completion = std::move(completion)] {
            auto opening = weakContainer.lock();
            if (!opening) {
                return;
            }
            animationOpenView(opening, weakGrid.lock(), completion, true);
            // Hidden only after animationOpenView() has asked the grid for the tile's pieces, so
            // they are collected while the grid is still in place.
            setParentCategoryCollectionViewHidden(true);
        }));
}

// MARK: - the flight

void BaseMainBudgetViewController::animationOpenView(
    const std::shared_ptr<BudgetCategoryContainer>& container,
    const std::shared_ptr<BudgetCollectionView>& grid, Completion completion, bool hideFromView) {
    if (!container) {
        return;
    }
    // The container's own transition object is the key for finding the matching tile in the grid.
    // The grid supplies the start of the flight and the container its end. Without a grid
    // `fromData` stays empty, and animation() shows the container directly.
    auto object = container->transitionObject();
    std::optional<TransitionData> fromData;
    if (grid) {
        fromData = grid->transitionDataForCategory(object);
    }
    std::optional<TransitionData> toData = container->transitionData();
    animation(0, container, grid, fromData, toData, std::move(completion), hideFromView);
}

// The mirror of animationOpenView(): pieces start in the container and land in the grid. With no
// grid there is no target, so animation() just runs the completion and leaves the container as it
// is.
void BaseMainBudgetViewController::animationCloseView(
    const std::shared_ptr<BudgetCategoryContainer>& container,
    const std::shared_ptr<BudgetCollectionView>& grid, Completion completion, bool hideFromView) {
    if (!container) {
        return;
    }
    setConstraints();
    if (grid) {
        // Starts the grid transparent so that it can fade in. When `hideFromView` is false it
        // stays so for the whole flight, and the flight's completion brings it back.
        grid->setAlpha(0);
    }
    auto object = container->transitionObject();
    std::optional<TransitionData> fromData = container->transitionData();
    std::optional<TransitionData> toData;
    if (grid) {
        toData = grid->transitionDataForCategory(object);
    }
    animation(1, grid, container, fromData, toData, std::move(completion), hideFromView);
}

// Runs one flight; `kind` 0 opens and any other value closes. Two fades overlap the movement: with
// a duration of 0.5 and a fold of 0.2, the source fades from 0 to 0.2 and the target from 0.3 to
// 0.5, while the pieces move for the full 0.5. `hideFromView` false adds the picture of a whole
// section and, on closing, holds the target back until the end.
void BaseMainBudgetViewController::animation(int64_t kind, const std::shared_ptr<ui::View>& toView,
                                             const std::shared_ptr<ui::View>& fromView,
                                             const std::optional<TransitionData>& fromData,
                                             const std::optional<TransitionData>& toData,
                                             Completion completion, bool hideFromView) {
    try {
        const double duration = transtionDuration();
        const double fold = foldAnimationDuration();
        const bool opening = kind == 0;
        auto main = collectionView();
        auto parentGrid = parentCategoryCollectionView();
        auto root = view();
        if (!root || !toView) {
            if (completion) {
                completion();
            }
            return;
        }

        // 1. A picture of the flow's tiles travels between the grids when the source stays.
        const auto flowSection = [main](BudgetCollectionView& grid) -> int64_t {
            if (&grid != main.get()) {
                return 0;
            }
            auto header = main->headerBudget ? main->headerBudget->category() : nullptr;
            return header && header->isIncome() ? main->indexSectionIncome
                                                : main->indexSectionExpense;
        };
        std::shared_ptr<BudgetCollectionView> pictured;
        cg::ImagePtr picture;
        fnd::Rect pictureRect;
        int64_t picturedSection = 0;
        double pictureTop = 0;
        if (!hideFromView) {
            pictured = opening ? main : parentGrid;
            if (pictured) {
                picturedSection = flowSection(*pictured);
                pictureRect = pictured->rectForContentSection(picturedSection);
                picture = cropPicture(UICollectionViewExtensions::makeImage(*pictured, false),
                                      pictureRect);
                // Turns the section's top from content coordinates into a position within the
                // grid's visible area: a section at 600 in a grid scrolled by 450 starts at 150.
                // The grid's own origin is added later, when the picture is placed.
                pictureTop = pictureRect.origin.y - pictured->contentOffset().y;
            }
        }

        // 2.
        const auto invalidateGrids = [](const std::weak_ptr<BudgetCollectionView>& first,
                                        const std::weak_ptr<BudgetCollectionView>& second) {
            for (const auto& weak : {first, second}) {
                if (auto grid = weak.lock()) {
                    grid->collectionViewLayout()->invalidateLayout();
                }
            }
        };
        std::weak_ptr<BudgetCollectionView> weakMain = main;
        std::weak_ptr<BudgetCollectionView> weakParent = parentGrid;
        // Both layouts are refreshed before the flight, after the fade and again at landing, as
        // the grids' geometry may change with the containers. The weak pointers let the later two
        // calls skip a grid that has gone.
        invalidateGrids(weakMain, weakParent);

        // 3. The source fades out, 4. the target fades in over the flight's last part.
        std::shared_ptr<ui::View> source = fromView;
        std::shared_ptr<ui::View> target = toView;
        if (source) {
            ui::View::animateWithDuration(
                fold, 0, ui::AnimationOption::CurveEaseIn, [source] { source->setAlpha(0); },
                nullptr);
        }
        // False only when closing with a picture. There the picture stands in for the target's
        // tiles, and showing the real grid during the flight would draw them twice.
        const bool showTarget = hideFromView || opening;
        ui::View::animateWithDuration(
            fold, duration - fold,
            opening ? ui::AnimationOption::CurveEaseIn : ui::AnimationOption::CurveEaseOut,
            [source, target, showTarget] {
                if (showTarget) {
                    target->setAlpha(1);
                    target->setHidden(false);
                }
                if (source) {
                    source->setHidden(true);
                }
            },
            [source, weakMain, weakParent, invalidateGrids](bool) {
                // The source is hidden by now, so its alpha can go back to 1. Left at 0, it would
                // stay invisible when later code shows it with setHidden(false) alone.
                invalidateGrids(weakMain, weakParent);
                if (source) {
                    source->setAlpha(1);
                }
            });

        // 6. Nothing to fly: the target shows at once.
        if (!fromData || !toData) {
            // Reached when either end has no pieces to offer. The fades above have already
            // started, so alpha and visibility are set outright here, and the completion is called
            // before this method returns, not at the end of an animation.
            showFlightEnd(*target);
            showTransitionObject();
            target->setAlpha(1);
            target->setHidden(false);
            if (completion) {
                completion();
            }
            return;
        }

        // 5. The pieces fly on an overlay over the whole screen.
        hideFlightEnd(*target);
        // Covers the root's bounds so that pieces from differently nested containers and grids
        // share one coordinate space. It takes no touches itself.
        auto overlay = ui::create<ui::View>(root->bounds());
        overlay->setUserInteractionEnabled(false);
        overlay->setBackgroundColor(cg::Color::clear());
        overlay->setAccessibilityIdentifier("budget.flight");
        root->addSubview(overlay);
        flightOverlay_ = overlay;

        std::shared_ptr<ui::ImageView> pictureView;
        if (picture && pictured) {
            // The grid's frame is relative to its superview and is converted to the root for use
            // on the overlay. With a grid origin of 100 and a picture top of 150, the picture
            // starts at y = 250. A grid without a superview uses its frame as is.
            const fnd::Rect gridFrame =
                pictured->superview()
                    ? pictured->superview()->convertRectToView(pictured->frame(), root.get())
                    : pictured->frame();
            const fnd::Size size = picture->size();
            pictureView = ui::create<ui::ImageView>(fnd::Rect(
                gridFrame.origin.x, pictureTop + gridFrame.origin.y, size.width, size.height));
            pictureView->setImage(picture);
            overlay->addSubview(pictureView);
        }
        std::vector<std::pair<std::shared_ptr<ui::View>, std::shared_ptr<ui::View>>> pieces;
        // Pieces are paired by key, and a key missing or null on either side doesn't fly. Only the
        // starting piece is put on the overlay; its partner serves as a model of the final state
        // and is never added.
        for (const auto& [key, piece] : *fromData) {
            auto match = toData->find(key);
            if (!piece || match == toData->end() || !match->second) {
                continue;
            }
            // Converting from a null view follows the UIKit convention of window coordinates, so
            // both sides must deliver frames in the window's space. The partner's frame is
            // converted as well because the animation copies it onto the piece, which by then
            // lives in the overlay.
            piece->setFrame(overlay->convertRectFromView(piece->frame(), nullptr));
            overlay->addSubview(piece);
            match->second->setFrame(overlay->convertRectFromView(match->second->frame(), nullptr));
            pieces.emplace_back(piece, match->second);
        }
        std::shared_ptr<BudgetCollectionView> other;
        if (pictured) {
            // The grid at the far end of the picture's flight: the parent grid when the main grid
            // was pictured, and the main grid otherwise.
            other = pictured == main ? parentGrid : main;
        }
        ui::View::animateWithDuration(
            duration, 0, ui::AnimationOption::CurveEaseOut,
            [pieces, pictureView, other, pictured, picturedSection, root, flowSection] {
                for (const auto& [piece, place] : pieces) {
                    UIViewCopy::copyMainPropertyFrom(*piece, *place);
                }
                if (pictureView && other) {
                    const int64_t otherSection = flowSection(*other);
                    const fnd::Rect otherFrame =
                        other->superview()
                            ? other->superview()->convertRectToView(other->frame(), root.get())
                            : other->frame();
                    // The difference in right insets shifts the picture so that its tiles line up
                    // with those of the other grid: an origin of 0 with insets of 40 there and 15
                    // here gives x = 25.
                    const double x = otherFrame.origin.x + (rightInset(*other, otherSection) -
                                                            rightInset(*pictured, picturedSection));
                    // The same sum as for the start, taken for the other grid: origin plus section
                    // top minus scroll offset. The size is kept, so the picture moves without
                    // stretching.
                    const double y = otherFrame.origin.y +
                                     other->rectForContentSection(otherSection).origin.y -
                                     other->contentOffset().y;
                    const fnd::Size size = pictureView->frame().size;
                    pictureView->setFrame(fnd::Rect(x, y, size.width, size.height));
                }
            },
            connections_.guarded([this, target, overlay, weakMain, weakParent, invalidateGrids,
                                  completion = std::move(completion), opening, hideFromView](bool) {
                invalidateGrids(weakMain, weakParent);
                // The real content is made visible before the overlay goes, so there is no moment
                // with neither on screen. The main grid's own object is shown too, even when the
                // target was a container.
                showFlightEnd(*target);
                showTransitionObject();
                // A copy of the list is walked because removeFromSuperview() changes the overlay's
                // children during the loop.
                const auto pieces = overlay->subviews();
                for (const auto& piece : pieces) {
                    if (piece) {
                        piece->removeFromSuperview();
                    }
                }
                overlay->removeFromSuperview();
                if (completion) {
                    completion();
                }
                // Brings back the grid that animationCloseView() made transparent and that the
                // fade skipped because `showTarget` was false.
                if (!hideFromView && !opening) {
                    target->setAlpha(1);
                    target->setHidden(false);
                }
            }));
    } catch (const std::exception& error) {
        // A standard exception ends here, so the callers still go on to their closing
        // setConstraints() and to enabling the containers.
        OV_LOG_DEBUG(error.what());
    }
}

// MARK: - placement

void BaseMainBudgetViewController::setConstraints() {
    // Computes all six constants from the current frames and from which budgets are set, then
    // applies them together. It is all or nothing: one missing view or constraint leaves the
    // others unchanged. Calling it repeatedly is cheap, because a pass that finds the same values
    // skips the layout.
    auto header = headerCategoryContainer();
    auto holder = header ? header->superview() : nullptr;
    auto parent = parentCategoryContainer();
    auto main = collectionView();
    // The order here must match `values` below, since the two are paired by index; index 2, the
    // parent grid's top, is also used by the mask check at the end.
    std::shared_ptr<ui::LayoutConstraint> constraints[6] = {
        parentCategoryContainerTopLayoutConstraints(),
        parentCategoryContainerLeadingLayoutConstraints(),
        parentCollectionTopLayoutConstraints(),
        parentCollectionLeadingLayoutConstraints(),
        categoryContainerTopLayoutConstraints(),
        categoryContainerLeadingLayoutConstraint()};
    if (!header || !holder || !parent || !main ||
        std::any_of(std::begin(constraints), std::end(constraints),
                    [](const auto& constraint) { return !constraint; })) {
        return;
    }
    double remembered[6];
    for (int i = 0; i < 6; ++i) {
        remembered[i] = constraints[i]->constant();
    }
    const fnd::Rect H = holder->frame();
    const double h = header->frame().size.height;
    const double parentHeight = parent->frame().size.height;
    const bool hasHeader = static_cast<bool>(main->headerBudget);
    const bool hasParent = static_cast<bool>(main->parentContainerBudget);
    const bool fullPad = flightOnFullPad();

    double parentTop = 0;
    double parentLeading = 0;
    double gridLeading = 0;
    // Take a holder at (0, 100) with height 60 and containers 60 high. With a header, the parent
    // container goes below it at 160, indented by 60 on a full pad or 30 elsewhere. Without one,
    // it takes the header's place at 100 with no indent.
    if (hasHeader) {
        parentTop = H.origin.y + H.size.height;
        parentLeading = H.origin.x + (fullPad ? roundedConstant(h) : roundedConstant(h / 2));
        // The grid is indented by half the holder's height from whatever sits above it. In the
        // same example off a full pad, that is 30 + 30 = 60 under an open parent container, and 0
        // + 30 = 30 under the header alone.
        gridLeading =
            (hasParent ? parentLeading : H.origin.x) + roundedConstant(H.size.height * 0.5);
    } else {
        parentTop = H.origin.y;
        parentLeading = H.origin.x;
        gridLeading = parentLeading + roundedConstant(H.size.height * 0.5);
    }
    if (ui::Environment::current().isPad() && flightOnSplitScreen()) {
        // On a split pad, fixed indents replace the computed ones. This comes after the branches
        // above so that it overrides both, while the tops and the category container's leading
        // keep their computed values.
        gridLeading = 0;
        parentLeading = hasHeader ? 30 : 15;
    }
    // The grid starts 10 points above the lower edge of the container over it: 160 + 60 - 10 = 210
    // below an open parent container, or 100 + 60 - 10 = 150 below the header.
    const double gridTop = hasParent ? parentTop + parentHeight - 10 : H.origin.y + h - 10;
    const double categoryTop = parentTop + (hasParent ? parentHeight : 0);
    double categoryLeading = H.origin.x;
    // Each indent step is the parent container's height used as a width. With a height of 60 the
    // category container starts at 0 with nothing open, at 60 with one or both open, and at 120
    // with both open on a full pad.
    if (hasParent || hasHeader) {
        categoryLeading += parentHeight;
        if (fullPad && hasParent && hasHeader) {
            categoryLeading += parentHeight;
        }
    }
    const double values[6] = {parentTop,   parentLeading, gridTop,
                              gridLeading, categoryTop,   categoryLeading};
    bool changed = false;
    for (int i = 0; i < 6; ++i) {
        if (std::fabs(values[i] - remembered[i]) >= kFlightEpsilon) {
            changed = true;
        }
        if (values[i] != remembered[i]) {
            constraints[i]->setConstant(values[i]);
        }
    }
    if (!changed) {
        return;
    }
    ++constraintLayouts_;
    // The collection layout is invalidated before the forced pass so that the pass works with the
    // new constants, and the frames are current for callers that measure a flight next.
    main->collectionViewLayout()->invalidateLayout();
    if (auto root = view()) {
        root->layoutIfNeeded();
    }
    // The mask is rebuilt only when the grid's top has moved, and after the layout pass, so the
    // grid already has its new position.
    if (std::fabs(gridTop - remembered[2]) >= kFlightEpsilon) {
        if (auto parentGrid = parentCategoryCollectionView()) {
            parentGrid->createMask();
        }
    }
}

// MARK: - the containers' companions

void BaseMainBudgetViewController::setParentCategoryCollectionViewHidden(bool hidden) {
    // The grid and its placeholder change together, so neither is left on screen alone.
    // viewDidAppear() runs on every call that shows the grid, even if it was visible already.
    auto grid = parentCategoryCollectionView();
    if (grid) {
        grid->setHidden(hidden);
    }
    if (auto holder = parentCategoryCollectionViewPlaceholder()) {
        holder->setHidden(hidden);
    }
    if (grid && !hidden) {
        grid->viewDidAppear();
    }
}

void BaseMainBudgetViewController::setCategoryTableViewHidden(bool hidden) {
    auto table = categoryTableView();
    if (!table) {
        return;
    }
    table->setHidden(hidden);
    // The table's superview follows the table, so an empty frame isn't left over the grids. Cells
    // are reloaded only on showing.
    if (auto holder = table->superview()) {
        holder->setHidden(hidden);
    }
    if (!hidden) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
    }
}

void BaseMainBudgetViewController::showTransitionObjectHeaderContainer() {
    // The arrays are loaded before the grid can be shown, since showing it calls viewDidAppear().
    loadParentCollectionArrays();
    auto parent = parentCategoryContainer();
    auto header = headerCategoryContainer();
    // With the parent container hidden, the grid belongs to the header and follows its visibility,
    // a missing header meaning hidden. With the parent container visible or absent, the grid is
    // shown.
    if (parent && parent->isHidden()) {
        setParentCategoryCollectionViewHidden(header ? header->isHidden() : true);
    } else {
        setParentCategoryCollectionViewHidden(false);
    }
}

void BaseMainBudgetViewController::hideTransitionObjectHeaderContainer() {
    setParentCategoryCollectionViewHidden(true);
}

void BaseMainBudgetViewController::showTransitionObjectParentContainer() {
    loadParentCollectionArrays();
    auto parent = parentCategoryContainer();
    // The grid follows its container: when the parent container is hidden or missing, the grid
    // stays hidden even though this is the show handler.
    setParentCategoryCollectionViewHidden(parent ? parent->isHidden() : true);
}

void BaseMainBudgetViewController::hideTransitionObjectParentContainer() {
    setParentCategoryCollectionViewHidden(true);
}

void BaseMainBudgetViewController::showTransitionObjectCategoryContainer() {
    auto container = categoryContainer();
    // Shows the table only while its container is visible, so a close that ends with the container
    // hidden doesn't bring the table back.
    setCategoryTableViewHidden(container ? container->isHidden() : true);
}

void BaseMainBudgetViewController::hideTransitionObjectCategoryContainer() {
    setCategoryTableViewHidden(true);
}

// MARK: - the screen as a flight's end

std::optional<BaseMainBudgetViewController::TransitionData>
BaseMainBudgetViewController::transitionDataForCategory(
    const std::shared_ptr<Categories>& category) {
    // The screen answers for the main grid, so a caller can use it as a flight's end like a grid
    // or container. Without a grid the result is empty, the same value animation() reads as
    // nothing to fly.
    auto grid = collectionView();
    return grid ? grid->transitionDataForCategory(category) : std::nullopt;
}

std::optional<BaseMainBudgetViewController::TransitionData>
BaseMainBudgetViewController::transitionData() {
    auto grid = collectionView();
    return grid ? grid->transitionData() : std::nullopt;
}

void BaseMainBudgetViewController::showTransitionObject() {
    // animation() calls this at the end of each flight and also when there is nothing to fly, so
    // the main grid's object comes back whichever view was the target.
    if (auto grid = collectionView()) {
        grid->showTransitionObject();
    }
}

void BaseMainBudgetViewController::hideTransitionObject() {
    if (auto grid = collectionView()) {
        grid->hideTransitionObject();
    }
}

}  // namespace orv
