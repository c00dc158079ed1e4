#pragma once

#include <memory>

#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/ui/Button.h"
#include "platform/ui/HeaderFooterView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace orv {

class Transaction;

// The footer of the split lines ("footerSplitIdentifier", layout "SplitTotalView"): the total
// of the lines ("InOutcomeTotalTitle") and the button that adds a line. A liability payment
// shows its interest, principal and extra payment added up and no button; other kinds show the
// button, and the total once there are two lines (never for the system kinds).
class SplitTotalView : public ui::HeaderFooterView, public ThemeApplying {
public:
    static constexpr const char* kClassName = "SplitTotalView";
    static constexpr const char* kReuseIdentifier = "footerSplitIdentifier";

    using ui::HeaderFooterView::HeaderFooterView;

    static void registerLayout();

    std::shared_ptr<Transaction> item() const { return item_.lock(); }
    void setItem(const std::shared_ptr<Transaction>& item);

    const std::shared_ptr<ui::ImageView>& addImageView() const { return addImageView_; }
    std::shared_ptr<ui::Button> splitButton() const { return splitButton_.lock(); }
    std::shared_ptr<ui::Label> totalTitle() const { return totalTitle_.lock(); }
    std::shared_ptr<ui::Label> totalValue() const { return totalValue_.lock(); }

    void awakeFromNib() override;
    void applyTheme() override;

private:
    friend struct SplitTotalViewLayout;

    std::shared_ptr<ui::ImageView> addImageView_;
    std::weak_ptr<ui::Button> splitButton_;
    std::weak_ptr<ui::Label> totalTitle_;
    std::weak_ptr<ui::Label> totalValue_;
    std::weak_ptr<Transaction> item_;
};

}  // namespace orv
