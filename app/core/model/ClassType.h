#pragma once

#include <memory>
#include <string>

#include "app/core/model/BaseGuideObject.h"
#include "app/core/model/ModelFields.h"
#include "app/core/model/ModelJSONMapping.h"
#include "app/core/storage/ProfileDatabaseHooks.h"

namespace orv {

// A class (tag) a transaction can carry: a name, an icon and the soft deletion mark. The
// profile's default class is one of them, held by the database provider (ClassTypeRecord).
class ClassType : public BaseGuideObject, public ModelJSONMapping, public ClassTypeRecord {
    ORV_MODEL(ClassType, BaseGuideObject);

public:
    std::string primaryKey() const override { return BaseGuideObject::primaryKey(); }
    static std::shared_ptr<ClassType> create() { return createInstance<ClassType>(); }
    static std::string tableName() { return "classType"; }
};

}  // namespace orv
