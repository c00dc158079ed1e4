/*
 * Builds the list's add row in code and passes taps on its button to the cell's delegate. The
 * builder registered under the class name makes the cell, its button and its title, pins the two
 * views with constraints and returns the cell. When the cell awakes, both views are coloured for
 * the attached theme. registerLayout has to run before the layout is asked for by name.
 */
#include "extensions/today/views/TodayAddTableViewCell.h"

#include "extensions/today/views/TodayPalette.h"
#include "extensions/today/views/TodayViewLoading.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"

namespace orv::today {
namespace add_cell {

constexpr double kRowWidth = 320;
constexpr double kRowHeight = 49;
constexpr double kButtonSide = 30;
constexpr double kButtonLeft = 10;
constexpr double kTitleGap = 10;

}  // namespace add_cell

struct TodayAddCellLayout {
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        using namespace add_cell;
        auto cell = context.make<TodayAddTableViewCell>(ui::TableViewCellStyle::Default,
                                                        TodayAddTableViewCell::kClassName);
        cell->setFrame(fnd::Rect(0, 0, kRowWidth, kRowHeight));
        const auto& content = cell->contentView();
        auto add = context.make<ui::Button>();
        add->setImage(cg::Image::imageNamed("plusIcon"), ui::ControlStates::Normal);
        auto title = context.make<ui::Label>();
        title->setFont(fnd::Font::systemFontOfSize(14));
        // Mask translation is off because constraints made from the views' empty frames would
        // conflict with the ones below. Both views join the content view first, since anchors can
        // only be tied between views with a common ancestor.
        for (const auto& view : std::vector<std::shared_ptr<ui::View>>{add, title}) {
            view->setTranslatesAutoresizingMaskIntoConstraints(false);
            content->addSubview(view);
        }
        // In a 320-point row the button spans x 10 to 40 and the title 50 to 310; a wider row only
        // stretches the title.
        ui::LayoutConstraint::activateConstraints({
            add->leadingAnchor().constraintEqualToAnchor(content->leadingAnchor(), kButtonLeft),
            add->centerYAnchor().constraintEqualToAnchor(content->centerYAnchor()),
            add->widthAnchor().constraintEqualToConstant(kButtonSide),
            add->heightAnchor().constraintEqualToConstant(kButtonSide),
            title->leadingAnchor().constraintEqualToAnchor(add->trailingAnchor(), kTitleGap),
            title->trailingAnchor().constraintEqualToAnchor(content->trailingAnchor(), -kTitleGap),
            title->topAnchor().constraintEqualToAnchor(content->topAnchor()),
            title->bottomAnchor().constraintEqualToAnchor(content->bottomAnchor()),
        });
        // The cell holds the button through its content view and the button holds this action, so
        // a strong capture would keep the cell alive for ever.
        std::weak_ptr<TodayAddTableViewCell> weak = cell;
        add->addAction(ui::ControlEvent::TouchUpInside, [weak] {
            if (auto row = weak.lock()) {
                row->addButtonClick();
            }
        });
        // These fields are weak: the content view's subviews are what keep the title and the
        // button alive.
        cell->titleLabel_ = title;
        cell->addButton_ = add;
        return {cell};
    }
};

void TodayAddTableViewCell::registerLayout() {
    ui::Layouts::add(kClassName, TodayAddCellLayout::build);
}

void TodayAddTableViewCell::awakeFromNib() {
    TodayBaseTableViewCell::awakeFromNib();
    // The base class starts with the separator on, so it is switched off here for a fresh row.
    setDrawSeparator(false);
    const int64_t theme = attachedTheme(*this);
    if (auto title = titleLabel()) {
        title->setTextColor(todayColor(TodayColorRole::secondaryText, theme));
    }
    if (auto add = addButton()) {
        add->setTintColor(todayColor(TodayColorRole::main, theme));
        useNormalImageAsTemplate(*add);
    }
}

void TodayAddTableViewCell::addButtonClick() {
    if (auto told = delegate()) {
        told->todayAddCellDidTapAdd(*this);
    }
}

}  // namespace orv::today
