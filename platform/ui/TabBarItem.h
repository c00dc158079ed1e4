#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/ui/Object.h"

namespace ui {

class TabBar;

// What a tab bar shows for one controller: a title, a picture for the
// normal and the selected state, a tag and a badge.
class TabBarItem : public Object {
public:
    TabBarItem() = default;
    TabBarItem(std::string title, cg::ImagePtr image, cg::ImagePtr selectedImage = nullptr)
        : title_(std::move(title)),
          image_(std::move(image)),
          selectedImage_(std::move(selectedImage)) {}

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const cg::ImagePtr& image() const { return image_; }
    void setImage(cg::ImagePtr image);
    // The selected state's picture; the normal one when none is set.
    cg::ImagePtr selectedImage() const { return selectedImage_ ? selectedImage_ : image_; }
    void setSelectedImage(cg::ImagePtr image);
    int64_t tag() const { return tag_; }
    void setTag(int64_t tag) { tag_ = tag; }
    const std::optional<std::string>& badgeValue() const { return badgeValue_; }
    void setBadgeValue(std::optional<std::string> value);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // The identifier of the button showing the item; its title when empty.
    const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
    void setAccessibilityIdentifier(std::string identifier);

private:
    friend class TabBar;
    void changed();

    std::string title_;
    std::string accessibilityIdentifier_;
    cg::ImagePtr image_;
    cg::ImagePtr selectedImage_;
    int64_t tag_ = 0;
    std::optional<std::string> badgeValue_;
    bool enabled_ = true;
    std::weak_ptr<TabBar> bar_;
};

using TabBarItemPtr = std::shared_ptr<TabBarItem>;

}  // namespace ui
