#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/kit/uikit/tablekit/OVStateViewModels.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/StackView.h"
#include "platform/ui/View.h"

namespace orv {

// A navigation-bar title (one line, 17-point semibold, 44 points high)
// followed by its accessory: nothing, a refresh button showing "update",
// or a turning spinner. The button and the spinner are made on first use
// and kept; only one of them sits in the accessory container at a time,
// and the spinner starts each time it is put there.
class OVBarTitleView : public ui::View {
public:
    using ui::View::View;

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::View>& accessoryContainerView() const {
        return accessoryContainerView_;
    }
    // Made on first use; none until then.
    const std::shared_ptr<ui::Button>& accessoryButton() const { return accessoryButton_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& spinner() const { return spinner_; }

    std::string title() const { return titleLabel_->text(); }
    void setTitle(std::optional<std::string> title);
    BarTitleViewAccessoryType accessoryType() const { return accessoryType_; }
    // Updates the accessory when the type changes.
    void setAccessoryType(BarTitleViewAccessoryType type);
    const std::function<void()>& accessoryAction() const { return accessoryAction_; }
    void setAccessoryAction(std::function<void()> action) { accessoryAction_ = std::move(action); }
    fnd::Font titleFont() const { return titleLabel_->font(); }
    void setTitleFont(const fnd::Font& font) { titleLabel_->setFont(font); }
    cg::Color titleColor() const { return titleLabel_->textColor(); }
    void setTitleColor(const cg::Color& color) { titleLabel_->setTextColor(color); }
    std::optional<cg::Color> spinnerColor() const { return spinnerColor_; }
    void setSpinnerColor(std::optional<cg::Color> color);

    void configureWithViewModel(const OVBarTitleViewModel& viewModel);
    // The refresh button's action: runs the accessory action when set.
    void handleAccessoryButtonTouchUpInside(ui::Control& sender);

protected:
    void didInit() override;

private:
    void updateAccessory();
    void placeInAccessoryContainer(const std::shared_ptr<ui::View>& view);

    std::shared_ptr<ui::StackView> stackView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::View> accessoryContainerView_;
    std::shared_ptr<ui::Button> accessoryButton_;
    std::shared_ptr<ui::ActivityIndicatorView> spinner_;
    BarTitleViewAccessoryType accessoryType_ = BarTitleViewAccessoryType::none;
    std::function<void()> accessoryAction_;
    std::optional<cg::Color> spinnerColor_;
};

}  // namespace orv
