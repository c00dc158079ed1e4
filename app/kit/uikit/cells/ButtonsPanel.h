#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/ui/Button.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

namespace orv {

// The actions of swipe rows; a button's type is its tag.
enum ButtonsPanelButtonType : int32_t {
    ButtonsPanelButtonTypePaid = 1,
    ButtonsPanelButtonTypeLater = 2,
    ButtonsPanelButtonTypeClear = 3,
    ButtonsPanelButtonTypeEdit = 4,
    ButtonsPanelButtonTypeCopy = 5,
    ButtonsPanelButtonTypeShare = 6,
    ButtonsPanelButtonTypeDelete = 7,
    ButtonsPanelButtonTypeInfo = 8,
    ButtonsPanelButtonTypeHelp = 9,
};

// The strip of buttons behind a swiped row. Image buttons (one per type) are
// laid out by ascending type, each w points wide (50; 60 on a tablet unless
// narrow), and the panel is n × w + 8 wide; framed text buttons follow one
// another in insertion order. A tap reports the button's position in
// insertion order and its type.
class ButtonsPanel : public ui::View, public ThemeApplying {
public:
    static constexpr const char* kClassName = "ButtonsPanel";
    using ClickHandler = std::function<void(int64_t index, int32_t type)>;

    explicit ButtonsPanel(const fnd::Rect& frame = {});

    const std::vector<std::shared_ptr<ui::Button>>& buttons() const { return buttons_; }
    const ClickHandler& buttonClickHandler() const { return buttonClickHandler_; }
    void setButtonClickHandler(ClickHandler handler) { buttonClickHandler_ = std::move(handler); }
    bool needUpdateButtonsConstraints() const { return needUpdateButtonsConstraints_; }
    bool isNarrow() const { return isNarrow_; }
    void setIsNarrow(bool narrow) { isNarrow_ = narrow; }
    const ui::LayoutConstraintPtr& widthConstraint() const { return widthConstraint_; }
    // Stores the constraint and sizes it at once.
    void setWidthConstraint(ui::LayoutConstraintPtr constraint);

    // The button of that type, made when absent.
    std::shared_ptr<ui::Button> addImageButtonWithType(int32_t type);
    void removeImageButtonWithType(int32_t type);
    void removeAllButtons();
    // The width of one image button.
    double buttonWidth() const;
    // Sizes the panel (its width constraint, else its frame) for its buttons.
    void updateButtonsConstraints();

    // Framed text buttons.
    std::shared_ptr<ui::Button> addButtonWithColor(const cg::Color& color, const std::string& title,
                                                   int32_t type);
    std::shared_ptr<ui::Button> addButtonWithColor(const cg::Color& color,
                                                   std::shared_ptr<const cg::Image> image);
    void addButton(const std::shared_ptr<ui::Button>& button, int32_t type);
    void addButton(const std::shared_ptr<ui::Button>& button);

    void buttonClicked(const ui::Button& button);

    void layoutSubviews() override;
    void applyTheme() override;

protected:
    void didInit() override;

private:
    void installClickAction(ui::Button& button);
    void updateFrameForButtons();

    std::vector<std::shared_ptr<ui::Button>> buttons_;
    ClickHandler buttonClickHandler_;
    bool needUpdateButtonsConstraints_ = false;
    bool isNarrow_ = false;
    ui::LayoutConstraintPtr widthConstraint_;
};

}  // namespace orv
