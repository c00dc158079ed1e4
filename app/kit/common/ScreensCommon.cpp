#include "app/kit/common/ScreensCommon.h"

#include <memory>

#include "app/kit/common/ActivityLedgerWaitView.h"
#include "app/kit/common/ItemCell.h"
#include "app/kit/common/ModelDatePeriodSource.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/CellLayouts.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"

namespace orv {

namespace screens_common {

template <typename T, typename Super>
void registerClassOnce() {
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, Super>(T::kClassName);
    }
}

// The title after the platform picture (30 × 30, 15 points in, centred),
// its leading space the constraint the row moves.
template <typename Cell>
ui::Layouts::TopLevelObjects buildItemRowLayout(ui::LayoutContext& context) {
    auto cell = context.make<Cell>();
    // The row and its content view are sized together, so that the frames
    // placed in the content view keep their margins when the table sizes it.
    cell->setFrame({0, 0, 320, 50});
    cell->contentView()->setFrame(cell->bounds());
    auto& content = *cell->contentView();
    auto title = context.make<ui::Label>();
    cell->setTitleLabel(title);
    auto leading = CellLayouts::placeTitle(content, title);
    CellLayouts::activate(content.trailingAnchor().constraintGreaterThanOrEqualToAnchor(
        title->trailingAnchor(), CellLayouts::kTitleLeading));
    cell->setTitleLeftConstraint(leading);
    cell->setTitleLabelLeftConstraint(leading);
    if (const auto& image = cell->imageView()) {
        image->setFrame({CellLayouts::kTitleLeading, 10, 30, 30});
    }
    return {cell};
}

}  // namespace screens_common

void ScreensCommon::registerServices() {
    screens_common::registerClassOnce<ItemCell, BaseTableCell>();
    screens_common::registerClassOnce<DateCell, ItemCell>();
    ui::Layouts::add(ItemCell::kClassName, screens_common::buildItemRowLayout<ItemCell>);
    ui::Layouts::add(DateCell::kClassName, screens_common::buildItemRowLayout<DateCell>);
    ActivityLedgerWaitView::registerWithLedger();
    DatePeriodSource::setShared(std::make_shared<ModelDatePeriodSource>());
}

}  // namespace orv
