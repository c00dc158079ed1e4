#pragma once

#include <string>

#include "app/domain/sync/cloud/api/OVAPIProtocols.h"

namespace orv {

// The base of the interface's requests. method, resourcePath and parameters belong to each
// request class: the base versions are a programming error (OVException
// "NSInvalidArgumentException"). The reply class is OVAPIResponse unless a class says more.
class OVAPIRequest : public OVAPIRequestProtocol {
public:
    std::string method() const override;
    std::string resourcePath() const override;
    fnd::Value::Dictionary parameters() const override;
    OVAPIResponseClass responseClass() const override;

    // "<Class: 0x...> {\n\tmethod = ...;\n\tresourcePath = ...;\n\tparameters = ...;\n}"
    std::string debugDescription() const;
};

// "0x..." for an object's address in log texts.
std::string addressText(const void* object);

}  // namespace orv
