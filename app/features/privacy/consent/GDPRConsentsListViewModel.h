#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv {

// The texts of one row of the consent list.
struct GDPRPurposeTableCellModel {
    std::string purposeTitle;
    std::string purposeDescription;
};

class GDPRConsentsListViewModelDelegate {
public:
    virtual ~GDPRConsentsListViewModelDelegate() = default;
    virtual void gdprConsentsListViewModelDidSelectPurposeWithType(int64_t type) = 0;
};

class GDPRConsentsListViewModelUIDelegate {
public:
    virtual ~GDPRConsentsListViewModelUIDelegate() = default;
    virtual void gdprConsentsListViewModelUIDelegateUpdateTableView() = 0;
};

// The consent list: the active processing purposes, each with a title and a description. The
// list is filled on its first refresh and changes afterwards only when one of its purposes is
// no longer active (a purpose that became active meanwhile waits for that).
class GDPRConsentsListViewModel {
public:
    // The active purposes; unset: the consent manager's.
    explicit GDPRConsentsListViewModel(std::function<std::vector<int64_t>()> activeTypes = {});

    void setDelegate(std::weak_ptr<GDPRConsentsListViewModelDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    void setUiDelegate(std::weak_ptr<GDPRConsentsListViewModelUIDelegate> uiDelegate) {
        uiDelegate_ = std::move(uiDelegate);
    }

    void updateActivePurposes();
    // The stored purposes (none before the first refresh).
    std::vector<int64_t> activePurposeTypes() const { return activePurposes_.value_or(std::vector<int64_t>{}); }
    const std::optional<std::vector<int64_t>>& activePurposes() const { return activePurposes_; }
    int64_t purposesCount() const { return static_cast<int64_t>(activePurposeTypes().size()); }
    // Empty texts for a row or a type outside the table.
    GDPRPurposeTableCellModel purposeViewModelAtRowIndex(int64_t row) const;
    void didSelectRowAtIndex(int64_t row);

    static std::string title();
    static std::string detailText();
    static std::string tableHeaderText();
    static GDPRPurposeTableCellModel purposeTexts(int64_t type);

private:
    std::function<std::vector<int64_t>()> activeTypes_;
    std::weak_ptr<GDPRConsentsListViewModelDelegate> delegate_;
    std::weak_ptr<GDPRConsentsListViewModelUIDelegate> uiDelegate_;
    std::optional<std::vector<int64_t>> activePurposes_;
};

}  // namespace orv
