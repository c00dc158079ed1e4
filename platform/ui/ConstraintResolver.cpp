#include "platform/ui/ConstraintResolver.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace ui {
namespace {

constexpr double kResolverTolerance = 1e-9;

// An equality reduced by the values known so far: sum(terms) + constant = 0
// over unknowns only.
struct ReducedRow {
    std::vector<ConstraintResolver::Term> unknowns;
    double constant = 0;
};

ReducedRow reduce(const std::vector<ConstraintResolver::Term>& terms, double constant,
                  const std::vector<std::optional<double>>& known) {
    ReducedRow reduced;
    reduced.constant = constant;
    for (const auto& term : terms) {
        if (term.coefficient == 0) {
            continue;
        }
        if (known[term.variable]) {
            reduced.constant += term.coefficient * *known[term.variable];
            continue;
        }
        // Merge repeated unknowns (a view's size on both sides of a relation).
        auto same = std::find_if(reduced.unknowns.begin(), reduced.unknowns.end(),
                                 [&](const auto& t) { return t.variable == term.variable; });
        if (same != reduced.unknowns.end()) {
            same->coefficient += term.coefficient;
        } else {
            reduced.unknowns.push_back(term);
        }
    }
    std::erase_if(reduced.unknowns,
                  [](const auto& t) { return std::abs(t.coefficient) < kResolverTolerance; });
    return reduced;
}

}  // namespace

size_t ConstraintResolver::addVariable(double fallback) {
    fallbacks_.push_back(fallback);
    values_.push_back(fallback);
    return fallbacks_.size() - 1;
}

void ConstraintResolver::addRelation(std::vector<Term> terms, double constant, Relation relation,
                                     double priority) {
    Row row;
    row.terms = std::move(terms);
    row.constant = constant;
    row.relation = relation;
    row.priority = priority;
    row.order = rows_.size();
    rows_.push_back(std::move(row));
}

double ConstraintResolver::evaluate(const Row& row, const std::vector<double>& values) {
    double sum = row.constant;
    for (const auto& term : row.terms) {
        sum += term.coefficient * values[term.variable];
    }
    return sum;
}

std::vector<double> ConstraintResolver::propagate(const std::vector<const Row*>& equalities) const {
    const size_t count = fallbacks_.size();
    std::vector<std::optional<double>> known(count);
    std::vector<const Row*> open;  // admitted, not yet settled

    // Settles what the open rows allow; repeats while something changes.
    auto settle = [&] {
        bool changed = true;
        while (changed) {
            changed = false;
            std::vector<std::pair<const Row*, ReducedRow>> twoUnknowns;
            for (auto it = open.begin(); it != open.end();) {
                ReducedRow reduced = reduce((*it)->terms, (*it)->constant, known);
                if (reduced.unknowns.empty()) {
                    // Met already, or a conflict with stronger rows: done with it.
                    it = open.erase(it);
                    continue;
                }
                if (reduced.unknowns.size() == 1) {
                    const auto& term = reduced.unknowns.front();
                    known[term.variable] = -reduced.constant / term.coefficient;
                    it = open.erase(it);
                    changed = true;
                    continue;
                }
                if (reduced.unknowns.size() == 2) {
                    twoUnknowns.emplace_back(*it, std::move(reduced));
                }
                ++it;
            }
            if (changed) {
                continue;
            }
            // Two rows over the same two unknowns settle both.
            for (size_t i = 0; i < twoUnknowns.size() && !changed; ++i) {
                for (size_t j = i + 1; j < twoUnknowns.size() && !changed; ++j) {
                    const auto& a = twoUnknowns[i].second;
                    const auto& b = twoUnknowns[j].second;
                    const size_t u = a.unknowns[0].variable;
                    const size_t v = a.unknowns[1].variable;
                    auto coefficientOf = [](const ReducedRow& row, size_t variable) {
                        for (const auto& t : row.unknowns) {
                            if (t.variable == variable) {
                                return std::optional<double>(t.coefficient);
                            }
                        }
                        return std::optional<double>();
                    };
                    auto bu = coefficientOf(b, u);
                    auto bv = coefficientOf(b, v);
                    if (!bu || !bv) {
                        continue;
                    }
                    const double au = a.unknowns[0].coefficient;
                    const double av = a.unknowns[1].coefficient;
                    const double determinant = au * *bv - av * *bu;
                    if (std::abs(determinant) < kResolverTolerance) {
                        continue;
                    }
                    // au*u + av*v = -ca ; bu*u + bv*v = -cb
                    const double ca = -a.constant;
                    const double cb = -b.constant;
                    known[u] = (ca * *bv - av * cb) / determinant;
                    known[v] = (au * cb - ca * *bu) / determinant;
                    std::erase(open, twoUnknowns[i].first);
                    std::erase(open, twoUnknowns[j].first);
                    changed = true;
                }
            }
        }
    };

    // After each settle the open rows are left as far as they go: each has
    // two or more unknowns and no two of them share the same two. A row
    // admitted with three or more unknowns changes none of that, so the rows
    // need not be reduced again for it.
    for (const Row* row : equalities) {
        open.push_back(row);
        if (reduce(row->terms, row->constant, known).unknowns.size() > 2) {
            continue;
        }
        settle();
    }
    // What nothing settled keeps its fallback, one unknown at a time, so that
    // the open rows can still settle the others from it (only rows naming it
    // can change).
    auto names = [](const Row* row, size_t variable) {
        return std::any_of(row->terms.begin(), row->terms.end(),
                           [variable](const Term& term) { return term.variable == variable; });
    };
    for (size_t variable = 0; variable < count; ++variable) {
        if (!known[variable]) {
            known[variable] = fallbacks_[variable];
            if (std::any_of(open.begin(), open.end(),
                            [&](const Row* row) { return names(row, variable); })) {
                settle();
            }
        }
    }
    std::vector<double> values(count);
    for (size_t variable = 0; variable < count; ++variable) {
        values[variable] = *known[variable];
    }
    return values;
}

void ConstraintResolver::solve() {
    std::vector<const Row*> byPriority;
    for (const auto& row : rows_) {
        byPriority.push_back(&row);
    }
    std::stable_sort(byPriority.begin(), byPriority.end(),
                     [](const Row* a, const Row* b) { return a->priority > b->priority; });

    std::set<const Row*> clamped;
    for (;;) {
        std::vector<const Row*> equalities;
        for (const Row* row : byPriority) {
            if (row->relation == Relation::Equal || clamped.count(row) != 0) {
                equalities.push_back(row);
            }
        }
        values_ = propagate(equalities);

        const Row* broken = nullptr;
        for (const Row* row : byPriority) {
            if (row->relation == Relation::Equal || clamped.count(row) != 0) {
                continue;
            }
            const double sum = evaluate(*row, values_);
            const bool holds = row->relation == Relation::GreaterThanOrEqual
                                   ? sum >= -kResolverTolerance
                                   : sum <= kResolverTolerance;
            if (!holds) {
                broken = row;
                break;
            }
        }
        if (broken == nullptr) {
            return;
        }
        clamped.insert(broken);
    }
}

}  // namespace ui
