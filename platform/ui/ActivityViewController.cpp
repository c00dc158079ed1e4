/*
 * Hands the items of a list of sources to a share destination, by two routes: performActivity()
 * for a listed activity type, and chooseShareTarget() for an installed target that reports back
 * through a callback. Both go through deliver(), which queries the sources and records the result.
 * performActivity() calls the completion straight away, while a target's outcome reaches it only
 * when close() runs. The target list is shared by all sheets and must be set before a sheet's view
 * loads for its buttons to appear.
 */
#include "platform/ui/ActivityViewController.h"

#include <algorithm>
#include <cctype>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

namespace ui {

namespace {

// Letters, digits and the characters a path keeps; everything else percent-encoded.
std::string percentEncodedPath(const std::string& path) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: std::isalnum needs a non-negative value, and a negative byte
    // shifted right would index outside kHex. A space, 0x20, becomes "%20".
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::vector<ActivityViewController::ShareTarget>& installedShareTargets() {
    // Allocated once and never freed, so it outlives static destruction. setShareTargets()
    // replaces the contents in place, so a reference from shareTargets() sees the new list, but
    // iterators into the old one become invalid.
    static auto* targets = new std::vector<ActivityViewController::ShareTarget>;
    return *targets;
}

constexpr double kShareSheetMargin = 16;
constexpr double kShareButtonHeight = 50;
constexpr double kShareStatusHeight = 66;
constexpr double kShareSheetWidth = 320;

}  // namespace

ActivityItem ActivityItem::text(std::string value) {
    ActivityItem item;
    item.kind = Kind::Text;
    item.value = std::move(value);
    return item;
}

ActivityItem ActivityItem::fileURL(const std::filesystem::path& path) {
    ActivityItem item;
    item.kind = Kind::FileURL;
    item.value = "file://" + percentEncodedPath(std::filesystem::absolute(path).string());
    return item;
}

ActivityItem ActivityItem::bytes(fnd::Data value) {
    ActivityItem item;
    item.kind = Kind::Data;
    item.data = std::move(value);
    return item;
}

ActivityItem ActivityItem::picture(std::shared_ptr<const cg::Image> image) {
    ActivityItem item;
    item.kind = Kind::Image;
    item.image = std::move(image);
    return item;
}

ActivityViewController::ActivityViewController(
    std::vector<std::shared_ptr<ActivityItemSource>> items)
    : items_(std::move(items)) {}

const std::vector<std::string>& ActivityViewController::activityTypes() {
    static const std::vector<std::string> kTypes = {
        kActivityTypeMail, kActivityTypeMessage, kActivityTypePrint, kActivityTypeCopyToPasteboard,
        kActivityTypeSaveToFiles};
    return kTypes;
}

std::vector<ActivityItem> ActivityViewController::placeholderItems() {
    std::vector<ActivityItem> placeholders;
    for (const auto& source : items_) {
        // Null sources are skipped, so positions in the result need not match those in items_.
        if (source) {
            placeholders.push_back(source->activityViewControllerPlaceholderItem(*this));
        }
    }
    return placeholders;
}

const std::vector<ActivityViewController::ShareTarget>& ActivityViewController::shareTargets() {
    return installedShareTargets();
}

void ActivityViewController::setShareTargets(std::vector<ShareTarget> targets) {
    installedShareTargets() = std::move(targets);
}

ActivityViewController::Delivery ActivityViewController::deliver(const std::string& activityType) {
    Delivery delivery;
    delivery.activityType = activityType;
    for (const auto& source : items_) {
        if (!source) {
            continue;
        }
        delivery.items.push_back(
            source->activityViewControllerItemForActivityType(*this, activityType));
        // The first source to give a subject settles it; later ones are not asked.
        if (!delivery.subject) {
            delivery.subject =
                source->activityViewControllerSubjectForActivityType(*this, activityType);
        }
    }
    // Recorded before a target runs, so deliveries whose target then fails are kept too.
    deliveries_.push_back(delivery);
    return delivery;
}

std::optional<ActivityViewController::Delivery> ActivityViewController::performActivity(
    const std::string& activityType) {
    const auto& offered = activityTypes();
    // An activity type that is not offered returns before any source is asked or the completion is
    // called.
    if (std::find(offered.begin(), offered.end(), activityType) == offered.end()) {
        return std::nullopt;
    }
    Delivery delivery = deliver(activityType);
    if (completion_) {
        completion_(activityType, true);
    }
    return delivery;
}

bool ActivityViewController::chooseShareTarget(const std::string& identifier) {
    assertMainThread();
    // One target runs at a time, and none once the sheet is closed. targetFinished() clears the
    // flag, so another choice is possible after a failure.
    if (targetUnderWay_ || closed_) {
        return false;
    }
    const auto& targets = shareTargets();
    const auto target = std::find_if(targets.begin(), targets.end(), [&](const ShareTarget& t) {
        return t.identifier == identifier;
    });
    if (target == targets.end() || !target->perform) {
        return false;
    }
    // Set before the target runs, because it may report back synchronously; setting it afterwards
    // would undo the reset in targetFinished() and block further choices.
    targetUnderWay_ = true;
    const std::string activityType = target->activityType;
    std::weak_ptr<ActivityViewController> weak = self<ActivityViewController>();
    // A copy: the target may replace the installed list while it runs.
    const auto perform = target->perform;
    // The weak pointer keeps a slow target from holding the sheet alive; an outcome that arrives
    // after the sheet is gone is dropped.
    perform(deliver(activityType), [weak, activityType](const ShareOutcome& outcome) {
        if (auto sheet = weak.lock()) {
            sheet->targetFinished(activityType, outcome);
        }
    });
    return true;
}

void ActivityViewController::targetFinished(const std::string& activityType,
                                            const ShareOutcome& outcome) {
    targetUnderWay_ = false;
    // A later failure does not clear this, so close() still reports an earlier success.
    if (outcome.completed) {
        completedActivity_ = activityType;
    }
    if (statusLabel_) {
        statusLabel_->setText(outcome.message);
    }
    if (outcome.completed && closeButton_) {
        closeButton_->setTitle("Done", ControlStates::Normal);
    }
    // A success with a message leaves the sheet open so that the message can be read; without one
    // the sheet closes by itself. A failure leaves it open.
    if (outcome.completed && outcome.message.empty()) {
        close();
    }
}

void ActivityViewController::close() {
    assertMainThread();
    if (closed_) {
        return;
    }
    // Set before dismissing and completing, so a nested call to close() returns early and the
    // completion is not run twice from here.
    closed_ = true;
    // Holds the sheet until the completion has run, since dismissing may release the last other
    // reference.
    const auto keep = self<ActivityViewController>();
    if (presentingViewController()) {
        dismissViewControllerAnimated(true, nullptr);
    }
    if (completion_) {
        completion_(completedActivity_.value_or(std::string()), completedActivity_.has_value());
    }
}

std::string ActivityViewController::statusText() const {
    return statusLabel_ ? statusLabel_->text() : std::string();
}

void ActivityViewController::viewDidLoad() {
    const auto& targets = shareTargets();
    // With no targets the close button and label stay null, which the layout and targetFinished()
    // check for.
    if (targets.empty()) {
        return;
    }
    view()->setBackgroundColor(cg::Color::white());
    std::weak_ptr<ActivityViewController> weak = self<ActivityViewController>();
    for (const auto& target : targets) {
        auto button = Button::buttonWithType(ButtonType::System);
        button->setTitle(target.title, ControlStates::Normal);
        button->setAccessibilityIdentifier("share." + target.identifier);
        // The identifier is copied and looked up again on each tap, so a button whose target has
        // since been removed does nothing. The weak pointer avoids a cycle, as the sheet owns its
        // buttons.
        button->addAction(ControlEvent::TouchUpInside, [weak, identifier = target.identifier] {
            if (auto sheet = weak.lock()) {
                sheet->chooseShareTarget(identifier);
            }
        });
        view()->addSubview(button);
        targetButtons_.push_back(button);
    }
    closeButton_ = Button::buttonWithType(ButtonType::System);
    closeButton_->setTitle("Cancel", ControlStates::Normal);
    closeButton_->setAccessibilityIdentifier("share.close");
    closeButton_->addAction(ControlEvent::TouchUpInside, [weak] {
        if (auto sheet = weak.lock()) {
            sheet->close();
        }
    });
    view()->addSubview(closeButton_);
    statusLabel_ = create<Label>(fnd::Rect());
    statusLabel_->setNumberOfLines(0);
    statusLabel_->setFont(fnd::Font::systemFontOfSize(14));
    statusLabel_->setTextAlignment(fnd::TextAlignment::Center);
    statusLabel_->setAccessibilityIdentifier("share.status");
    view()->addSubview(statusLabel_);
    // The extra one is the close button. Two targets give 2 * 16 + 3 * 50 + 66 = 248 points of
    // height.
    const double count = static_cast<double>(targetButtons_.size() + 1);
    setPreferredContentSize({kShareSheetWidth, 2 * kShareSheetMargin + count * kShareButtonHeight + kShareStatusHeight});
}

void ActivityViewController::viewDidLayoutSubviews() {
    if (!closeButton_) {
        return;
    }
    const fnd::Rect bounds = view()->bounds();
    // Clamped so that a view narrower than both margins gives zero width, not a negative one.
    const double width = std::max(0.0, bounds.width() - 2 * kShareSheetMargin);
    // With no top inset and two targets, the buttons start at 16, 66 and 116 and the label at 166,
    // ending at 232: one margin short of the preferred 248.
    double y = view()->safeAreaInsets().top + kShareSheetMargin;
    for (const auto& button : targetButtons_) {
        button->setFrame(fnd::Rect(kShareSheetMargin, y, width, kShareButtonHeight));
        y += kShareButtonHeight;
    }
    closeButton_->setFrame(fnd::Rect(kShareSheetMargin, y, width, kShareButtonHeight));
    y += kShareButtonHeight;
    statusLabel_->setFrame(fnd::Rect(kShareSheetMargin, y, width, kShareStatusHeight));
}

}  // namespace ui
