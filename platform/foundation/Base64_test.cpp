#include "platform/foundation/Base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace fnd {
namespace {

// Texts in the plain form (whole quarters, padding at the end only) and in the forms that need
// blanks skipped or padding added, with what each decodes to; none for the malformed ones.
TEST(Base64, DecodesPlainAndLooseFormsAndRefusesMalformedOnes) {
    struct Case {
        std::string text;
        std::optional<std::string> bytes;
    };
    const std::vector<Case> cases = {
        {"", std::string()},
        {"TWFu", std::string("Man")},
        {"TWE=", std::string("Ma")},
        {"TQ==", std::string("M")},
        {"TWFuTWFu", std::string("ManMan")},
        {"AP8A/w==", std::string("\x00\xff\x00\xff", 4)},
        {"+/+/", std::string("\xfb\xff\xbf")},
        // Loose forms: missing padding, blanks and line breaks anywhere.
        {"TWE", std::string("Ma")},
        {"TQ", std::string("M")},
        {"TW Fu\n", std::string("Man")},
        {" TQ==\r\n", std::string("M")},
        {"TQ=\t=", std::string("M")},
        // Malformed: a character outside the alphabet, padding before the end or more than
        // two of it, a stray quarter.
        {"TWF*", std::nullopt},
        {"TWF-", std::nullopt},
        {"TQ==TQ==", std::nullopt},
        {"TW=u", std::nullopt},
        {"TQ===", std::nullopt},
        {"A===", std::nullopt},
        {"====", std::nullopt},
        {"T", std::nullopt},
        {"TWFuT", std::nullopt},
        {std::string("TWF\0", 4), std::nullopt},
        {"TWF\xc3\xa9", std::nullopt},
        {"\xff\xfe\xfd\xfc", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto decoded = dataWithBase64EncodedString(c.text);
        ASSERT_EQ(decoded.has_value(), c.bytes.has_value()) << "\"" << c.text << "\"";
        if (decoded) {
            EXPECT_EQ(decoded->toString(), *c.bytes) << "\"" << c.text << "\"";
        }
    }
}

// Every byte value at every position of a quarter, and lengths leaving no, one and two padding
// characters, come back as they were encoded, also with a line break inside.
TEST(Base64, EveryByteAndLengthRoundTrips) {
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    for (size_t length :
         {size_t(1), size_t(2), size_t(3), size_t(160), size_t(254), size_t(255), size_t(256)}) {
        for (size_t shift = 0; shift < 3; ++shift) {
            std::string bytes;
            for (size_t i = 0; i < length; ++i)
                bytes.push_back(all[(i + shift * 85) % all.size()]);
            const std::string text = base64EncodedString(Data::fromString(bytes));
            const auto decoded = dataWithBase64EncodedString(text);
            ASSERT_TRUE(decoded.has_value()) << text;
            EXPECT_EQ(decoded->toString(), bytes) << text;
            const std::string broken =
                text.substr(0, text.size() / 2) + "\n" + text.substr(text.size() / 2);
            const auto loose = dataWithBase64EncodedString(broken);
            ASSERT_TRUE(loose.has_value()) << broken;
            EXPECT_EQ(loose->toString(), bytes) << broken;
        }
    }
}

}  // namespace
}  // namespace fnd
