#pragma once

// The fixture banks of the relay: JSON documents under DIR/banking/fixtures/ (the shipped ones
// are written there when the folder is new), each {"banks": [bank...], "migrations": [item...]}.
// A bank is a template that connecting copies into a user's connection; reading checks every
// field and gives each bank its defaults, so a malformed document changes nothing.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orvc {

struct BankTemplate {
    std::string provider;  // "Saltedge" or "SaltedgePartners"
    std::string code;      // the provider record's "code"
    std::int64_t recordId = 0;
    std::string body;      // the whole template with its defaults filled in (JSON)
};

struct BankingFixtureSet {
    std::vector<BankTemplate> banks;
    std::vector<std::string> migrations;  // {"bankCodeFrom", "bankCodeTo", "providerFrom", "providerTo"}
};

class BankingFixtures {
public:
    // Reads one document; throws std::invalid_argument naming `name` and what is wrong.
    static BankingFixtureSet parse(const std::string& text, const std::string& name);
    // Reads every *.json of `folder` in name order; a bank named twice (provider and code) is
    // an error. Throws std::invalid_argument.
    static BankingFixtureSet readFolder(const std::filesystem::path& folder);
    // Writes the shipped documents into `folder` (made when missing); with `replace`, removes the
    // folder's other documents first.
    static void writeShipped(const std::filesystem::path& folder, bool replace);
    // The documents shipped with the server: file name and text.
    static const std::vector<std::pair<std::string, std::string>>& shipped();
};

}  // namespace orvc
