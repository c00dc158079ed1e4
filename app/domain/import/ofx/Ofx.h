#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/domain/ledger/transactions/OfxLine.h"
#include "app/core/model/BaseSyncObject.h"
#include "app/core/model/ModelJSONMapping.h"
#include "platform/foundation/Date.h"

namespace orv {

// One imported statement line, a row of `ofx`: what the bank sent for the line, kept under the
// line's import key (OfxTransaction), which is also the imported transaction's `importId`.
// Later imports recognise lines by it, the guessing reads its SIC code and payee, and it
// travels with the transaction through the journal.
//
// `CHECKNUM`, `REFNUM`, `trnType` and `accountId` are not stored in the table (the archive
// carries them); `date` is whole seconds in the row, none for 0. A new line has empty texts,
// the date of now, amount 0 and a new key.
class Ofx : public BaseSyncObject, public ModelJSONMapping, public OfxLine {
    ORV_MODEL(Ofx, BaseSyncObject);

public:
    ORV_FIELD(std::string, FITID, setFITID, asText().json());
    ORV_FIELD(std::string, SIC, setSIC, asText().json());
    ORV_FIELD(std::string, TRTYPE, setTRTYPE, asText().json());
    ORV_FIELD(std::string, PAYEEID, setPAYEEID, asText().json());
    ORV_FIELD(std::string, PAYEE, setPAYEE, asText().json());
    ORV_FIELD(std::string, MEMO, setMEMO, asText().json());
    ORV_FIELD(std::string, CHECKNUM, setCHECKNUM, asText());
    ORV_FIELD(std::string, REFNUM, setREFNUM, asText());
    ORV_FIELD(std::optional<fnd::Date>, date, setDate,
              asObject().jsonSeconds().byDefault(&Ofx::now));
    ORV_FIELD(std::string, accountId, setAccountId, asText());
    ORV_FIELD(int32_t, trnType, setTrnType, asInt32());
    ORV_FIELD(bool, isCreditLine, setIsCreditLine, asInt32().jsonIntBool());
    ORV_FIELD(double, sum, setSum, asDouble().json());

    Ofx() = default;

    static std::shared_ptr<Ofx> create() { return createInstance<Ofx>(); }
    static std::string tableName() { return "ofx"; }

    // The key up to and including its second "#"; none with fewer than two.
    std::optional<std::string> shortId() const override;
    bool isEmptyFITID() const override { return FITID().empty(); }
    std::string lineKey() const override { return primaryKey(); }
    void setLineKey(std::string key) override { setPrimaryKey(std::move(key)); }

    std::string className() const override { return "Ofx"; }

private:
    static std::optional<fnd::Date> now() { return fnd::Date::now(); }
};

}  // namespace orv
