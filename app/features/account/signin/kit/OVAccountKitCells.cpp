/*
 * Has each row class add its own layout, which must happen before that layout is instantiated by
 * name.
 */
#include "app/features/account/signin/kit/OVAccountKitCells.h"

#include "app/features/account/signin/kit/OVPasswordCell.h"
#include "app/features/account/signin/kit/UserImageTableViewCell.h"

namespace orv {

void registerAccountKitCells() {
    OVPasswordCell::registerLayout();
    UserImageTableViewCell::registerLayout();
}

}  // namespace orv
