#pragma once

// Test support: Plaid institutions files written by python3's zipfile, in the shape the relay
// ships and in hostile shapes (the providers' common ones, for the entry "plaid.txt", and this
// list's own).

#include <filesystem>

#include "app/domain/banking/providers/testing/BankListArchives.h"

namespace orv::testing {

// Writes every archive into `folder`: the common ones and "good.zip", "empty.zip" and the
// institutions the strict decoding refuses; false when python3 failed.
inline bool writePlaidInstitutionZips(const std::filesystem::path& folder) {
    static const char* kScript = R"PY(
ENTRY = "plaid.txt"
def rec(code, name=None, **changes):
    record = {"institution_id": code, "name": name or ("Bank " + code), "products": ["transactions"],
              "country_codes": ["US"], "routing_numbers": [], "oauth": False}
    record.update(changes)
    return record
def items(*institutions):
    return json.dumps({"Items": list(institutions), "Version": 1})
write("good.zip", [("readme.txt", "x"),
                   ("plaid.txt", items(rec("ins_a", "Bank of Nowhere", country_codes=["CA", "US"]),
                                       rec("ins_b", "Nowhere Bank", oauth=True),
                                       {"institution_id": None, "name": "Banking Union", "oauth": False,
                                        "extra": {"ignored": 1}}))])
write("empty.zip", [("plaid.txt", items())])
write("no-oauth.zip", [("plaid.txt", items(rec("ok"), {"institution_id": "bad", "name": "Bad"}))])
write("null-oauth.zip", [("plaid.txt", items(rec("ok"), rec("bad", oauth=None)))])
write("text-oauth.zip", [("plaid.txt", items(rec("bad", oauth="true")))])
write("bad-countries.zip", [("plaid.txt", items(rec("bad", country_codes=["US", 1])))])
write("not-json.zip", [("plaid.txt", "{\"Items\": [")])
)PY";
    return writeBankListArchives(folder, "make_plaid_zips.py", kScript);
}

}  // namespace orv::testing
