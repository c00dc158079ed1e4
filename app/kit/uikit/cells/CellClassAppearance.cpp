/*
 * Reads and writes a label text colour in the appearance registry, with the class of the
 * containing view as the scope. Both directions go through labelProxyInside and the same key, so a
 * colour that was set can be read back.
 */
#include "app/kit/uikit/cells/CellClassAppearance.h"

#include "platform/ui/Appearance.h"
#include "platform/ui/Label.h"

namespace orv {

namespace {
constexpr const char* kCellLabelTextColorKey = "textColor";

ui::Appearance::Proxy<ui::Label> labelProxyInside(std::type_index containerClass) {
    return ui::Appearance::Proxy<ui::Label>(
        [containerClass](const ui::Object& candidate) {
            // Compares the object's runtime type for equality, so a subclass of the container
            // class does not match.
            return std::type_index(typeid(candidate)) == containerClass;
        },
        containerClass);
}
}  // namespace

std::optional<cg::Color> CellClassAppearance::labelTextColor(std::type_index containerClass) {
    return labelProxyInside(containerClass).get<cg::Color>(kCellLabelTextColorKey);
}

void CellClassAppearance::setLabelTextColor(std::type_index containerClass,
                                            const cg::Color& color) {
    labelProxyInside(containerClass)
        .set(kCellLabelTextColorKey, color,
             [](ui::Label& label, const cg::Color& value) { label.setTextColor(value); });
}

std::type_index CellClassAppearance::classOf(const ui::Object& object) {
    return std::type_index(typeid(object));
}

}  // namespace orv
