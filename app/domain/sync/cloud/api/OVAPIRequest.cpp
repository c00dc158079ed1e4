/*
 * Gives requests their default reply class and a text for logs, and throws for the parts a request
 * class has to name itself.
 */
#include "app/domain/sync/cloud/api/OVAPIRequest.h"

#include <cstdio>

#include "app/core/foundation/mapping/OVException.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"

namespace orv {

std::string addressText(const void* object) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", object);
    return text;
}

std::string OVAPIRequest::method() const {
    throw OVException("NSInvalidArgumentException", className() + " names no method");
}

std::string OVAPIRequest::resourcePath() const {
    throw OVException("NSInvalidArgumentException", className() + " names no resource path");
}

fnd::Value::Dictionary OVAPIRequest::parameters() const {
    throw OVException("NSInvalidArgumentException", className() + " names no parameters");
}

OVAPIResponseClass OVAPIRequest::responseClass() const {
    // Only a factory is returned; the client makes the reply object from it later.
    return responseClassOf<OVAPIResponse>();
}

// Calls the virtual method, path and parameters, so it throws for a class that leaves one of them
// to the base.
std::string OVAPIRequest::debugDescription() const {
    return "<" + className() + ": " + addressText(this) + "> {\n\tmethod = " + method() +
           ";\n\tresourcePath = " + resourcePath() +
           ";\n\tparameters = " + fnd::Value(parameters()).description() + ";\n}";
}

}  // namespace orv
