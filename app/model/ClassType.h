#pragma once

#include <memory>
#include <string>

#include "app/model/BaseGuideObject.h"
#include "app/model/ModelFields.h"
#include "app/model/ModelJSONMapping.h"

namespace orv {

// A class (tag) a transaction can carry: a name, an icon and the soft deletion mark.
class ClassType : public BaseGuideObject, public ModelJSONMapping {
    ORV_MODEL(ClassType, BaseGuideObject);

public:
    static std::shared_ptr<ClassType> create() { return createInstance<ClassType>(); }
    static std::string tableName() { return "classType"; }
};

}  // namespace orv
