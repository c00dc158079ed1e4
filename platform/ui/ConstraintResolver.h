#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace ui {

// A small resolver for the linear relations that layout constraints make
// between the edges and sizes of a few views. It is not a general solver:
//
// - Equalities are applied in order of priority (required first). An
//   equality left with one unknown settles it; two equalities left with the
//   same two unknowns settle both; an equality whose unknowns are all known
//   already (a conflict, or one already met) is skipped, so the stronger
//   relation wins.
// - Inequalities act as clamps: after a pass, the strongest inequality that
//   is broken is made an equality (at its own priority) and the pass is
//   repeated, until none is broken or each has been tried.
// - An unknown that nothing settles takes its fallback value (a view's
//   current frame), in the order the unknowns were added.
class ConstraintResolver {
public:
    enum class Relation { LessThanOrEqual = -1, Equal = 0, GreaterThanOrEqual = 1 };

    struct Term {
        size_t variable;
        double coefficient;
    };

    // A new unknown; `fallback` is its value when no relation settles it.
    size_t addVariable(double fallback);
    // Adds the relation  sum(terms) + constant  (relation)  0  at `priority`
    // (1 to 1000, 1000 required).
    void addRelation(std::vector<Term> terms, double constant, Relation relation, double priority);

    void solve();
    double value(size_t variable) const { return values_[variable]; }
    size_t variableCount() const { return fallbacks_.size(); }

private:
    struct Row {
        std::vector<Term> terms;
        double constant = 0;
        Relation relation = Relation::Equal;
        double priority = 1000;
        size_t order = 0;  // position of addition, keeps equal priorities stable
    };

    // One pass over `equalities` (already in order); answers the values.
    std::vector<double> propagate(const std::vector<const Row*>& equalities) const;
    static double evaluate(const Row& row, const std::vector<double>& values);

    std::vector<double> fallbacks_;
    std::vector<Row> rows_;
    std::vector<double> values_;
};

}  // namespace ui
