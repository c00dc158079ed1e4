#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/core/model/Balance.h"
#include "app/core/model/BaseObject.h"
#include "platform/foundation/Date.h"

namespace orv {

// One OFX or QFX file of the documents folder with what its statement file record says: the
// account it was imported into, the statement's account id and period, whether it was
// imported. Never stored: made from the folder listing and the records each time.
class OfxFile : public BaseObject {
    ORV_MODEL(OfxFile, BaseObject);

public:
    ORV_FIELD(std::string, fileName, setFileName, notArchived());
    ORV_FIELD(std::optional<std::string>, accountId, setAccountId, notArchived());
    ORV_FIELD(std::shared_ptr<Balance>, balance, setBalance, notArchived());
    ORV_FIELD(std::optional<fnd::Date>, dateStart, setDateStart, notArchived());
    ORV_FIELD(std::optional<fnd::Date>, dateEnd, setDateEnd, notArchived());
    ORV_FIELD(bool, imported, setImported, notArchived());

    OfxFile() = default;

    static std::shared_ptr<OfxFile> create() { return createInstance<OfxFile>(); }

    std::string className() const override { return "OfxFile"; }
};

}  // namespace orv
