#pragma once

// The Plaid institutions of the relay: JSON documents under DIR/banking/fixtures/plaid/ (the
// shipped ones are written there when the folder is new), each {"institutions": [...]}. An
// institution is {"institution": {"institution_id", "name", "products", "country_codes",
// "routing_numbers", "oauth"}, "link": "ok" | "fail" | "exit", "pageSize": 1..500 (100),
// "accounts": [{"name", "official_name", "mask", "type", "subtype", "balances",
// "transactions": [template...]}]}. A transaction template holds Plaid's keys with "day" (0,
// counted from the server's UTC day) for "date", and "authorizedDay", "fromPending" (its posted
// form names an earlier pending one). Reading checks every document before any is installed.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace orvc {

class SqlTransaction;

struct PlaidInstitution {
    std::string institutionId;
    std::string record;    // the institution record (JSON), as the institutions file holds it
    std::string templ;     // the whole institution with its defaults (JSON)
};

class PlaidFixtures {
public:
    // One document; throws std::invalid_argument naming `name` and what is wrong.
    static std::vector<PlaidInstitution> parse(const std::string& text, const std::string& name);
    // Every *.json of `folder` in name order; an institution named twice is an error.
    static std::vector<PlaidInstitution> readFolder(const std::filesystem::path& folder);
    // Writes the shipped documents into `folder`; with `replace`, removes the others first.
    static void writeShipped(const std::filesystem::path& folder, bool replace);
    static const std::vector<std::pair<std::string, std::string>>& shipped();
    // Replaces the installed institutions.
    static void install(SqlTransaction& tx, const std::vector<PlaidInstitution>& institutions);
};

}  // namespace orvc
