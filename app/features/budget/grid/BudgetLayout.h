#pragma once

#include <cstdint>
#include <map>

#include "platform/ui/CollectionViewLayout.h"

namespace orv {

// A vertical flow layout that lays one decoration behind the items of each
// section: the budget panel ("DecorationBudget") behind the section
// `expandedSectionIndex`, a clear one ("DecorationClear") behind the others.
class BudgetLayout : public ui::CollectionViewFlowLayout {
public:
    static constexpr const char* kClassName = "BudgetLayout";
    static constexpr const char* kDecorationBudget = "DecorationBudget";
    static constexpr const char* kDecorationClear = "DecorationClear";

    int64_t expandedSectionIndex() const { return expandedSectionIndex_; }
    void setExpandedSectionIndex(int64_t section);
    // Section key (item 0 of the section) to the decoration frame.
    const std::map<ui::IndexPath, fnd::Rect>& decorationRects() const { return decorationRects_; }
    // The key under which a section's decoration is stored and placed.
    static ui::IndexPath sectionKey(int64_t section) { return ui::IndexPath::forItem(0, section); }
    // The decoration kind of a section.
    std::string decorationKindForSection(int64_t section) const;

    void prepareLayout() override;
    std::vector<ui::CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(
        const fnd::Rect& rect) const override;
    std::optional<ui::CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const ui::IndexPath& path) const override;
    std::optional<ui::CollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind(
        const std::string& kind, const ui::IndexPath& path) const override;
    std::optional<ui::CollectionViewLayoutAttributes> layoutAttributesForDecorationViewOfKind(
        const std::string& kind, const ui::IndexPath& path) const override;
    bool shouldInvalidateLayoutForBoundsChange(const fnd::Rect& newBounds) const override;

    std::string className() const override { return kClassName; }

protected:
    void didInit() override;

private:
    int64_t expandedSectionIndex_ = -1;
    std::map<ui::IndexPath, fnd::Rect> decorationRects_;
};

}  // namespace orv
