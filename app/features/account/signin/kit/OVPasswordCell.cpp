/*
 * Builds the password row in code and passes the caption's text and colour on to its field. The
 * layout block adds the field to the content view, which owns it, and the row itself keeps a weak
 * reference. The forwarding methods therefore look the field up on each call; without one, the
 * setters do nothing and the getters give empty text or black.
 */
#include "app/features/account/signin/kit/OVPasswordCell.h"

#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/LayoutAnchor.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"

namespace orv {

void OVPasswordCell::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto cell = context.make<OVPasswordCell>();
        cell->setFrame({0, 0, 320, 50});
        auto& content = *cell->contentView();
        auto field = context.make<OVPasswordField>();
        field->setTranslatesAutoresizingMaskIntoConstraints(false);
        // The field joins the content view before any constraint is made active, since constraints
        // need both views in one tree.
        content.addSubview(field);
        field->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(), kFieldInset)->setActive(true);
        // The content's edge comes first so that the inset is positive: a content width of 320
        // leaves the field 320 - 2 × 15 = 290.
        content.trailingAnchor().constraintEqualToAnchor(field->trailingAnchor(), kFieldInset)->setActive(true);
        // Only the centre is fixed vertically; the height comes from the field's intrinsic size.
        field->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor())->setActive(true);
        cell->setPasswordField(field);
        return ui::Layouts::TopLevelObjects{cell};
    });
}

void OVPasswordCell::awakeFromNib() {
    OVReusableCell::awakeFromNib();
    setBackgroundColor(cg::Color::clear());
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    setTintColor(UIColorOrvane::tintColor());
}

std::string OVPasswordCell::captionText() const {
    auto field = passwordField();
    return field ? field->captionText() : std::string();
}

void OVPasswordCell::setCaptionText(const std::string& text) {
    if (auto field = passwordField()) field->setCaptionText(text);
}

cg::Color OVPasswordCell::captionTextColor() const {
    auto field = passwordField();
    return field ? field->captionTextColor() : cg::Color::black();
}

void OVPasswordCell::setCaptionTextColor(const cg::Color& color) {
    if (auto field = passwordField()) field->setCaptionTextColor(color);
}

}  // namespace orv
