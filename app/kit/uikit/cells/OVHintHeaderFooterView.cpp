/*
 * Builds a wrapping label inside the content view and writes the model's hint into it. didInit has
 * to run first, since configureWithModel does no more than keep the model when there is no label.
 */
#include "app/kit/uikit/cells/OVHintHeaderFooterView.h"

#include "app/kit/uikit/cells/CellLayouts.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"

namespace orv {

void OVHintHeaderFooterView::didInit() {
    ui::HeaderFooterView::didInit();
    auto label = ui::create<ui::Label>();
    label->setNumberOfLines(0);
    label->setFont(UIFontOrvane::detailCellFont());
    label->setTextColor(UIColorOrvane::budgetLightTextColor());
    auto& content = *contentView();
    CellLayouts::addConstrained(content, label);
    CellLayouts::activate(
        label->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(), 15));
    // Written from the content to the label so that the inset stays positive: in a 375-point
    // content the label spans 15 to 360.
    CellLayouts::activate(
        content.trailingAnchor().constraintEqualToAnchor(label->trailingAnchor(), 15));
    CellLayouts::activate(label->topAnchor().constraintEqualToAnchor(content.topAnchor(), 6));
    CellLayouts::activate(content.bottomAnchor().constraintEqualToAnchor(label->bottomAnchor(), 6));
    // Kept as a weak reference, hence the null test before the label is used.
    hintLabel_ = label;
}

bool OVHintHeaderFooterView::registerHeaderFooterViewWithTableView(ui::TableView& table,
                                                                   const std::string& identifier) {
    try {
        table.registerHeaderFooterClass<OVHintHeaderFooterView>(identifier);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void OVHintHeaderFooterView::configureWithModel(std::shared_ptr<OVHintPresentable> model) {
    model_ = std::move(model);
    if (auto label = hintLabel()) {
        // A null model clears the label, so a reused view drops its former hint.
        label->setText(model_ ? model_->hint() : std::string());
    }
}

void OVHintHeaderFooterView::prepareForReuse() {
    ui::HeaderFooterView::prepareForReuse();
    setBackgroundColor(cg::Color::clear());
}

}  // namespace orv
