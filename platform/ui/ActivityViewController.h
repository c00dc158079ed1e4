#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ViewController.h"

namespace ui {

class ActivityViewController;
class Button;
class Label;

// The activities the share sheet offers.
inline constexpr const char* kActivityTypeMail = "activity.mail";
inline constexpr const char* kActivityTypeMessage = "activity.message";
inline constexpr const char* kActivityTypePrint = "activity.print";
inline constexpr const char* kActivityTypeCopyToPasteboard = "activity.copyToPasteboard";
inline constexpr const char* kActivityTypeSaveToFiles = "activity.saveToFiles";
// A desktop's: the file opened by the program the desktop opens such files with.
inline constexpr const char* kActivityTypeOpenWithDefaultProgram = "activity.openWithDefaultProgram";

// What a source hands an activity: nothing, a text, a file's URL, bytes or a picture.
struct ActivityItem {
    enum class Kind { None, Text, FileURL, Data, Image };

    static ActivityItem none() { return {}; }
    static ActivityItem text(std::string value);
    static ActivityItem fileURL(const std::filesystem::path& path);
    static ActivityItem bytes(fnd::Data value);
    static ActivityItem picture(std::shared_ptr<const cg::Image> image);

    Kind kind = Kind::None;
    // The text, or the URL ("file://" and the absolute path, percent-encoded).
    std::string value;
    fnd::Data data;
    std::shared_ptr<const cg::Image> image;

    friend bool operator==(const ActivityItem&, const ActivityItem&) = default;
};

// An item of the share sheet that decides, for each activity, what it hands over.
class ActivityItemSource {
public:
    virtual ~ActivityItemSource() = default;
    // What stands for the item while the sheet is shown (its kind tells activities what comes).
    virtual ActivityItem activityViewControllerPlaceholderItem(
        ActivityViewController& controller) = 0;
    virtual ActivityItem activityViewControllerItemForActivityType(
        ActivityViewController& controller, const std::string& activityType) = 0;
    // The subject line of an activity that has one; none by default.
    virtual std::optional<std::string> activityViewControllerSubjectForActivityType(
        ActivityViewController&, const std::string&) {
        return std::nullopt;
    }
};

// A source that hands every activity the same item (the platform's plain activity items).
class FixedActivityItem : public ActivityItemSource {
public:
    explicit FixedActivityItem(ActivityItem item) : item_(std::move(item)) {}
    const ActivityItem& item() const { return item_; }
    ActivityItem activityViewControllerPlaceholderItem(ActivityViewController&) override {
        return item_;
    }
    ActivityItem activityViewControllerItemForActivityType(ActivityViewController&,
                                                           const std::string&) override {
        return item_;
    }

private:
    ActivityItem item_;
};

// The share sheet stand-in: offers its items to the activities. Choosing an activity asks
// every source for its item and subject and keeps what the activity received, so a test (or the
// host) can pick an activity and read what it got.
//
// Where share targets are installed (a desktop's save dialog, its default programs, its mail
// program), the sheet shows one button a target ("share.<identifier>"), a Cancel button
// ("share.close") and a line saying what happened ("share.status"). A button hands its target
// what the sources give for the target's activity; the target answers once it is done, maybe
// after a dialog of its own. A completed target with nothing to say closes the sheet; one with
// a message ("Saved to ...") leaves the sheet open saying it, its Cancel turned Done. Closing
// the sheet calls the completion handler with the last completed activity (none: cancelled).
class ActivityViewController : public ViewController {
public:
    // What one activity received.
    struct Delivery {
        std::string activityType;
        std::vector<ActivityItem> items;
        // The first subject a source gave, if any.
        std::optional<std::string> subject;
    };
    using CompletionHandler = std::function<void(const std::string& activityType, bool completed)>;

    // How a target's delivery ended: whether it completed, and what the sheet says then.
    struct ShareOutcome {
        bool completed = false;
        std::string message;
    };
    // One way of delivering the items, offered as a button.
    struct ShareTarget {
        std::string activityType;
        std::string title;
        // The button's accessibility identifier is "share." followed by this.
        std::string identifier;
        // Delivers; calls `finished` once (on the main thread) when done.
        std::function<void(const Delivery& delivery,
                           std::function<void(const ShareOutcome&)> finished)>
            perform;
    };

    explicit ActivityViewController(std::vector<std::shared_ptr<ActivityItemSource>> items);

    // The activities offered, in order.
    static const std::vector<std::string>& activityTypes();
    // The targets every sheet offers from now on (none by default).
    static const std::vector<ShareTarget>& shareTargets();
    static void setShareTargets(std::vector<ShareTarget> targets);

    const std::vector<std::shared_ptr<ActivityItemSource>>& activityItems() const { return items_; }
    // The placeholder of every item, asked now.
    std::vector<ActivityItem> placeholderItems();
    // Performs the activity (one of activityTypes; another gives none and changes nothing),
    // then calls the completion handler.
    std::optional<Delivery> performActivity(const std::string& activityType);
    // The deliveries made so far, oldest first.
    const std::vector<Delivery>& deliveries() const { return deliveries_; }

    // The user picks the target of `identifier`: false when none has it or one is under way.
    bool chooseShareTarget(const std::string& identifier);
    // The user closes the sheet (Cancel or Done).
    void close();
    // What the sheet says now (empty until a target said something).
    std::string statusText() const;

    void setCompletionHandler(CompletionHandler handler) { completion_ = std::move(handler); }

    std::string className() const override { return "ActivityViewController"; }
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    Delivery deliver(const std::string& activityType);
    void targetFinished(const std::string& activityType, const ShareOutcome& outcome);

    std::vector<std::shared_ptr<ActivityItemSource>> items_;
    std::vector<Delivery> deliveries_;
    CompletionHandler completion_;
    std::vector<std::shared_ptr<Button>> targetButtons_;
    std::shared_ptr<Button> closeButton_;
    std::shared_ptr<Label> statusLabel_;
    bool targetUnderWay_ = false;
    bool closed_ = false;
    std::optional<std::string> completedActivity_;
};

}  // namespace ui
