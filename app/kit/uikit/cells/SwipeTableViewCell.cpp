/*
 * Slides a table row sideways to uncover a button panel at either edge, and settles it open or
 * closed when the drag ends. The pan recognizer asks gestureRecognizerShouldBegin(), then feeds
 * handlePanGestureRecognizer(), which turns finger travel into a content position for
 * moveSubviewForPointX() and ends in setCurrentStatus(). The shared state is currentStatus_: 0 is
 * closed, 1 has the left panel open, 2 the right. The content view's x is the live position:
 * positive uncovers the left panel, negative the right. Layout and reuse go through
 * setCurrentStatus() too, so the row's position follows the stored status.
 */
#include "app/kit/uikit/cells/SwipeTableViewCell.h"

#include <cmath>

#include "app/kit/uikit/cells/EasingEquation.h"

namespace orv {

void SwipeTableViewCell::didInit() {
    BaseTableCell::didInit();
    currentStatus_ = 0;
    // The cell owns the panels and the recognizer, so their handlers hold it weakly; a strong
    // capture would form a cycle and keep the cell alive.
    std::weak_ptr<SwipeTableViewCell> weakCell = self<SwipeTableViewCell>();
    auto pan = ui::create<ui::PanGestureRecognizer>();
    pan->addAction([weakCell](ui::GestureRecognizer& recognizer) {
        if (auto cell = weakCell.lock()) {
            cell->handlePanGestureRecognizer(static_cast<ui::PanGestureRecognizer&>(recognizer));
        }
    });
    pan->setDelegate(
        std::static_pointer_cast<ui::GestureRecognizerDelegate>(self<SwipeTableViewCell>()));
    addGestureRecognizer(pan);
    panGestureRecognizer_ = pan;

    const fnd::Size size = frame().size;
    // Both panels start with no width, the right one just past the right edge. While a panel's
    // width is 0, a drag toward it has no travel and cannot open it.
    leftButtonsPanel_ = ui::create<ButtonsPanel>(fnd::Rect(0, 0, 0, size.height));
    rightButtonsPanel_ = ui::create<ButtonsPanel>(fnd::Rect(size.width, 0, 0, size.height));
    // The flexible margin faces the row's far side, which keeps each panel at its own edge when
    // the row is resized.
    leftButtonsPanel_->setAutoresizingMask(ui::Autoresizing::FlexibleHeight |
                                           ui::Autoresizing::FlexibleRightMargin);
    rightButtonsPanel_->setAutoresizingMask(ui::Autoresizing::FlexibleHeight |
                                            ui::Autoresizing::FlexibleLeftMargin);
    for (const auto& panel : {leftButtonsPanel_, rightButtonsPanel_}) {
        panel->setBackgroundColor(cg::Color::clear());
        panel->setAlpha(1);
        addSubview(panel);
        // The panels lie behind the content, so moving the content aside is what uncovers them.
        sendSubviewToBack(panel.get());
    }
    leftButtonsPanel_->setButtonClickHandler([weakCell](int64_t index, int32_t type) {
        auto cell = weakCell.lock();
        if (!cell) {
            return;
        }
        if (auto delegate = cell->delegate()) {
            delegate->swipeTableViewCellLeftButtonsPanelClickedButtonIndex(*cell, index, type);
        }
    });
    rightButtonsPanel_->setButtonClickHandler([weakCell](int64_t index, int32_t type) {
        auto cell = weakCell.lock();
        if (!cell) {
            return;
        }
        if (auto delegate = cell->delegate()) {
            delegate->swipeTableViewCellRightButtonsPanelClickedButtonIndex(*cell, index, type);
        }
    });
    // Both direction bits: kDirectionRight (1) plus kDirectionLeft (2).
    supportedDirection_ = 3;
    setHideDelayTouchInContent(true);
}

bool SwipeTableViewCell::gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) {
    auto pan = panGestureRecognizer();
    // Other recognizers are let through. This also covers an expired panGestureRecognizer_: its
    // null never equals the recognizer's address, so pan is not null below.
    if (&recognizer != pan.get()) {
        return true;
    }
    fnd::Point translation = pan->translationInView(pan->view().get());
    // Only a mostly horizontal drag is taken; a tie, such as 5 across and 5 down, is refused and
    // left to the table's scrolling.
    if (std::fabs(translation.x) <= std::fabs(translation.y)) {
        return false;
    }
    auto delegate = this->delegate();
    return !delegate || delegate->swipeTableViewCellShouldBeginSwipe(*this).value_or(true);
}

