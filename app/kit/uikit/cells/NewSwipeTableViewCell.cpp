/*
 * Turns a horizontal pan into a revealed width and a resting state, 0 closed or 1 open. Setup in
 * awakeFromNib connects the pan recognizer and the panel's clicks; a drag then passes through
 * gestureRecognizerShouldBegin, panGestureHandler and, on release, setCurrentState. The width has
 * no field of its own: it is read from and written to the constraint's constant. expectedState_ is
 * where the current drag is heading, while currentState_ changes only when the row settles.
 */
#include "app/kit/uikit/cells/NewSwipeTableViewCell.h"

#include <algorithm>
#include <cmath>

#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIViewConstraints.h"
#include "app/kit/uikit/views/UIViewLayer.h"

namespace orv {

NewSwipeTableViewCell::~NewSwipeTableViewCell() {
    // The panel is shared and may outlive the cell, so its handler is dropped here.
    if (rightButtonsPanel) {
        rightButtonsPanel->setButtonClickHandler(nullptr);
    }
}

void NewSwipeTableViewCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    // The cell owns the recognizer, and the recognizer owns its action; a strong capture would
    // form a cycle and keep the cell alive.
    std::weak_ptr<NewSwipeTableViewCell> weakCell = self<NewSwipeTableViewCell>();
    panGestureRecognizer_ = ui::create<ui::PanGestureRecognizer>();
    panGestureRecognizer_->addAction([weakCell](ui::GestureRecognizer& recognizer) {
        if (auto cell = weakCell.lock()) {
            cell->panGestureHandler(static_cast<ui::PanGestureRecognizer&>(recognizer));
        }
    });
    panGestureRecognizer_->setDelegate(
        std::static_pointer_cast<ui::GestureRecognizerDelegate>(self<NewSwipeTableViewCell>()));
    contentView()->addGestureRecognizer(panGestureRecognizer_);

    if (rightButtonsPanel) {
        rightButtonsPanel->setButtonClickHandler([weakCell](int64_t index, int32_t type) {
            auto cell = weakCell.lock();
            if (!cell) {
                return;
            }
            if (auto delegate = cell->delegate()) {
                delegate->newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(*cell, index,
                                                                                   type);
            }
        });
    }
    if (auto title = titleLabel()) {
        title->setFont(textLabel()->font());
    }
    currentState_ = 0;
    // The row starts closed whatever constant the layout was designed with.
    if (cellContentViewRightSpaceConstraint &&
        cellContentViewRightSpaceConstraint->constant() != 0) {
        cellContentViewRightSpaceConstraint->setConstant(0);
    }
    if (cellContentView) {
        UIViewConstraints::updateRTLConstraintsIsNeed(*cellContentView);
    }
}

bool NewSwipeTableViewCell::gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) {
    if (&recognizer != panGestureRecognizer_.get()) {
        return true;
    }
    fnd::Point translation = panGestureRecognizer_->translationInView(this);
    // Ties count as vertical: a translation of (10, 10) is refused, (12, -5) goes on to the
    // delegate. Refusing leaves vertical drags to the enclosing table's scrolling.
    if (std::fabs(translation.x) <= std::fabs(translation.y)) {
        return false;
    }
    auto delegate = this->delegate();
    if (!delegate) {
        return true;
    }
    return delegate->newSwipeTableViewCellShouldBeginSwipe(*this).value_or(true);
}

double NewSwipeTableViewCell::revealedWidth() const {
    return cellContentViewRightSpaceConstraint ? cellContentViewRightSpaceConstraint->constant()
                                               : 0;
}

double NewSwipeTableViewCell::panelWidth() const {
    if (!rightButtonsPanel) {
        return 0;
    }
    // The constraint's constant is current even before a layout pass, whereas the frame may still
    // hold the old width.
    if (const auto& width = rightButtonsPanel->widthConstraint()) {
        return width->constant();
    }
    return rightButtonsPanel->frame().width();
}

void NewSwipeTableViewCell::applyRevealedWidth(double width) {
    if (cellContentViewRightSpaceConstraint) {
        cellContentViewRightSpaceConstraint->setConstant(width);
    }
}

