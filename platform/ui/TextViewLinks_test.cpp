/*
 * Checks that interacting with an index of the text acts only where a link run covers it, and that
 * the delegate is asked before the application opens anything. The delegate logs each question and
 * gives an answer the test can switch. The steps share one application, so the opened URLs are
 * counted from the size read before the first interaction.
 */
#include <gtest/gtest.h>

#include "platform/ui/Application.h"
#include "platform/ui/TextView.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace ui {
namespace {

class LinkDecidingDelegate : public TextViewDelegate {
public:
    bool textViewShouldInteractWithURL(TextView&, const std::string& url,
                                       const fnd::Range& characterRange,
                                       TextItemInteraction) override {
        asked.push_back(url + " @" + std::to_string(characterRange.location) + "+" +
                        std::to_string(characterRange.length));
        return allows;
    }
    bool allows = false;
    std::vector<std::string> asked;
};

// A link is acted on only where a run carries it; the delegate decides
// whether the application opens it, and without a delegate it opens.
TEST(TextViewLinksTest, TheDelegateDecidesWhetherALinkOpens) {
    testing::EnvironmentScope scope;
    auto text = create<TextView>();
    fnd::AttributedString content("Open the help page");
    fnd::TextAttributes link;
    link.link = "https://example.org/help";
    // Location 9 and length 4 cover indices 9 to 12, the word "help"; the calls below probe both
    // ends of that run, its inside and places outside it.
    content.addAttributes(link, {9, 4});
    text->setAttributedText(content);
    auto app = Application::sharedApplication();
    const size_t before = app->openedURLs().size();

    auto delegate = std::make_shared<LinkDecidingDelegate>();
    text->setDelegate(delegate);
    EXPECT_FALSE(text->interactWithLinkAtIndex(3));
    EXPECT_FALSE(text->interactWithLinkAtIndex(100));
    // True means that a link was found at the index, not that it opened: the delegate refuses here
    // and the count stays the same.
    EXPECT_TRUE(text->interactWithLinkAtIndex(10));
    EXPECT_EQ(delegate->asked, std::vector<std::string>{"https://example.org/help @9+4"});
    EXPECT_EQ(app->openedURLs().size(), before);

    delegate->allows = true;
    EXPECT_TRUE(text->interactWithLinkAtIndex(12));
    ASSERT_EQ(app->openedURLs().size(), before + 1);
    EXPECT_EQ(app->openedURLs().back().url, "https://example.org/help");

    text->setDelegate(std::weak_ptr<TextViewDelegate>());
    EXPECT_TRUE(text->interactWithLinkAtIndex(9));
    EXPECT_EQ(app->openedURLs().size(), before + 2);
}

}  // namespace
}  // namespace ui
