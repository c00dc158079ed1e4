#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/ButtonsPanel.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/PanGestureRecognizer.h"

namespace orv {

class NewSwipeTableViewCell;

// What a swipe row tells its screen; every call is optional.
class NewSwipeTableViewCellDelegate {
public:
    virtual ~NewSwipeTableViewCellDelegate() = default;
    // Asked before a horizontal drag begins; none means yes.
    virtual std::optional<bool> newSwipeTableViewCellShouldBeginSwipe(NewSwipeTableViewCell&) {
        return std::nullopt;
    }
    virtual void newSwipeTableViewCellBeginSwiping(NewSwipeTableViewCell&) {}
    virtual void newSwipeTableViewCellEndSwiping(NewSwipeTableViewCell&) {}
    virtual void newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(
        NewSwipeTableViewCell& /*cell*/, int64_t /*index*/, int32_t /*buttonType*/) {}
};

// A row whose content (in cellContentView) slides toward the leading edge
// to reveal one buttons panel at the trailing edge. The revealed width is
// the constant of cellContentViewRightSpaceConstraint and follows the finger
// one to one. The first moving event of a drag on a closed row only decides
// its direction; on release the row opens when at least 40 % of the panel
// shows (60 % for a drag that began open). A cancelled drag and reuse close
// the row. The screen closes open rows itself.
class NewSwipeTableViewCell : public BaseTableCell, public ui::GestureRecognizerDelegate {
public:
    static constexpr const char* kClassName = "NewSwipeTableViewCell";
    using Completion = std::function<void(bool finished)>;

    using BaseTableCell::BaseTableCell;
    ~NewSwipeTableViewCell() override;

    int currentState() const { return currentState_; }
    void setCurrentState(int state) { setCurrentState(state, false, nullptr); }
    void setCurrentState(int state, bool animated, Completion completion);
    int expectedState() const { return expectedState_; }
    double swipeCoefficient() const { return swipeCoefficient_; }
    bool disabledSwipe() const { return disabledSwipe_; }
    void setDisabledSwipe(bool disabled) { disabledSwipe_ = disabled; }

    std::shared_ptr<NewSwipeTableViewCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<NewSwipeTableViewCellDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    const std::shared_ptr<void>& object() const { return object_; }
    void setObject(std::shared_ptr<void> object) { object_ = std::move(object); }

    // Outlets.
    std::shared_ptr<ui::View> cellContentView;
    ui::LayoutConstraintPtr cellContentViewRightSpaceConstraint;
    std::shared_ptr<ButtonsPanel> rightButtonsPanel;
    const std::shared_ptr<ui::PanGestureRecognizer>& panGestureRecognizer() const {
        return panGestureRecognizer_;
    }

    // Called after every change of the revealed width; rows that adjust
    // their content while swiping override it.
    virtual void swipeInProgress() {}

    void panGestureHandler(ui::PanGestureRecognizer& recognizer);
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override;

    void awakeFromNib() override;
    void prepareForReuse() override;
    void applyTheme() override;

protected:
    // For rows whose sliding content hides the buttons panel beneath it: the content takes the
    // theme's surface colour, white in the light themes and dark in the dark ones (white when
    // the theme names none).
    void applySurfaceColor();

private:
    double revealedWidth() const;
    double panelWidth() const;
    void applyRevealedWidth(double width);

    int expectedState_ = 0;
    double swipeCoefficient_ = 0.4;
    bool disabledSwipe_ = false;
    int currentState_ = 0;
    std::weak_ptr<NewSwipeTableViewCellDelegate> delegate_;
    std::shared_ptr<ui::PanGestureRecognizer> panGestureRecognizer_;
    std::shared_ptr<void> object_;
};

}  // namespace orv
