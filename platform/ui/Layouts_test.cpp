/*
 * Tests the layout registry with one sample layout whose builder makes two labels, a cell and a
 * badge. The views that matter add their names to a shared list as they wake, which exposes the
 * order. That list is cleared and the layout registered before each test, and the layout is
 * removed afterwards.
 */
#include "platform/ui/Layouts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace ui {
namespace {

std::vector<std::string> gAwakeOrder;

class AwakeView : public View {
public:
    using View::View;
    std::string name;
    bool madeByLayoutAtInit = false;
    void awakeFromNib() override {
        View::awakeFromNib();
        gAwakeOrder.push_back(name);
    }

protected:
    // Reads the flag during didInit, because a check after make() has returned could not show that
    // it was set this early.
    void didInit() override {
        View::didInit();
        madeByLayoutAtInit = isFromLayout();
    }
};

// An owner with outlets, as a screen would have.
class Owner : public Object {
public:
    std::shared_ptr<Label> titleLabel;
};

class LayoutsTest : public ::testing::Test {
protected:
    void SetUp() override {
        gAwakeOrder.clear();
        Layouts::add("TitleCell", [](LayoutContext& context) {
            auto label = context.make<Label>(fnd::Rect(0, 0, 100, 20));
            auto cell = context.make<AwakeView>(fnd::Rect(0, 0, 320, 44));
            cell->name = "cell";
            auto badge = context.make<AwakeView>();
            badge->name = "badge";
            cell->addSubview(label);
            cell->addSubview(badge);
            // Null when no owner is given, as in the firstOfClass calls below, so the outlet is
            // then skipped.
            if (auto owner = context.ownerAs<Owner>()) {
                owner->titleLabel = label;
            }
            // The top-level objects: a stray label first, then the cell.
            return Layouts::TopLevelObjects{context.make<Label>(), cell};
        });
    }
    void TearDown() override { Layouts::remove("TitleCell"); }

    testing::EnvironmentScope scope_;
};

TEST_F(LayoutsTest, BuildsWakesEveryObjectAndSetsOutlets) {
    auto owner = create<Owner>();
    auto objects = Layouts::instantiate("TitleCell", owner);
    ASSERT_TRUE(objects.has_value());
    ASSERT_EQ(objects->size(), 2u);
    // The labels record nothing, so only the two AwakeViews appear, in the order made. The badge
    // is woken although it is not a top-level object.
    EXPECT_EQ(gAwakeOrder, (std::vector<std::string>{"cell", "badge"}));
    ASSERT_NE(owner->titleLabel, nullptr);
    EXPECT_TRUE(owner->titleLabel->isFromLayout());
    auto cell = std::dynamic_pointer_cast<AwakeView>((*objects)[1]);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->madeByLayoutAtInit);
    EXPECT_EQ(owner->titleLabel->superview(), cell);
}

// Each successful call builds a fresh set of objects. Asking for AwakeView passes over the label
// at index 0 and returns the cell at index 1.
TEST_F(LayoutsTest, FirstObjectOfAClassSkipsOthers) {
    auto cell = Layouts::firstOfClass<AwakeView>("TitleCell");
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->name, "cell");
    // Any view: the stray label comes first.
    EXPECT_NE(std::dynamic_pointer_cast<Label>(Layouts::firstOfClass<View>("TitleCell")), nullptr);
    // No object of the class, or no such layout: none.
    EXPECT_EQ(Layouts::firstOfClass<Window>("TitleCell"), nullptr);
    EXPECT_EQ(Layouts::firstOfClass<View>("NoSuchLayout"), nullptr);
    EXPECT_FALSE(Layouts::instantiate("NoSuchLayout", nullptr).has_value());
    EXPECT_TRUE(Layouts::contains("TitleCell"));
}

}  // namespace
}  // namespace ui
