#pragma once

#include <memory>
#include <string>

#include "app/kit/uikit/cells/BaseTableCell.h"
#include "platform/ui/Layouts.h"

namespace cg {
class Image;
}

namespace orv {

// A bank's row in a bank list: its logo (45 × 30 points, 15 from the leading edge, centred
// down the row, corners rounded by 3), its name in the title-cell font 12 after the logo and 10
// from the top and, 2 under it in the floating-label font, the name of the service it is
// reached through, both labels as wide as their text up to 8 from the trailing edge and in the
// theme's tint. The row places these parts itself at each layout (mirrored right to left).
// Made from a layout of the cell class's name (`registerLayout<T>`), so that a subclass gets the
// same parts.
class OBBankTableCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "OBBankTableCell";
    static constexpr double kRowHeight = 60;

    using BaseTableCell::BaseTableCell;

    std::string className() const override { return kClassName; }

    const std::shared_ptr<ui::Label>& detailLabel() const { return detailLabel_; }
    const std::shared_ptr<ui::ImageView>& customImageView() const { return customImageView_; }

    // Shows the bank; parts that show what they are given already are left alone.
    void setTitle(const std::string& title, const std::string& detailTitle,
                  std::shared_ptr<const cg::Image> image);
    void layoutSubviews() override;
    // The colouring hook of a list drawn in its own colours; nothing here.
    virtual void applyCustomTintColor(const cg::Color& /*color*/) {}
    // Both labels take the theme's tint again (the row class's label look would win once the
    // row joins a window).
    void applyTheme() override;

    // Registers the layout "<T::kClassName>" that makes a T with the parts of this row.
    template <typename T>
    static void registerLayout() {
        ui::Layouts::add(T::kClassName, [](ui::LayoutContext& context) {
            auto cell = context.make<T>();
            cell->buildParts(context);
            return ui::Layouts::TopLevelObjects{cell};
        });
    }

private:
    void buildParts(ui::LayoutContext& context);
    void layoutParts();

    std::shared_ptr<ui::Label> detailLabel_;
    std::shared_ptr<ui::ImageView> customImageView_;
};

}  // namespace orv
