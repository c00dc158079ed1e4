// The kit's own texts come from the foundation's localized text, so whatever
// language the application registers there is the language the kit shows.

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/controllers/UIViewActivity.h"
#include "app/kit/uikit/controllers/WaitView.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/Error.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace orv {
namespace {

class KitTextsTest : public testing::UIKitTest {
protected:
    KitTextsTest() {
        // A language of its own: every text is its key in angle quotes.
        setLocalizedTextProvider([](const std::string& key, bool& found) {
            found = true;
            return "\xC2\xAB" + key + "\xC2\xBB";
        });
    }
    ~KitTextsTest() override { setLocalizedTextProvider(nullptr); }
};

TEST_F(KitTextsTest, AlertsWaitViewsAndEmptyLabelsShowTheRegisteredLanguage) {
    EXPECT_EQ(OVAlertModel::errorAlertWithError(fnd::Error("Domain", 3, {}))->title(),
              std::optional<std::string>("\xC2\xAB"
                                         "ErrorDialogTitle\xC2\xBB"));
    EXPECT_EQ(BaseWaitView::textForWaitViewType(0),
              "\xC2\xAB" + BaseWaitView::keyForWaitViewType(0) + "\xC2\xBB");

    auto view = ui::create<ui::View>(fnd::Rect(0, 0, 300, 400));
    UIViewActivity::showSearchEmptyLabel(*view);
    EXPECT_EQ(UIViewActivity::emptyLabel(*view)->text(),
              "\xC2\xAB"
              "NotFoundMessage\xC2\xBB");
}

}  // namespace
}  // namespace orv
