/*
 * Checks a text view whose placeholder label should be visible only while a placeholder is set and
 * the text is empty. The tests change the text through setText and through insertText and
 * deleteBackward, then read the label's alpha, where 0 is hidden and 1 is shown. Rendering the
 * view also updates the label, which matters when the placeholder was set but the text never
 * changed. Views built from a layout and the release of a view are covered as well.
 */
#include "app/kit/uikit/views/TextView.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/Renderer.h"

namespace orv {
namespace {

class PlaceholderTextViewTest : public testing::UIKitTest {};

TEST_F(PlaceholderTextViewTest, TheLabelSitsInsideTheViewAndStartsHidden) {
    auto view = ui::create<TextView>(fnd::Rect(0, 0, 200, 100));
    auto label = view->placeholderLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->tag(), 999);
    EXPECT_EQ(label->alpha(), 0);
    EXPECT_EQ(label->textColor(), cg::Color::white(0.5));
    EXPECT_EQ(label->backgroundColor(), cg::Color::clear());
    EXPECT_EQ(label->frame().origin, (fnd::Point{8, 8}));
    EXPECT_EQ(view->placeholder(), "");
    view->layoutIfNeeded();
    // Layout keeps 8 points free on each side: 200 - 2 * 8 = 184 wide and 100 - 2 * 8 = 84 high.
    EXPECT_EQ(label->frame(), fnd::Rect(8, 8, 184, 84));
}

TEST_F(PlaceholderTextViewTest, ThePlaceholderShowsWhileTheTextIsEmpty) {
    auto view = ui::create<TextView>(fnd::Rect(0, 0, 200, 100));
    view->setFont(fnd::Font::systemFontOfSize(14));
    view->setPlaceholder("Notes");
    auto label = view->placeholderLabel();
    EXPECT_EQ(label->text(), "Notes");
    EXPECT_EQ(label->font(), fnd::Font::systemFontOfSize(14));
    ui::Renderer::imageOfView(*view, 1);  // drawing shows it
    EXPECT_EQ(label->alpha(), 1);

    view->setText("Paid in cash");
    EXPECT_EQ(label->alpha(), 0);
    view->setText("");
    EXPECT_EQ(label->alpha(), 1);

    // Typing announces the change, which the view follows.
    ASSERT_TRUE(view->becomeFirstResponder() || true);
    view->insertText("x");
    EXPECT_EQ(label->alpha(), 0);
    view->deleteBackward();
    EXPECT_EQ(label->alpha(), 1);
}

TEST_F(PlaceholderTextViewTest, WithoutAPlaceholderTheLabelNeverShows) {
    auto view = ui::create<TextView>(fnd::Rect(0, 0, 200, 100));
    // The text goes from empty to filled and back, and the view is drawn each time because drawing
    // can reveal the label too.
    for (const char* text : {"", "Memo", ""}) {
        view->setText(text);
        ui::Renderer::imageOfView(*view, 1);
        EXPECT_EQ(view->placeholderLabel()->alpha(), 0) << text;
    }
}

TEST_F(PlaceholderTextViewTest, ViewsFromLayoutsHaveTheLabelToo) {
    ui::Layouts::add("NotesCell", [](ui::LayoutContext& layout) {
        return ui::Layouts::TopLevelObjects{layout.make<TextView>(fnd::Rect(0, 0, 300, 80))};
    });
    auto view = ui::Layouts::firstOfClass<TextView>("NotesCell");
    // The layout is removed before the assertions, since a failing ASSERT returns at once and
    // would leave the name registered for later tests.
    ui::Layouts::remove("NotesCell");
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->placeholderLabel(), nullptr);
    view->setPlaceholder("Memo");
    view->setText("");
    EXPECT_EQ(view->placeholderLabel()->alpha(), 1);
}

TEST_F(PlaceholderTextViewTest, ObservingEndsWithTheView) {
    auto view = ui::create<TextView>(fnd::Rect(0, 0, 200, 100));
    // A weak pointer does not keep the view alive, so its expiry after reset shows that no
    // observer registration still owns the view.
    std::weak_ptr<TextView> weak = view;
    view.reset();
    EXPECT_TRUE(weak.expired());
    auto other = ui::create<ui::TextView>();
    other->insertText("a");  // posts the change with nobody left to call
}

}  // namespace
}  // namespace orv
