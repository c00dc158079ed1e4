/*
 * Turns a row kind's number into a table cell. A request first asks the table for a cell under the
 * number's decimal text; when that gives nothing, the number is resolved to a layout name, the
 * layout is registered with the table under that text, and the table is asked again. Kinds 0 to 5
 * get their names from a fixed array, while registerKind fills a process-wide map that is
 * consulted after it.
 */
#include "app/kit/uikit/pickers/TableViewCellsFactory.h"

#include <array>
#include <map>
#include <mutex>

#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/ButtonCell.h"
#include "app/kit/uikit/cells/SubtitleDetailsCell.h"
#include "app/kit/uikit/cells/SwitchCell.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/pickers/HintCell.h"
#include "platform/ui/Layouts.h"

namespace orv {

namespace {

std::map<int64_t, std::string>& registeredCellKinds() {
    static std::map<int64_t, std::string> kinds;
    return kinds;
}

}  // namespace

void TableViewCellsFactory::registerKind(int64_t cellType, std::string layoutName) {
    // Kinds 0 to 5 pass this check too, but nibByCellType answers them from its array before it
    // looks in the map.
    if (cellType < 0 || cellType > kBillsKind) {
        return;
    }
    if (layoutName.empty()) {
        registeredCellKinds().erase(cellType);
    } else {
        registeredCellKinds()[cellType] = std::move(layoutName);
    }
}

std::optional<std::string> TableViewCellsFactory::nibByCellType(int64_t cellType) {
    // The position is the kind's number, so the order must stay: index 4 is HintCell.
    static const std::array<const char*, 6> kFixed{
        BaseTableCell::kClassName,       SwitchCell::kClassName, TitleTextCell::kClassName,
        SubtitleDetailsCell::kClassName, HintCell::kClassName,   ButtonCell::kClassName,
    };
    if (cellType >= 0 && cellType < static_cast<int64_t>(kFixed.size())) {
        return std::string(kFixed[static_cast<size_t>(cellType)]);
    }
    auto& kinds = registeredCellKinds();
    if (auto found = kinds.find(cellType); found != kinds.end()) {
        return found->second;
    }
    return std::nullopt;
}

ui::TableViewCellPtr TableViewCellsFactory::dequeueReusableCellForTableView(
    ui::TableView& tableView, int64_t cellType) {
    const std::string identifier = std::to_string(cellType);
    if (auto cell = tableView.dequeueReusableCellWithIdentifier(identifier)) {
        return cell;
    }
    const auto nib = nibByCellType(cellType);
    // Nothing is registered for a name that Layouts does not hold, so a later call can still
    // succeed once the layout has been added.
    if (!nib || !ui::Layouts::contains(*nib)) {
        return nullptr;
    }
    tableView.registerCellLayout(*nib, identifier);
    return tableView.dequeueReusableCellWithIdentifier(identifier);
}

}  // namespace orv
