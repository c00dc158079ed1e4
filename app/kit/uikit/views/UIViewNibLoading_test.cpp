/*
 * Registers a small layout under the name of a test class and loads objects from it by class and
 * by name. The fixture adds the layout before each test and removes it afterwards, and the test
 * checks which top-level object is picked, what a miss gives and that loads are independent.
 */
#include "app/kit/uikit/views/UIViewNibLoading.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"

namespace orv {
namespace {

// Records whether awakeFromNib ran and holds the label the layout connects to it.
class HeaderView : public ui::View {
public:
    using ui::View::View;
    void awakeFromNib() override { awoken = true; }
    std::shared_ptr<ui::Label> title;
    bool awoken = false;
};

// Lets the layout hold a subclass, so that asking for HeaderView has to accept one.
class WideHeaderView : public HeaderView {
public:
    using HeaderView::HeaderView;
};

class UIViewNibLoadingTest : public testing::UIKitTest {
protected:
    // The name must equal the one loadFromNib derives from the HeaderView type, or the load by
    // class finds nothing.
    UIViewNibLoadingTest() {
        // A label first, then the header with its title outlet.
        ui::Layouts::add("HeaderView", [](ui::LayoutContext& layout) {
            auto label = layout.make<ui::Label>();
            auto header = layout.make<WideHeaderView>(fnd::Rect(0, 0, 320, 44));
            header->title = layout.make<ui::Label>();
            header->addSubview(header->title);
            // The label comes first, so a search for HeaderView has to pass over an object of
            // another class.
            return ui::Layouts::TopLevelObjects{label, header};
        });
    }
    ~UIViewNibLoadingTest() override { ui::Layouts::remove("HeaderView"); }
};

TEST_F(UIViewNibLoadingTest, AnswersTheFirstTopLevelObjectOfTheClassOrASubclass) {
    auto header = UIViewNibLoading::loadFromNib<HeaderView>();
    ASSERT_NE(header, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<WideHeaderView>(header), nullptr);
    EXPECT_TRUE(header->awoken);
    EXPECT_NE(header->title, nullptr);
    EXPECT_EQ(header->frame(), fnd::Rect(0, 0, 320, 44));

    EXPECT_NE(UIViewNibLoading::loadFromNibNamed<ui::Label>("HeaderView"), nullptr);
    // An existing layout without a matching object and a layout that does not exist both answer
    // null.
    EXPECT_EQ(UIViewNibLoading::loadFromNibNamed<ui::ImageView>("HeaderView"), nullptr);
    EXPECT_EQ(UIViewNibLoading::loadFromNibNamed<HeaderView>("Missing"), nullptr);
    // Each load builds the layout anew.
    EXPECT_NE(UIViewNibLoading::loadFromNib<HeaderView>(), header);
}

}  // namespace
}  // namespace orv
