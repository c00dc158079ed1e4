/*
 * Builds report rows, gathers the transactions behind a row's fact, compares rows and renders a
 * tree as text. The transaction list and its key set grow together in addFactItem, which leaves
 * the fact figure itself unchanged.
 */
#include "app/domain/reports/engine/DiagramReportItem.h"

#include <cstdio>

#include "app/core/model/Transaction.h"

namespace orv {

std::shared_ptr<DiagramReportItem> DiagramReportItem::create(const std::string& name,
                                                             const std::optional<cg::Color>& color,
                                                             const std::string& description) {
    auto item = std::make_shared<DiagramReportItem>();
    item->applyCreationDefaults();
    item->setPrimaryKey(generateNewPrimaryKey());
    item->setDescription(description);
    item->setName(name);
    item->setColor(color);
    return item;
}

void DiagramReportItem::addFactItem(const std::shared_ptr<Transaction>& transaction) {
    if (!transaction) {
        return;
    }
    // A key already in the set gives false here, so the first transaction stays and a later one
    // with that key is dropped.
    if (factKeys_.insert(transaction->primaryKey()).second) {
        factItems_.push_back(transaction);
    }
}

bool DiagramReportItem::isEqualToObject(const ReportItem& other) const {
    if (const auto* diagram = dynamic_cast<const DiagramReportItem*>(&other)) {
        // Compared exactly, without tolerance: 0.1 + 0.2 differs from 0.3.
        if (diagram->planValue() != planValue_ || diagram->factValue() != factValue_) {
            return false;
        }
    }
    return ReportItem::isEqualToObject(other);
}

std::string DiagramReportItem::logDescription() const {
    char figures[128];
    std::snprintf(figures, sizeof figures, " plan = %f fact = %f", planValue_, factValue_);
    std::string text = "name = " + name() + figures;
    for (const auto& child : items()) {
        const auto* diagram = dynamic_cast<const DiagramReportItem*>(child.get());
        // A nested text goes in unchanged, so grandchildren get the same three spaces as children.
        text += "\n   " + (diagram ? diagram->logDescription() : child->name());
    }
    return text;
}

}  // namespace orv
