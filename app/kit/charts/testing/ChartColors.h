#pragma once

#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/Color.h"

namespace orv::testing {

// The theme colours the budget charts read, set to distinct values so tests can tell them
// apart (and pictures show them plainly).
struct ChartColors {
    static cg::Color tint() { return cg::Color(0.1, 0.35, 0.85); }
    static cg::Color positive() { return cg::Color(0.15, 0.65, 0.3); }
    static cg::Color negative() { return cg::Color(0.85, 0.2, 0.2); }
    static cg::Color line() { return cg::Color(0.8, 0.8, 0.8); }
    static cg::Color fill() { return cg::Color(0.93, 0.93, 0.95); }
    static cg::Color plan() { return cg::Color(0.95, 0.6, 0.1); }

    static void install(TestThemeSource& theme) {
        auto& current = theme.current();
        current.namedColors["tintColor"] = tint();
        current.colors["positiveValueColor"] = positive();
        current.colors["negativeValueColor"] = negative();
        current.colors["budgetLineColor"] = line();
        current.colors["budgetFillColor"] = fill();
        current.colors["planBudgetColor"] = plan();
    }
};

}  // namespace orv::testing
