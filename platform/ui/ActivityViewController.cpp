#include "platform/ui/ActivityViewController.h"

#include <algorithm>
#include <cctype>

namespace ui {

namespace {

// Letters, digits and the characters a path keeps; everything else percent-encoded.
std::string percentEncodedPath(const std::string& path) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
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
        if (source) {
            placeholders.push_back(source->activityViewControllerPlaceholderItem(*this));
        }
    }
    return placeholders;
}

std::optional<ActivityViewController::Delivery> ActivityViewController::performActivity(
    const std::string& activityType) {
    const auto& offered = activityTypes();
    if (std::find(offered.begin(), offered.end(), activityType) == offered.end()) {
        return std::nullopt;
    }
    Delivery delivery;
    delivery.activityType = activityType;
    for (const auto& source : items_) {
        if (!source) {
            continue;
        }
        delivery.items.push_back(
            source->activityViewControllerItemForActivityType(*this, activityType));
        if (!delivery.subject) {
            delivery.subject =
                source->activityViewControllerSubjectForActivityType(*this, activityType);
        }
    }
    deliveries_.push_back(delivery);
    if (completion_) {
        completion_(activityType, true);
    }
    return delivery;
}

}  // namespace ui
