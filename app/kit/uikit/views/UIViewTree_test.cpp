/*
 * Checks the subtree searches on small trees whose views carry distinct tags, so that a result can
 * be compared as a list of numbers showing both the matches and their order. The fixture's helper
 * creates a view, tags it and adds it to its parent, so the order of the calls fixes the order of
 * the subviews.
 */
#include "app/kit/uikit/views/UIViewTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace orv {
namespace {

// Adds nothing to ui::Label; being a type of its own, it shows whether a search for a class also
// matches subclasses.
class SubLabel : public ui::Label {
public:
    using ui::Label::Label;
};

std::vector<int64_t> tagsOf(const std::vector<std::shared_ptr<ui::Label>>& views) {
    std::vector<int64_t> tags;
    for (const auto& v : views) {
        tags.push_back(v->tag());
    }
    return tags;
}

class UIViewTreeTest : public testing::UIKitTest {
protected:
    template <typename T>
    std::shared_ptr<T> add(const std::shared_ptr<ui::View>& parent, int64_t tag) {
        auto v = ui::create<T>();
        v->setTag(tag);
        parent->addSubview(v);
        return v;
    }
};

TEST_F(UIViewTreeTest, FindsSubviewsOfAClassDirectlyAndInPreOrder) {
    // root
    //   1 label          (matches, and holds 2 and 3)
    //     2 sub-label
    //       3 label
    //   4 view
    //     5 label
    //   6 sub-label
    auto root = ui::create<ui::View>();
    auto one = add<ui::Label>(root, 1);
    auto two = add<SubLabel>(one, 2);
    add<ui::Label>(two, 3);
    auto four = add<ui::View>(root, 4);
    add<ui::Label>(four, 5);
    add<SubLabel>(root, 6);

    // 2, 3 and 5 are labels too but lie deeper than the direct subviews; 6 counts because a
    // SubLabel is a ui::Label.
    EXPECT_EQ(tagsOf(UIViewTree::findSubviewsOfClass<ui::Label>(*root)),
              (std::vector<int64_t>{1, 6}));
    // View 4 is no label and is left out, yet the walk still enters it and finds 5.
    EXPECT_EQ(tagsOf(UIViewTree::findRecursivelySubviewsOfClass<ui::Label>(*root)),
              (std::vector<int64_t>{1, 2, 3, 5, 6}));
    EXPECT_EQ(UIViewTree::findRecursivelySubviewsOfClass<SubLabel>(*root).size(), 2u);
    EXPECT_TRUE(UIViewTree::findSubviewsOfClass<ui::TextField>(*root).empty());
}

TEST_F(UIViewTreeTest, FindsTheFirstResponderDepthFirst) {
    auto window = ui::create<ui::Window>();
    window->makeKeyAndVisible();
    auto container = add<ui::View>(window, 1);
    auto inner = add<ui::View>(container, 2);
    auto field = add<ui::TextField>(inner, 3);
    auto other = add<ui::View>(window, 4);

    EXPECT_EQ(UIViewTree::findFirstResponder(*window), nullptr);
    // The next three expectations need the field to hold first responder, so the test stops here
    // if it refuses.
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_EQ(UIViewTree::findFirstResponder(*window), field);
    EXPECT_EQ(UIViewTree::findFirstResponder(*container), field);
    EXPECT_EQ(UIViewTree::findFirstResponder(*field), field);
    // The search goes down from its starting view, so a sibling branch does not find the field.
    EXPECT_EQ(UIViewTree::findFirstResponder(*other), nullptr);
}

}  // namespace
}  // namespace orv
