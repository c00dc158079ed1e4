/*
 * Test base that puts amount rows in a key window under a fixed US English locale and turns what
 * they report into strings a test can compare. A test makes its rows with makeRow and passes them
 * to record, after which each reported value is appended to reported_ in the order it arrives. The
 * current locale stays changed until the destructor resets it.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/core/model/Currency.h"
#include "app/kit/ledger/editing/AmountTextFieldCell.h"
#include "app/kit/ledger/editing/UICalculatorKeyboard.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/Locale.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/Window.h"

namespace orv::testing {

// Amount rows in a key window, currencies to type in, and a record of what the rows report.
class AmountRowTest : public UIKitTest {
protected:
    explicit AmountRowTest(Measurer measurer = Measurer::FixedWidth,
                           const ui::Environment& environment = ui::Environment::phone())
        : UIKitTest(measurer, environment) {
        fnd::Locale::setCurrentLocale(fnd::Locale("en_US"));
        theme().current().namedColors["tintColor"] = cg::Color(0.12, 0.2, 0.35, 1);
        window_ = ui::create<ui::Window>(ui::Environment::current().screenBounds());
        window_->makeKeyAndVisible();
        shell().setWindow(window_);
    }
    ~AmountRowTest() override { fnd::Locale::resetCurrentLocale(); }

    static std::shared_ptr<Currency> currency(const std::string& key, const std::string& symbol,
                                              double rate, int64_t places = 2) {
        auto made = Currency::create();
        made->setKey(key);
        made->setSymbol(symbol);
        made->setRate(rate);
        made->setDecimalPlaces(places);
        return made;
    }

    // A row from its layout, 375 points wide, in the window; its handlers record into
    // `reported` ("value 12.5", "end 12.5").
    template <typename Cell = AmountTextFieldCell>
    std::shared_ptr<Cell> makeRow(const char* layout = AmountTextFieldCell::kClassName,
                                  double y = 100) {
        auto row = ui::Layouts::firstOfClass<Cell>(layout);
        row->setFrame(fnd::Rect(0, y, window_->bounds().width(), 50));
        window_->addSubview(row);
        // Lays the row out at once, so a test can read its subviews' frames straight away.
        row->layoutIfNeeded();
        return row;
    }

    // The handlers keep a bare pointer to the fixture, so a row must not report after the fixture
    // is gone. A name tells rows apart: "from" gives "from value 12.5".
    void record(AmountTextFieldCell& row, const std::string& name = "") {
        const std::string prefix = name.empty() ? "" : name + " ";
        row.setReturnDoubleHandler(
            [this, prefix](double v) { reported_.push_back(prefix + "value " + text(v)); });
        row.setReturnEndEditingHandler(
            [this, prefix](double v) { reported_.push_back(prefix + "end " + text(v)); });
    }

    // std::to_string writes six decimals: 12.5 becomes "12.500000" and is cut to "12.5". For 100
    // the cut stops at the point and leaves "100.", so the point goes next and the zeros of 100
    // stay.
    static std::string text(double value) {
        std::string out = std::to_string(value);
        out.erase(out.find_last_not_of('0') + 1);
        if (!out.empty() && out.back() == '.') {
            out.pop_back();
        }
        return out;
    }

    std::shared_ptr<ui::Window> window_;
    std::vector<std::string> reported_;
};

}  // namespace orv::testing
