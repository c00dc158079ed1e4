#pragma once

#include <memory>
#include <string>

#include "app/core/model/BaseGuideObject.h"
#include "app/core/model/ModelFields.h"
#include "app/core/model/ModelJSONMapping.h"

namespace orv {

// Who a transaction was paid to or received from: a name, an icon, an e-mail address and the
// user's note. The note is "description" in both the archive and JSON.
class Payee : public BaseGuideObject, public ModelJSONMapping {
    ORV_MODEL(Payee, BaseGuideObject);

public:
    ORV_FIELD(std::string, email, setEmail, asText().json().column());
    ORV_FIELD(std::string, descriptionPayee, setDescriptionPayee,
              asText("description").json("description").column("description"));

    static std::shared_ptr<Payee> create() { return createInstance<Payee>(); }
    static std::string tableName() { return "payee"; }
};

}  // namespace orv
