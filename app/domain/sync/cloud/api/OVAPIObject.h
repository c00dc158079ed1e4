#pragma once

#include <memory>

#include "app/core/foundation/mapping/OVJSON.h"
#include "platform/foundation/Object.h"

namespace orv {

// The base of the objects carried inside requests and replies. Either direction a class does
// not take is a programming error (OVException "NSInvalidArgumentException").
class OVAPIObject : public fnd::Object,
                    public OVJSONInitableProtocol,
                    public OVJSONPresentableProtocol {
public:
    void initWithJSON(const OVJSON& json) override;
    std::shared_ptr<OVJSON> json() const override;
};

}  // namespace orv
