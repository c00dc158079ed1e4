#pragma once

#include <memory>

#include "platform/ui/HeaderFooterView.h"

namespace ui {
class Button;
}

namespace orv {

// A clear header-footer view with one button titled with the upper-cased "MoreControllerTitle";
// the list that shows it connects the button's action.
class MoreFooterView : public ui::HeaderFooterView {
public:
    static constexpr const char* kClassName = "MoreFooterView";

    using ui::HeaderFooterView::HeaderFooterView;

    static std::shared_ptr<MoreFooterView> loadFromNib();
    std::shared_ptr<ui::Button> moreButton() const { return moreButton_.lock(); }
    void awakeFromNib() override;
    // Titles the button again in the interface language of now.
    void updateTitle();

private:
    std::weak_ptr<ui::Button> moreButton_;
    std::shared_ptr<ui::Button> ownedButton_;
};

}  // namespace orv
