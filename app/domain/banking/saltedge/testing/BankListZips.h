#pragma once

// Test support: Salt Edge bank-list zip files written by python3's zipfile, in the shapes the
// relay ships and in hostile shapes (the providers' common ones, for the entry "v5.txt", and
// this list's own).

#include <filesystem>

#include "app/domain/banking/providers/testing/BankListArchives.h"

namespace orv::testing {

// Writes every archive into `folder`: the common ones and "both.zip" (both sources' entries),
// "bad-entry.zip" (a bank without its required keys); false when python3 failed.
inline bool writeBankListZips(const std::filesystem::path& folder) {
    static const char* kScript = R"PY(
ENTRY = "v5.txt"
def rec(code, name=None, **changes):
    record = {"id": "1", "code": code, "name": name or ("Bank " + code), "mode": "web",
              "status": "active", "automatic_fetch": False, "customer_notified_on_sign_in": False,
              "interactive": False, "instruction": "", "country_code": "XF", "refresh_timeout": 60,
              "created_at": "2020-01-01T00:00:00Z", "updated_at": "2020-01-01T00:00:00Z"}
    record.update(changes)
    return record
def items(*banks):
    return json.dumps({"Version": 5, "Items": list(banks)})
write("both.zip", [("readme.txt", "x"),
                   ("v5.txt", items(rec("direct_a"), rec("direct_file", mode="file"), rec("direct_b"))),
                   ("providers.txt", items(rec("partner_a"), rec("partner_off", status="inactive")))])
write("bad-entry.zip", [("v5.txt", items(rec("ok"), {"code": "bad", "automatic_fetch": False}))])
)PY";
    return writeBankListArchives(folder, "make_zips.py", kScript);
}

}  // namespace orv::testing
