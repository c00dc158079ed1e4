#pragma once

namespace orv {

// A reference-list record that can be marked deleted without leaving its table. The model's
// reference-list base implements it; logics keep such records in their deleted list while the
// mark is set.
class OVSoftDeletable {
public:
    virtual ~OVSoftDeletable() = default;
    virtual bool isDeleted() const = 0;
};

}  // namespace orv
