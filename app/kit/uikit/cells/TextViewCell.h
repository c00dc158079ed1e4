#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/kit/uikit/cells/BaseTableCell.h"
#include "platform/ui/FloatingLabelTextView.h"

namespace orv {

// A form row of free text over several lines, in a floating-label text
// view. It reports every change and tells the screen how tall it wants to
// be (cellHeight, at least 44 points).
class TextViewCell : public BaseTableCell, public ui::TextViewDelegate {
public:
    static constexpr const char* kClassName = "TextViewCell";
    using ReturnHandler = std::function<void(const std::string& text, bool changed)>;

    using BaseTableCell::BaseTableCell;

    void setReturnHandler(ReturnHandler handler) { returnHandler_ = std::move(handler); }
    void setEndEditingHandler(Handler handler) { endEditingHandler_ = std::move(handler); }

    // The row height the text needs.
    double cellHeight() const;

    std::shared_ptr<ui::FloatingLabelTextView> textView() const { return textView_.lock(); }
    void setTextView(const std::shared_ptr<ui::FloatingLabelTextView>& view);

    void textViewDidChange(ui::TextView& view) override;
    void textViewDidEndEditing(ui::TextView& view) override;

    void awakeFromNib() override;
    void layoutSubviews() override;
    void applyTheme() override;

private:
    ReturnHandler returnHandler_;
    Handler endEditingHandler_;
    std::weak_ptr<ui::FloatingLabelTextView> textView_;
};

}  // namespace orv
