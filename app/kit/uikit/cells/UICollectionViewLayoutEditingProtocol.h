#pragma once

namespace orv {

// A collection layout that can be switched into editing (the budget
// screens' draggable grid adopts it).
class UICollectionViewLayoutEditingProtocol {
public:
    virtual ~UICollectionViewLayoutEditingProtocol() = default;
    virtual bool isEditing() const = 0;
    virtual void setEditing(bool editing) = 0;
};

}  // namespace orv
