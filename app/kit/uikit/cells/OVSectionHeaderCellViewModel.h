#pragma once

#include <string>
#include <utility>

#include "app/kit/uikit/cells/OVCellViewModelProtocols.h"

namespace orv {

// A section header row: its title and whether it draws a background.
class OVSectionHeaderCellViewModel : public virtual OVViewModelProtocol {
public:
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    bool showBackground() const { return showBackground_; }
    void setShowBackground(bool show) { showBackground_ = show; }

private:
    std::string title_;
    bool showBackground_ = false;
};

// A section header that also shows the formatted sum of its rows.
class OVBalanceSectionHeaderCellViewModel : public OVSectionHeaderCellViewModel {
public:
    const std::string& sumString() const { return sumString_; }
    void setSumString(std::string sum) { sumString_ = std::move(sum); }

private:
    std::string sumString_;
};

}  // namespace orv
