#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/ui/CollectionView.h"

namespace ui {
class Button;
}

namespace orv {

// The base tile of the draggable grids: it quivers while the grid is in
// edit mode and carries an optional delete button over its top-left
// corner. Its edit state comes only from the layout's attributes.
class CollectionViewDraggableCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kClassName = "CollectionViewDraggableCell";
    // The layer animation key of the swing.
    static constexpr const char* kQuiveringKey = "quivering";

    using ui::CollectionViewCell::CollectionViewCell;

    bool hasDeleteButton() const { return hasDeleteButton_; }
    void setHasDeleteButton(bool has);
    bool deleteButtonAlwaysVisible() const { return deleteButtonAlwaysVisible_; }
    void setDeleteButtonAlwaysVisible(bool visible);
    bool isGroup() const { return isGroup_; }
    void setIsGroup(bool group);
    bool isEditable() const { return isEditable_; }
    void setIsEditable(bool editable);
    bool isEditing() const { return editing_; }
    void setEditing(bool editing);
    const std::function<void()>& deleteButtonAction() const { return deleteButtonAction_; }
    void setDeleteButtonAction(std::function<void()> action) {
        deleteButtonAction_ = std::move(action);
    }
    const std::shared_ptr<ui::Button>& deleteButton() const { return deleteButton_; }

    void deleteButtonClick();
    void prepareForReuse() override;
    virtual void resetToDefaults();
    void applyLayoutAttributes(const ui::CollectionViewLayoutAttributes& attributes) override;
    // Starts or stops the swing and shows or hides the delete button; a tile
    // that never swings in edit mode overrides it.
    virtual void updateLayout();
    void updateDeletaButtonVisibility();
    virtual void startQuivering();
    virtual void stopQuivering();
    bool isQuivering() const;

    std::string className() const override { return kClassName; }

protected:
    void didInit() override;
    virtual void initialize();

private:
    bool hasDeleteButton_ = false;
    bool deleteButtonAlwaysVisible_ = false;
    bool isGroup_ = false;
    bool isEditable_ = true;
    bool editing_ = false;
    std::function<void()> deleteButtonAction_;
    std::shared_ptr<ui::Button> deleteButton_;
    // Start and stop of the swing are serialised on the layer's behalf, so
    // two starts cannot both add it.
    mutable std::mutex layerLock_;
};

}  // namespace orv
