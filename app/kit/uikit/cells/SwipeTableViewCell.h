#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/ButtonsPanel.h"
#include "app/kit/uikit/cells/OVOpenablePanelCell.h"
#include "platform/ui/PanGestureRecognizer.h"

namespace orv {

class SwipeTableViewCell;

// What a two-panel swipe row tells its screen; every call is optional.
class SwipeTableViewCellDelegate {
public:
    virtual ~SwipeTableViewCellDelegate() = default;
    // Asked before a horizontal drag begins; none means yes.
    virtual std::optional<bool> swipeTableViewCellShouldBeginSwipe(SwipeTableViewCell&) {
        return std::nullopt;
    }
    virtual void swipeTableViewCellBeginSwiping(SwipeTableViewCell&) {}
    virtual void swipeTableViewCellEndSwiping(SwipeTableViewCell&) {}
    virtual void swipeTableViewCellLeftButtonsPanelClickedButtonIndex(SwipeTableViewCell&,
                                                                      int64_t /*index*/,
                                                                      int32_t /*type*/) {}
    virtual void swipeTableViewCellRightButtonsPanelClickedButtonIndex(SwipeTableViewCell&,
                                                                       int64_t /*index*/,
                                                                       int32_t /*type*/) {}
};

// The earlier swipe row: a panel on each side, uncovered by moving the
// row's views by frame with the drag damped by an ease-in-out curve. A flick
// (faster than twice the row width a second) opens toward the side moved;
// otherwise a panel opens when 60 % of it shows. The delegate is held
// weakly: screens hold their rows, so a strong one would make a cycle.
class SwipeTableViewCell : public BaseTableCell,
                           public ui::GestureRecognizerDelegate,
                           public OVOpenablePanelCell {
public:
    static constexpr const char* kClassName = "SwipeTableViewCell";
    using Completion = std::function<void(bool finished)>;
    // Bits of supportedDirection.
    static constexpr uint64_t kDirectionRight = 1;  // reveals the left panel
    static constexpr uint64_t kDirectionLeft = 2;   // reveals the right panel

    using BaseTableCell::BaseTableCell;

    int currentStatus() const { return currentStatus_; }
    void setCurrentStatus(int status, bool animated, Completion completion);
    bool isPanelOpened() const override { return currentStatus_ == 1 || currentStatus_ == 2; }

    std::shared_ptr<SwipeTableViewCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<SwipeTableViewCellDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    uint64_t supportedDirection() const { return supportedDirection_; }
    void setSupportedDirection(uint64_t direction) { supportedDirection_ = direction; }
    std::shared_ptr<void> object() const override { return object_; }
    void setObject(std::shared_ptr<void> object) { object_ = std::move(object); }

    const std::shared_ptr<ButtonsPanel>& leftButtonsPanel() const { return leftButtonsPanel_; }
    const std::shared_ptr<ButtonsPanel>& rightButtonsPanel() const { return rightButtonsPanel_; }
    double leftButtonsPanelWidth() const { return leftButtonsPanel_->frame().width(); }
    double rightButtonsPanelWidth() const { return rightButtonsPanel_->frame().width(); }
    std::shared_ptr<ui::PanGestureRecognizer> panGestureRecognizer() const {
        return panGestureRecognizer_.lock();
    }

    // The drag's bookkeeping, set when a drag begins.
    double leftDirectionMaxPanOffset() const { return leftDirectionMaxPanOffset_; }
    double leftDirectionChangeInValue() const { return leftDirectionChangeInValue_; }
    double rightDirectionMaxPanOffset() const { return rightDirectionMaxPanOffset_; }
    double rightDirectionChangeInValue() const { return rightDirectionChangeInValue_; }
    double panOffsetStartValue() const { return panOffsetStartValue_; }

    void handlePanGestureRecognizer(ui::PanGestureRecognizer& recognizer);
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override;

    void layoutSubviews() override;
    void prepareForReuse() override;

protected:
    void didInit() override;

private:
    // Puts the content's left edge at x, moving the row's views and panels.
    void moveSubviewForPointX(double x);
    double contentLeft() const;

    double leftDirectionMaxPanOffset_ = 0;
    double leftDirectionChangeInValue_ = 0;
    double rightDirectionMaxPanOffset_ = 0;
    double rightDirectionChangeInValue_ = 0;
    double panOffsetStartValue_ = 0;
    int currentStatus_ = 0;
    std::weak_ptr<SwipeTableViewCellDelegate> delegate_;
    uint64_t supportedDirection_ = 3;
    std::shared_ptr<ButtonsPanel> leftButtonsPanel_;
    std::shared_ptr<ButtonsPanel> rightButtonsPanel_;
    std::shared_ptr<void> object_;
    std::weak_ptr<ui::PanGestureRecognizer> panGestureRecognizer_;
};

}  // namespace orv
