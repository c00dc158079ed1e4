#include "platform/ui/ActivityViewController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui {
namespace {

// A source that answers each activity with its name and gives a subject to one activity.
class NamingSource : public ActivityItemSource {
public:
    NamingSource(std::string name, std::string subjectFor)
        : name_(std::move(name)), subjectFor_(std::move(subjectFor)) {}
    ActivityItem activityViewControllerPlaceholderItem(ActivityViewController&) override {
        return ActivityItem::text(name_);
    }
    ActivityItem activityViewControllerItemForActivityType(ActivityViewController&,
                                                           const std::string& type) override {
        asked.push_back(type);
        return ActivityItem::text(name_ + "@" + type);
    }
    std::optional<std::string> activityViewControllerSubjectForActivityType(
        ActivityViewController&, const std::string& type) override {
        if (type != subjectFor_) {
            return std::nullopt;
        }
        return name_ + " subject";
    }
    std::vector<std::string> asked;

private:
    std::string name_;
    std::string subjectFor_;
};

TEST(ActivityViewControllerTest, AnActivityGetsEverySourcesItemAndTheFirstSubject) {
    auto first = std::make_shared<NamingSource>("a", kActivityTypePrint);
    auto second = std::make_shared<NamingSource>("b", kActivityTypeMail);
    auto sheet = std::make_shared<ActivityViewController>(
        std::vector<std::shared_ptr<ActivityItemSource>>{first, second});
    std::vector<std::string> completed;
    sheet->setCompletionHandler([&](const std::string& type, bool done) {
        completed.push_back(type + (done ? "+" : "-"));
    });

    EXPECT_EQ(sheet->placeholderItems(),
              (std::vector<ActivityItem>{ActivityItem::text("a"), ActivityItem::text("b")}));
    const auto mail = sheet->performActivity(kActivityTypeMail);
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->items, (std::vector<ActivityItem>{ActivityItem::text("a@activity.mail"),
                                                      ActivityItem::text("b@activity.mail")}));
    EXPECT_EQ(mail->subject, "b subject");
    EXPECT_EQ(sheet->performActivity(kActivityTypePrint)->subject, "a subject");
    EXPECT_EQ(sheet->performActivity(kActivityTypeCopyToPasteboard)->subject, std::nullopt);

    // An activity the sheet does not offer reaches no source.
    EXPECT_FALSE(sheet->performActivity("activity.unknown"));
    EXPECT_EQ(first->asked.size(), 3u);
    EXPECT_EQ(sheet->deliveries().size(), 3u);
    EXPECT_EQ(completed, (std::vector<std::string>{"activity.mail+", "activity.print+",
                                                   "activity.copyToPasteboard+"}));
}

TEST(ActivityViewControllerTest, FileUrlsAreAbsoluteAndEncoded) {
    const struct {
        std::string path;
        std::string url;
    } cases[] = {
        {"/tmp/report.csv", "file:///tmp/report.csv"},
        {"/tmp/my report #1.qif", "file:///tmp/my%20report%20%231.qif"},
        {"/tmp/Café.pdf", "file:///tmp/Caf%C3%A9.pdf"},
    };
    for (const auto& c : cases) {
        const auto item = ActivityItem::fileURL(c.path);
        EXPECT_EQ(item.kind, ActivityItem::Kind::FileURL);
        EXPECT_EQ(item.value, c.url);
    }
    EXPECT_EQ(ActivityItem::fileURL("relative.csv").value.rfind("file:///", 0), 0u);
    EXPECT_EQ(ActivityItem::bytes(fnd::Data::fromString("x")).data, fnd::Data::fromString("x"));
}

TEST(ActivityViewControllerTest, AFixedItemHandsEveryActivityTheSamePicture) {
    auto picture = cg::Image::imageWithPixels(2, 2, std::vector<cg::Pixel>(4, {1, 2, 3, 255}));
    ActivityViewController sheet({std::make_shared<FixedActivityItem>(ActivityItem::picture(picture))});
    ASSERT_EQ(sheet.placeholderItems().size(), 1u);
    EXPECT_EQ(sheet.placeholderItems()[0].kind, ActivityItem::Kind::Image);
    for (const auto& type : ActivityViewController::activityTypes()) {
        auto delivery = sheet.performActivity(type);
        ASSERT_TRUE(delivery);
        ASSERT_EQ(delivery->items.size(), 1u);
        EXPECT_EQ(delivery->items[0].image, picture);
    }
    EXPECT_EQ(sheet.deliveries().size(), ActivityViewController::activityTypes().size());
}

}  // namespace
}  // namespace ui
