#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Coding.h"
#include "platform/foundation/Object.h"

namespace ck {

// Where a fetch of changes got to; the next fetch starts from it. Opaque to the client, kept
// across launches in a keyed archive.
class ServerChangeToken : public fnd::Object, public fnd::Coding {
public:
    ServerChangeToken() = default;
    explicit ServerChangeToken(std::string token) : token_(std::move(token)) {}
    static std::shared_ptr<ServerChangeToken> make(std::string token) {
        return std::make_shared<ServerChangeToken>(std::move(token));
    }

    // The service's text of the token.
    const std::string& tokenText() const { return token_; }

    std::string className() const override { return "CKServerChangeToken"; }
    bool isEqual(const fnd::Object& other) const override;
    size_t hash() const override;
    std::string description() const override;
    void encodeWithCoder(fnd::KeyedArchiver& coder) const override;
    void initWithCoder(fnd::KeyedUnarchiver& coder) override;

private:
    std::string token_;
};

}  // namespace ck