double SwipeTableViewCell::contentLeft() const {
    return contentView()->frame().origin.x;
}

// Began records the limits that the later states read, so it has to come first. Changed moves the
// row; Ended and Cancelled move it once more and then choose the status to settle in.
void SwipeTableViewCell::handlePanGestureRecognizer(ui::PanGestureRecognizer& recognizer) {
    const double width = frame().width();
    const auto state = recognizer.state();
    if (state == ui::GestureRecognizerState::Began) {
        double touchX = recognizer.locationInView(this).x;
        // The room the finger has on each side of the touch. In a row 320 wide touched at x = 240,
        // that is 240 leftward and 80 rightward.
        leftDirectionMaxPanOffset_ = touchX;
        rightDirectionMaxPanOffset_ = width - touchX;
        panOffsetStartValue_ = contentLeft();
        const double left = leftButtonsPanelWidth();
        const double right = rightButtonsPanelWidth();
        // The travel allowed each way. An open row can close by its panel's width, or be pulled 20
        // further open. A closed row can go 20 past a panel's width, so a panel of 80 allows 100,
        // but a missing panel allows 0.
        switch (currentStatus_) {
            case 1:
                leftDirectionChangeInValue_ = left;
                rightDirectionChangeInValue_ = 20;
                break;
            case 2:
                leftDirectionChangeInValue_ = 20;
                rightDirectionChangeInValue_ = right;
                break;
            default:
                leftDirectionChangeInValue_ = right > 0 ? right + 20 : right;
                rightDirectionChangeInValue_ = left > 0 ? left + 20 : left;
                break;
        }
        if (auto delegate = this->delegate()) {
            delegate->swipeTableViewCellBeginSwiping(*this);
        }
        return;
    }
    if (state != ui::GestureRecognizerState::Changed &&
        state != ui::GestureRecognizerState::Ended &&
        state != ui::GestureRecognizerState::Cancelled) {
        return;
    }
    const double tx = recognizer.translationInView(recognizer.view().get()).x;
    const bool leftward = tx < 0;
    const uint64_t bit = leftward ? kDirectionLeft : kDirectionRight;
    // The supported directions bind a closed row only; an open one can still be dragged shut
    // either way.
    const bool unsupported = currentStatus_ == 0 && (supportedDirection_ & bit) == 0;
    if (unsupported) {
        // A single drag can reverse past its starting point, so the row is put back instead of
        // being left where the supported direction had taken it.
        moveSubviewForPointX(panOffsetStartValue_);
    } else {
        float change = float(leftward ? leftDirectionChangeInValue_ : rightDirectionChangeInValue_);
        float duration = float(leftward ? leftDirectionMaxPanOffset_ : rightDirectionMaxPanOffset_);
        // Finger distance serves as the curve's time, the room measured at Began as its duration
        // and the allowed travel as its change. Movement is added to the starting position, so a
        // drag on an open row continues from there.
        double movement =
            EasingEquation::easeInOutQuadForValue(float(std::fabs(tx)), 0, change, duration);
        moveSubviewForPointX(leftward ? panOffsetStartValue_ - movement
                                      : panOffsetStartValue_ + movement);
    }
    if (state == ui::GestureRecognizerState::Changed || unsupported) {
        return;
    }
    // Flooring makes the threshold strict: with a panel of 80 the limit is 48, so content at 47.6
    // counts as 47 and closes. At most one of l and r is positive.
    const double l = std::floor(float(contentLeft()));
    const double r = std::floor(float(-contentLeft()));
    int end = 0;
    // A flick, above 640 points a second for a row 320 wide, skips the 60 % test. It opens the
    // panel on the side already uncovered if the drag went that way from closed or from that same
    // panel; otherwise the row closes.
    if (std::fabs(recognizer.velocityInView(this).x) > 2 * width) {
        if (l > 0 && tx > 0) {
            end = currentStatus_ == 0 || currentStatus_ == 1 ? 1 : 0;
        } else if (r > 0 && tx < 0) {
            end = currentStatus_ == 0 || currentStatus_ == 2 ? 2 : 0;
        }
    } else if (l >= 0.6 * leftButtonsPanelWidth() && leftButtonsPanelWidth() > 0) {
        end = 1;
    } else if (r >= 0.6 * rightButtonsPanelWidth() && rightButtonsPanelWidth() > 0) {
        end = 2;
    }
    setCurrentStatus(end, true, nullptr);
    if (auto delegate = this->delegate()) {
        delegate->swipeTableViewCellEndSwiping(*this);
    }
}

