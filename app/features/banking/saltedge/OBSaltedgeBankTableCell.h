#pragma once

#include "app/features/banking/base/OBBankTableCell.h"

namespace orv {

// The Salt Edge bank list's row: the bank row drawn in one colour (title, detail and logo in
// it, the disclosure arrow in it at 0.3). Made from the layout "OBSaltedgeBankTableCell".
class OBSaltedgeBankTableCell : public OBBankTableCell {
public:
    static constexpr const char* kClassName = "OBSaltedgeBankTableCell";

    using OBBankTableCell::OBBankTableCell;

    std::string className() const override { return kClassName; }
    // The layout of the row (the list registers it with its table).
    static void registerNib() { OBBankTableCell::registerLayout<OBSaltedgeBankTableCell>(); }

    void applyCustomTintColor(const cg::Color& color) override;
    // The theme recolours the labels; the row's own colour is given back after it.
    void applyTheme() override;

private:
    void paint(const cg::Color& color);

    std::optional<cg::Color> customTint_;
};

}  // namespace orv
