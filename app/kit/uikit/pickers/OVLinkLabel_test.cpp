/*
 * Checks how a link label set up as if loaded from a layout maps taps to links. The fixture lays
 * out one known sentence with fixed-width characters, so a character's number gives its point, and
 * a recorder set as delegate collects the reported link texts. Most taps go straight to the
 * label's own tap method; the last test sends one through a window as well.
 */
#include "app/kit/uikit/pickers/OVLinkLabel.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

class LinkRecorder : public OVLinkLabelDelegate {
public:
    void didClickLinkWithLabel(OVLinkLabel&, const std::string& link) override {
        links.push_back(link);
    }
    std::vector<std::string> links;
};

// With the fixed-width measurer each 10-point character is 5 points wide:
// the 29 characters below are 145 wide, centred in 200 from x 27.5.
class OVLinkLabelTest : public testing::UIKitTest {
protected:
    // The loading step is called by hand because the label is made in code and would otherwise
    // have no tap recogniser. The recorder already exists here, since members are initialised
    // before the constructor body runs.
    OVLinkLabelTest() {
        label_ = ui::create<OVLinkLabel>(fnd::Rect(0, 0, 200, 40));
        label_->awakeFromNib();
        label_->setFont(fnd::Font::systemFontOfSize(10));
        label_->setText("Read the terms and the policy");
        label_->setOvDelegate(recorder_);
    }
    // The middle of character `i`.
    static fnd::Point at(int i) { return {27.5 + 5 * i + 2.5, 20}; }

    std::shared_ptr<OVLinkLabel> label_;
    std::shared_ptr<LinkRecorder> recorder_ = std::make_shared<LinkRecorder>();
};

TEST_F(OVLinkLabelTest, ALoadedLabelWrapsAndListensForTaps) {
    EXPECT_TRUE(label_->isUserInteractionEnabled());
    EXPECT_EQ(label_->numberOfLines(), 10);
    EXPECT_EQ(label_->lineBreakMode(), fnd::LineBreakMode::WordWrapping);
    ASSERT_NE(label_->tapGestureRecognizer(), nullptr);
    EXPECT_EQ(ui::create<OVLinkLabel>()->tapGestureRecognizer(), nullptr) << "made in code";
}

// In the sentence "terms" covers characters 9 to 13, "the terms" 5 to 13 and "policy" 23 to 28.
// Character 10 therefore lies in two ranges, 6 in one and 14 in none. The two hits come in the
// order of the link texts, not of their positions.
TEST_F(OVLinkLabelTest, ATapReportsEveryLinkWhoseRangeHoldsTheTappedCharacter) {
    label_->addLink("terms", {9, 5});
    label_->addLink("the terms", {5, 9});
    label_->addLink("policy", {23, 6});
    struct Case {
        const char* name;
        fnd::Point point;
        std::vector<std::string> links;
    };
    const Case cases[] = {
        {"inside two ranges", at(10), {"terms", "the terms"}},
        {"one range only", at(6), {"the terms"}},
        {"the last character of a range", at(28), {"policy"}},
        {"just past a range", at(14), {}},
        {"before every range", at(0), {}},
        {"beside the text, nearest the last character", {198, 20}, {"policy"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is shared by the cases, so reports from the one before must go first.
        recorder_->links.clear();
        label_->handleTapAtPoint(c.point);
        EXPECT_EQ(recorder_->links, c.links);
    }
}

TEST_F(OVLinkLabelTest, ASecondLinkOfTheSameTextReplacesTheFirst) {
    label_->addLink("terms", {0, 4});
    label_->addLink("terms", {9, 5});
    label_->handleTapAtPoint(at(1));
    EXPECT_TRUE(recorder_->links.empty());
    label_->handleTapAtPoint(at(9));
    EXPECT_EQ(recorder_->links, (std::vector<std::string>{"terms"}));
    label_->removeAllLinks();
    label_->handleTapAtPoint(at(9));
    // Still the one report from the tap before the links were removed; the last tap added nothing.
    EXPECT_EQ(recorder_->links.size(), 1u);
}

TEST_F(OVLinkLabelTest, ATapOnTheWindowReachesTheLabelAndItsDelegateIsNotKept) {
    label_->addLink("policy", {23, 6});
    auto window = ui::create<ui::Window>(fnd::Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    label_->setFrame({20, 100, 200, 40});
    window->addSubview(label_);
    // The label's origin in the window is added to the point: character 25 has its middle at 155,
    // 20 in the label, which is 175, 120 in the window.
    ui::testing::tapAt(window, {20 + at(25).x, 100 + at(25).y});
    ui::testing::runUntilIdle();
    EXPECT_EQ(recorder_->links, (std::vector<std::string>{"policy"}));

    std::weak_ptr<LinkRecorder> weak = recorder_;
    recorder_.reset();
    // Expiry right after the test drops its own pointer proves that the label held no strong one.
    EXPECT_TRUE(weak.expired());
    label_->handleTapAtPoint(at(25));  // no delegate: nothing happens
}

}  // namespace
}  // namespace orv
