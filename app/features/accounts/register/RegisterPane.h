#pragma once

#include "platform/foundation/Geometry.h"

namespace ui {
class View;
}

namespace orv {

class BalanceViewLogic;

// The views of one account's register, made for whoever shows it: the register screen, or a
// tablet's accounts tab that keeps a register beside its list. They are the summary table, the
// date range, the review modes' title bar with its clear button, the register table and the
// filter bar of a reconciled account; all are handed to the logic, which fills and drives them.
class RegisterPane {
public:
    static constexpr double kBarHeight = 44;
    static constexpr double kSummaryHeight = 60;

    // Makes the views inside `root` (sized to its bounds) and hands them to `logic`.
    static void buildViews(BalanceViewLogic& logic, ui::View& root);
    // Places them in `bounds`: the date range where the logic's constants put it (measured from
    // the top on a tablet without the split screen, where a plain account's summary row is
    // empty, else from the bottom of the summary row), a review mode's title bar under the
    // summary row, and the register under whichever of them shows. The register keeps its
    // frame while a search is up.
    static void layoutViews(BalanceViewLogic& logic, const fnd::Rect& bounds,
                            bool padWithoutSplit);
};

}  // namespace orv
