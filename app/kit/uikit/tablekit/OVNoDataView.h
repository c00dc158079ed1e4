#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/kit/uikit/tablekit/OVStateViewModels.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace orv {

// The empty state of a screen: a title of any number of lines filling the
// view's layout margins. Font and colour are the platform's until the
// screen sets them.
class OVNoDataView : public ui::View {
public:
    using ui::View::View;

    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    std::string title() const;
    void setTitle(std::optional<std::string> title);
    fnd::Font titleFont() const;
    void setTitleFont(const fnd::Font& font);
    cg::Color titleColor() const;
    void setTitleColor(const cg::Color& color);

    void configureWithViewModel(const OVNoDataViewModel& viewModel);

protected:
    void didInit() override;

private:
    // Held by the subview list.
    std::weak_ptr<ui::Label> titleLabel_;
};

}  // namespace orv
