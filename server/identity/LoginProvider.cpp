#include "server/identity/LoginProvider.h"

namespace orvc {

std::optional<std::string> TestLoginProvider::subjectFor(const std::string& token) const {
    const auto isLowerOrDigit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    if (token.empty() || token.size() > 63 || !isLowerOrDigit(token[0])) return std::nullopt;
    for (char c : token) {
        if (!isLowerOrDigit(c) && c != '-') return std::nullopt;
    }
    return token;
}

}  // namespace orvc
