#pragma once

#include <optional>
#include <unordered_set>

#include "app/domain/import/csv/OVNumberComponents.h"

namespace orv {

// The separators inferred for one batch of amount texts. Setting the decimal or the grouping
// separator takes it out of `otherSeparators` (separators met only in ambiguous positions).
class OVSeparatorsConfiguration {
public:
    using ComponentSet = std::unordered_set<OVNumberComponent, OVNumberComponent::Hash>;

    const std::optional<OVNumberComponent>& decimalSeparator() const { return decimalSeparator_; }
    void setDecimalSeparator(const OVNumberComponent& separator) {
        decimalSeparator_ = separator;
        otherSeparators_.erase(separator);
    }
    const std::optional<OVNumberComponent>& groupingSeparator() const {
        return groupingSeparator_;
    }
    void setGroupingSeparator(const OVNumberComponent& separator) {
        groupingSeparator_ = separator;
        otherSeparators_.erase(separator);
    }
    const ComponentSet& otherSeparators() const { return otherSeparators_; }
    void addOtherSeparator(const OVNumberComponent& separator) { otherSeparators_.insert(separator); }

    bool isDecimalSeparatorDetected() const { return decimalSeparator_.has_value(); }
    bool isGroupingSeparatorDetected() const { return groupingSeparator_.has_value(); }
    bool hasOtherSeparators() const { return !otherSeparators_.empty(); }

private:
    std::optional<OVNumberComponent> decimalSeparator_;
    std::optional<OVNumberComponent> groupingSeparator_;
    ComponentSet otherSeparators_;
};

}  // namespace orv