void NewSwipeTableViewCell::panGestureHandler(ui::PanGestureRecognizer& recognizer) {
    if (disabledSwipe_) {
        return;
    }
    const bool rightToLeft = UIViewLayer::isRightToLeftLayoutDirection(*this);
    switch (recognizer.state()) {
        case ui::GestureRecognizerState::Began: {
            if (rightButtonsPanel && rightButtonsPanel->needUpdateButtonsConstraints()) {
                rightButtonsPanel->updateButtonsConstraints();
            }
            // With a panel of 150 points, a drag from closed must reveal about 60 to open the row,
            // and one from open must keep about 90 to leave it open.
            swipeCoefficient_ = currentState_ == 0 ? double(0.4f) : double(0.6f);
            expectedState_ = currentState_;
            if (auto delegate = this->delegate()) {
                delegate->newSwipeTableViewCellBeginSwiping(*this);
            }
            break;
        }
        case ui::GestureRecognizerState::Changed: {
            double tx = recognizer.translationInView(contentView().get()).x;
            // Zeroing the translation makes the next tx a step since this event; otherwise the
            // distance already applied would be added again.
            recognizer.setTranslation({0, 0}, contentView().get());
            if (currentState_ == 0 && expectedState_ == 0) {
                // The first movement only decides where the drag is heading.
                bool revealing = rightToLeft ? tx > 0 : tx < 0;
                // This event's movement is dropped. A drag the wrong way leaves 0 here, so the
                // next event decides again.
                expectedState_ = revealing && panelWidth() > 0 ? 1 : 0;
            } else if (expectedState_ == 1) {
                double width = rightToLeft ? revealedWidth() + tx : revealedWidth() - tx;
                // With 150 of 160 points revealed, a further 20 gives 170 and is held at 160. The
                // inner max keeps the upper bound from falling below the lower, which std::clamp
                // requires.
                applyRevealedWidth(std::clamp(width, 0.0, std::max(0.0, panelWidth())));
            }
            swipeInProgress();
            break;
        }
        case ui::GestureRecognizerState::Ended: {
            int end = expectedState_;
            if (expectedState_ == 1 && revealedWidth() < panelWidth() * swipeCoefficient_) {
                end = 0;
            }
            setCurrentState(end, true, nullptr);
            // The delegate hears of the end as the animation starts, not when it finishes;
            // currentState() already gives the new state.
            if (auto delegate = this->delegate()) {
                delegate->newSwipeTableViewCellEndSwiping(*this);
            }
            break;
        }
        case ui::GestureRecognizerState::Cancelled: {
            setCurrentState(0, false, nullptr);
            if (auto delegate = this->delegate()) {
                delegate->newSwipeTableViewCellEndSwiping(*this);
            }
            break;
        }
        default:
            break;
    }
}

void NewSwipeTableViewCell::setCurrentState(int state, bool animated, Completion completion) {
    // Set before the move, so swipeInProgress overrides and the delegate see the state the row is
    // going to.
    currentState_ = state;
    std::weak_ptr<NewSwipeTableViewCell> weakCell = self<NewSwipeTableViewCell>();
    auto position = [weakCell, state] {
        auto cell = weakCell.lock();
        if (!cell) {
            return;
        }
        cell->applyRevealedWidth(state == 1 ? cell->panelWidth() : 0);
        // Laying out inside the block is what animates the constraint change; without it the row
        // would jump at the next layout pass.
        cell->layoutIfNeeded();
        cell->swipeInProgress();
    };
    if (!animated) {
        position();
        // Without animation the completion runs before this call returns.
        if (completion) {
            completion(true);
        }
        return;
    }
    ui::View::animateWithDuration(
        0.2, 0, ui::AnimationOption::CurveEaseOut | ui::AnimationOption::AllowUserInteraction,
        position, std::move(completion));
}

void NewSwipeTableViewCell::prepareForReuse() {
    BaseTableCell::prepareForReuse();
    // Closes without telling the delegate. object_, delegate_ and disabledSwipe_ keep their values
    // for the next use.
    setCurrentState(0, false, nullptr);
}

void NewSwipeTableViewCell::applySurfaceColor() {
    if (cellContentView) {
        const cg::Color surface = UIColorOrvane::popoverColor();
        // Zero alpha is read as the theme naming no colour.
        cellContentView->setBackgroundColor(surface.alpha() > 0 ? surface : cg::Color::white());
    }
}

void NewSwipeTableViewCell::applyTheme() {
    BaseTableCell::applyTheme();
    if (rightButtonsPanel) {
        rightButtonsPanel->applyTheme();
    }
}

}  // namespace orv
