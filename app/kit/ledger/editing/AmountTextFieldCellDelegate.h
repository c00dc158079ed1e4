#pragma once

namespace orv {

class AmountTextFieldCell;

// What a screen may decide about its amount rows.
class AmountTextFieldCellDelegate {
public:
    virtual ~AmountTextFieldCellDelegate() = default;
    // Asked before a tablet row docks the keypad; false refuses editing of that row (nothing
    // happens, not even the cursor).
    virtual bool canEditAmmountTextFiledOnCell(AmountTextFieldCell& /*cell*/) { return true; }
};

}  // namespace orv
