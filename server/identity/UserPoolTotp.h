#pragma once

// Authenticator codes of RFC 6238: HMAC-SHA1 over the 30-second step, six digits; secrets
// travel in base32 (RFC 4648, upper case, no padding).

#include <cstdint>
#include <optional>
#include <string>

namespace orvc {

namespace totp {

inline constexpr int kStepSeconds = 30;

std::string base32Encode(const std::string& bytes);
// Nothing when the text holds a character outside the alphabet; lower case and '=' padding
// are taken.
std::optional<std::string> base32Decode(const std::string& text);
// The RFC 4226 value of `counter`, all eight digits before taking the last `digits`.
std::string hotp(const std::string& secret, std::uint64_t counter, int digits = 6);
// The code of the step holding `seconds`.
std::string codeAt(const std::string& secret, std::int64_t seconds, int digits = 6);
// The step whose code `code` is, among the step of `seconds` and one either side; nothing when
// none matches.
std::optional<std::int64_t> matchingStep(const std::string& secret, const std::string& code,
                                         std::int64_t seconds);

}  // namespace totp

}  // namespace orvc
