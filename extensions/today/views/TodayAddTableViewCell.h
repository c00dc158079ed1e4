#pragma once

#include <memory>

#include "extensions/today/views/TodayBaseTableViewCell.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

namespace orv::today {

class TodayAddTableViewCell;

// Told that the add row's button was tapped.
class TodayAddTableViewCellDelegate {
public:
    virtual ~TodayAddTableViewCellDelegate() = default;
    virtual void todayAddCellDidTapAdd(TodayAddTableViewCell& cell) = 0;
};

// The list's extra row: an add button and a one-line title (empty, "Show all" or the empty-list
// text, as the controller decides). Loaded from the layout "TodayAddTableViewCell".
class TodayAddTableViewCell : public TodayBaseTableViewCell {
public:
    static constexpr const char* kClassName = "TodayAddTableViewCell";

    using TodayBaseTableViewCell::TodayBaseTableViewCell;

    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    std::shared_ptr<ui::Button> addButton() const { return addButton_.lock(); }
    std::shared_ptr<TodayAddTableViewCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TodayAddTableViewCellDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // No separator until the controller asks for one, the title in the secondary text colour,
    // no selection look, the add picture a template in the theme's main colour.
    void awakeFromNib() override;
    void addButtonClick();

    std::string className() const override { return kClassName; }

    // A 320 × 49 row: the 30-point add button 10 points in, the title beside it.
    static void registerLayout();

private:
    friend struct TodayAddCellLayout;

    std::weak_ptr<ui::Label> titleLabel_;
    std::weak_ptr<ui::Button> addButton_;
    std::weak_ptr<TodayAddTableViewCellDelegate> delegate_;
};

}  // namespace orv::today
