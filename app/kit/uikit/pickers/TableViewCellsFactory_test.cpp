/*
 * Checks the factory against a real table view: which cell class each fixed number gives, that an
 * unknown number leaves the table untouched, and that a table keeps the layout it registered
 * first. The tests share process-wide state, the registered kinds and the layouts, which the
 * fixture's destructor restores after each one.
 */
#include "app/kit/uikit/pickers/TableViewCellsFactory.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/ButtonCell.h"
#include "app/kit/uikit/cells/SubtitleDetailsCell.h"
#include "app/kit/uikit/cells/SwitchCell.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/pickers/HintCell.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Layouts.h"

namespace orv {
namespace {

class TableViewCellsFactoryTest : public testing::UIKitTest {
protected:
    // Without this a registration for kind 6 would leak into the next test, and the unknown-kinds
    // test, which expects 6 to have no layout, would depend on the order the tests run in.
    ~TableViewCellsFactoryTest() override {
        TableViewCellsFactory::registerKind(TableViewCellsFactory::kBillsKind, "");
        ui::Layouts::remove("FactoryTestRowA");
        ui::Layouts::remove("FactoryTestRowB");
    }
    // Each cell built from the layout carries the layout's name as its accessibility identifier,
    // so a test can tell which layout a cell came from. The name is captured by value because the
    // builder runs after this call has returned.
    static void addMarkedLayout(const std::string& name) {
        ui::Layouts::add(name, [name](ui::LayoutContext& context) {
            auto cell = context.make<BaseTableCell>();
            cell->setAccessibilityIdentifier(name);
            return ui::Layouts::TopLevelObjects{cell};
        });
    }
    std::shared_ptr<ui::TableView> table_ = ui::create<ui::TableView>(fnd::Rect(0, 0, 320, 480));
};

TEST_F(TableViewCellsFactoryTest, EachKindGivesItsCellUnderItsNumber) {
    using Check = bool (*)(const ui::TableViewCellPtr&);
    const std::pair<int64_t, Check> kinds[] = {
        {0,
         [](const ui::TableViewCellPtr& c) {
             return !!std::dynamic_pointer_cast<BaseTableCell>(c);
         }},
        {1,
         [](const ui::TableViewCellPtr& c) { return !!std::dynamic_pointer_cast<SwitchCell>(c); }},
        {2,
         [](const ui::TableViewCellPtr& c) {
             return !!std::dynamic_pointer_cast<TitleTextCell>(c);
         }},
        {3,
         [](const ui::TableViewCellPtr& c) {
             return !!std::dynamic_pointer_cast<SubtitleDetailsCell>(c);
         }},
        {4, [](const ui::TableViewCellPtr& c) { return !!std::dynamic_pointer_cast<HintCell>(c); }},
        {5,
         [](const ui::TableViewCellPtr& c) { return !!std::dynamic_pointer_cast<ButtonCell>(c); }},
    };
    // The checks are dynamic casts, which accept subclasses as well; for kind 0 a SwitchCell would
    // pass, hence the separate check after the loop.
    for (const auto& [kind, isRightClass] : kinds) {
        auto cell = TableViewCellsFactory::dequeueReusableCellForTableView(*table_, kind);
        ASSERT_TRUE(cell) << kind;
        EXPECT_TRUE(isRightClass(cell)) << kind;
        EXPECT_EQ(cell->reuseIdentifier(), std::to_string(kind));
    }
    // Kind 0 is the plain base row, not one of its subclasses.
    auto base = TableViewCellsFactory::dequeueReusableCellForTableView(*table_, 0);
    EXPECT_FALSE(std::dynamic_pointer_cast<SwitchCell>(base));
}

TEST_F(TableViewCellsFactoryTest, UnknownKindsGiveNothingAndRegisterNothing) {
    // -1 and 7 lie just outside the range on either side, while 6 is inside it but has no layout
    // in this test.
    for (int64_t kind : {-1, 6, 7, 100}) {
        EXPECT_FALSE(TableViewCellsFactory::nibByCellType(kind)) << kind;
        EXPECT_FALSE(TableViewCellsFactory::dequeueReusableCellForTableView(*table_, kind));
        // Asks the table directly, past the factory: a cell here would mean that the failed
        // request had registered a layout under that number.
        EXPECT_FALSE(table_->dequeueReusableCellWithIdentifier(std::to_string(kind)));
    }
    // Only kind 6 can be given a layout.
    TableViewCellsFactory::registerKind(7, "BaseTableCell");
    EXPECT_FALSE(TableViewCellsFactory::nibByCellType(7));
}

TEST_F(TableViewCellsFactoryTest, AKindsLayoutIsRegisteredWithATableOnce) {
    addMarkedLayout("FactoryTestRowA");
    addMarkedLayout("FactoryTestRowB");
    TableViewCellsFactory::registerKind(TableViewCellsFactory::kBillsKind, "FactoryTestRowA");
    EXPECT_EQ(TableViewCellsFactory::nibByCellType(6), "FactoryTestRowA");
    auto first = TableViewCellsFactory::dequeueReusableCellForTableView(*table_, 6);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->accessibilityIdentifier(), "FactoryTestRowA");

    // The table keeps the layout it registered; a new table takes the new one.
    TableViewCellsFactory::registerKind(TableViewCellsFactory::kBillsKind, "FactoryTestRowB");
    // Kind 6 now resolves to FactoryTestRowB, but the table already answers to "6", so the factory
    // returns at its first dequeue and does not look the name up. The first cell is still held
    // here, so the table makes a new one from FactoryTestRowA.
    auto second = TableViewCellsFactory::dequeueReusableCellForTableView(*table_, 6);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->accessibilityIdentifier(), "FactoryTestRowA");
    auto other = ui::create<ui::TableView>(fnd::Rect(0, 0, 320, 480));
    // This table has nothing under "6", so the request goes through the lookup and registers
    // FactoryTestRowB.
    auto third = TableViewCellsFactory::dequeueReusableCellForTableView(*other, 6);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->accessibilityIdentifier(), "FactoryTestRowB");
}

}  // namespace
}  // namespace orv
