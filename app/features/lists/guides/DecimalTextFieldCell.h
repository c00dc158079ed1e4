#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/features/lists/guides/CurrencyScreensHooks.h"
#include "app/kit/uikit/cells/TextFieldCell.h"

namespace orv {

// The currency editor's own rate row, used until the transaction editor's amount row is
// registered: a text field taking a decimal number (digits and one separator, at most
// `decimalPlaces` after it) that reports the value on every change, 0 when cleared, and again
// when editing ends.
class DecimalTextFieldCell : public TextFieldCell, public CurrencyRateRow {
public:
    static constexpr const char* kClassName = "DecimalTextFieldCell";

    using TextFieldCell::TextFieldCell;

    // The value of a typed text: "," or "." as the separator; 0 for an empty or unreadable text.
    static double valueOfText(const std::string& text);
    // The shortest text that reads back as the value.
    static std::string textOfValue(double value);

    int64_t decimalPlaces() const { return decimalPlaces_; }

    std::shared_ptr<ui::TableViewCell> rowCell() override;
    void setRowTitle(const std::string& title) override;
    void setValue(double value) override;
    void setDecimalPlaces(int64_t places) override { decimalPlaces_ = places; }
    void setDisableKeyboard(bool disable) override { setEditable(!disable); }
    void setReturnDoubleHandler(DoubleHandler handler) override;
    void setReturnCloseHandler(CurrencyRateRow::Handler handler) override {
        closeHandler_ = std::move(handler);
    }
    void setContainerForKeyboardView(const std::shared_ptr<ui::View>& /*view*/) override {}
    void resignRow() override;

    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, const fnd::Range& range,
                                                const std::string& replacement) override;
    void textFieldDidEndEditing(ui::TextField& field) override;

    std::string className() const override { return kClassName; }

private:
    int64_t decimalPlaces_ = 2;
    CurrencyRateRow::Handler closeHandler_;
};

}  // namespace orv