void SwipeTableViewCell::moveSubviewForPointX(double x) {
    // Taken once before the loop, because moving the content view changes contentLeft(). Being a
    // difference from the current position, it makes a repeated call with the same x move nothing.
    const double dx = x - contentLeft();
    for (const auto& view : subviews()) {
        // The panels are placed separately below, while the backgrounds and views at most 2 high
        // stay where they are.
        if (view == leftButtonsPanel_ || view == rightButtonsPanel_ || view == backgroundView() ||
            view == selectedBackgroundView() || view->frame().height() <= 2) {
            continue;
        }
        fnd::Rect moved = view->frame();
        moved.origin.x += dx;
        view->setFrame(moved);
    }
    const double width = frame().width();
    const double leftWidth = leftButtonsPanelWidth();
    fnd::Rect left = leftButtonsPanel_->bounds();
    // The panel travels with the content's edge until fully shown, then stops. With a width of 80,
    // x = 30 puts it at -50 and x = 90 at 0.
    left.origin.x = x < leftWidth ? x - leftWidth : 0;
    left.origin.y = 0;
    leftButtonsPanel_->setFrame(left);

    const double rightWidth = rightButtonsPanelWidth();
    const double pulled = -x;
    fnd::Rect right = rightButtonsPanel_->bounds();
    right.origin.y = 0;
    // The mirror image: in a row 320 wide with a panel of 80, x = -30 puts it at 290 and x = -100
    // holds it at 240.
    right.origin.x = pulled < rightWidth ? width - pulled : width - rightWidth;
    rightButtonsPanel_->setFrame(right);
    setNeedsDisplay();
}

void SwipeTableViewCell::setCurrentStatus(int status, bool animated, Completion completion) {
    // Stored before any movement, so isPanelOpened() reports the new state while the animation
    // still runs. A cell with no superview only records the status, without running the
    // completion; layoutSubviews() positions it later.
    currentStatus_ = status;
    if (!superview()) {
        return;
    }
    double target = 0;
    switch (status) {
        case 0:
            target = 0;
            break;
        case 1:
            target = leftButtonsPanelWidth();
            break;
        case 2:
            target = -rightButtonsPanelWidth();
            break;
        default:
            return;
    }
    if (!animated) {
        moveSubviewForPointX(target);
        if (completion) {
            completion(true);
        }
        return;
    }
    std::weak_ptr<SwipeTableViewCell> weakCell = self<SwipeTableViewCell>();
    ui::AnimationOptions options =
        ui::AnimationOption::AllowUserInteraction |
        (status == 0 ? ui::AnimationOption::CurveEaseOut : ui::AnimationOption::CurveEaseInOut);
    ui::View::animateWithDuration(
        0.2, 0, options,
        [weakCell, target] {
            if (auto cell = weakCell.lock()) {
                cell->moveSubviewForPointX(target);
            }
        },
        std::move(completion));
}

void SwipeTableViewCell::layoutSubviews() {
    BaseTableCell::layoutSubviews();
    // The base layout may put the content view back at its normal place, so the stored status is
    // applied again after it, without animation.
    setCurrentStatus(currentStatus_, false, nullptr);
}

void SwipeTableViewCell::prepareForReuse() {
    BaseTableCell::prepareForReuse();
    // A recycled cell must not show its next row with the previous row's panel open.
    setCurrentStatus(0, false, nullptr);
}

}  // namespace orv
