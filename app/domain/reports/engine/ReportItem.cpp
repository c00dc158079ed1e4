#include "app/domain/reports/engine/ReportItem.h"

namespace orv {

std::shared_ptr<ReportItem> ReportItem::create() {
    auto item = std::make_shared<ReportItem>();
    item->applyCreationDefaults();
    // Rows are made by the thousand and never stored: the key is set here rather than trusted
    // to a declaration that tests may not have made.
    item->setPrimaryKey(generateNewPrimaryKey());
    return item;
}

std::shared_ptr<ReportItem> ReportItem::create(const std::string& name, double value,
                                               const std::optional<cg::Color>& color,
                                               const std::string& description) {
    auto item = create();
    item->setDescription(description);
    item->setName(name);
    item->setValue(value);
    item->setColor(color);
    return item;
}

bool ReportItem::isEqualToObject(const ReportItem& other) const {
    return other.name() == name_ && other.storedValue() == value_;
}

}  // namespace orv
