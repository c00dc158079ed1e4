#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/model/ModelFields.h"
#include "app/core/model/Object.h"
#include "platform/foundation/Date.h"
#include "platform/graphics/Image.h"

namespace orv {

// A picture of a record held in memory (never a table row): where its file is, its date
// (which names the file) and its thumbnail. Archives carry the file name only, not the folder.
class Attachment : public Object {
    ORV_MODEL(Attachment, Object);

public:
    ORV_ENCODE_STEP(encodePath);
    ORV_DECODE_STEP(decodePath);
    ORV_FIELD(std::optional<std::string>, path, setPath, notArchived());
    ORV_FIELD(std::optional<fnd::Date>, date, setDate, asObject().whenPresent());

    static std::shared_ptr<Attachment> create() { return createInstance<Attachment>(); }

    // The date as "yyyyMMdd_HHmmss" (en-US, the device's zone); "" without a date.
    std::string name() const;
    static std::string nameForDate(fnd::Date date);
    // The extensions (without the dot, exact case) of the picture files a folder listing takes:
    // thumbnails (".ppng") and PDF files are not among them.
    static const std::vector<std::string>& allowedType();

    // The thumbnail.
    const cg::ImagePtr& picture() const { return picture_; }
    void setPicture(cg::ImagePtr picture) { picture_ = std::move(picture); }

private:
    cg::ImagePtr picture_;
};

}  // namespace orv
