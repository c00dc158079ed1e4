#include "app/model/ModelClasses.h"

#include "app/model/BaseGuideObject.h"
#include "app/model/BaseModelObject.h"
#include "app/model/BaseObject.h"
#include "app/model/BaseSyncObject.h"
#include "app/model/Currency.h"
#include "app/model/Object.h"
#include "app/model/Periodicity.h"
#include "app/model/Sync.h"
#include "app/model/UserAccount.h"

namespace orv {

const std::vector<const fnd::ClassInfo*>& modelClasses() {
    // Made once, safe against concurrent first calls.
    static const std::vector<const fnd::ClassInfo*> classes = {
        &Object::registerClassInfo(),          &BaseObject::registerClassInfo(),
        &BaseSyncObject::registerClassInfo(),  &BaseGuideObject::registerClassInfo(),
        &BaseModelObject::registerClassInfo(), &Sync::registerClassInfo(),
        &UserAccount::registerClassInfo(),     &Currency::registerClassInfo(),
        &Periodicity::registerClassInfo(),
    };
    return classes;
}

void registerModelClasses() {
    modelClasses();
}

}  // namespace orv
