/*
 * Compares, prints and archives the change token, all by its text alone. Equal tokens therefore
 * hash alike, as hashed containers need.
 */
#include "platform/cloudkit/ServerChangeToken.h"

#include <functional>

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

namespace ck {

// The registered name matches className(), under which the archive test finds the class again.
ORV_REGISTER_CLASS_NAMED(ServerChangeToken, fnd::Object, "CKServerChangeToken");

namespace {
constexpr const char* kTokenKey = "token";
}

bool ServerChangeToken::isEqual(const fnd::Object& other) const {
    const auto* token = dynamic_cast<const ServerChangeToken*>(&other);
    return token && token->token_ == token_;
}

size_t ServerChangeToken::hash() const {
    return std::hash<std::string>()(token_);
}

std::string ServerChangeToken::description() const {
    return "<CKServerChangeToken: " + token_ + ">";
}

void ServerChangeToken::encodeWithCoder(fnd::KeyedArchiver& coder) const {
    coder.encodeObject(fnd::Value(token_), kTokenKey);
}

// Replaces the text of an existing token; an archived value that is no string leaves it "".
void ServerChangeToken::initWithCoder(fnd::KeyedUnarchiver& coder) {
    token_ = coder.decodeObject(kTokenKey).value().stringOr("");
}

}  // namespace ck
