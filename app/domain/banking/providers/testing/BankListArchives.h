#pragma once

// Test support: bank-list zip files written by python3's zipfile (an archiver independent of
// the one the application reads with), in the shapes the relay ships and in the hostile shapes
// every provider's list must refuse.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace orv::testing {

// Writes the archives every provider's list is tried with into `folder`, then those of
// `providerScript`: python3 that defines ENTRY (the entry's name), rec(code, name=None,
// **changes) (one bank as the entry holds it) and items(*records) (an entry's text), and may
// write more archives with write(name, [(entry, text), ...], method) and patch_size(name, size).
// The common archives:
// - "twice.zip": two entries of the name, of banks "first" and "second";
// - "no-items.zip": an entry whose object has "items" instead of "Items";
// - "no-entry.zip": no entry of exactly that name (one in capitals, a folder, another suffix);
// - "huge.zip": an entry whose headers claim 2 GiB;
// - "short.zip" / "long.zip": headers claiming 10 bytes more / fewer than the entry holds;
// - "cut.zip": the first half of a whole archive; "text.zip": no archive at all.
// False when python3 failed.
inline bool writeBankListArchives(const std::filesystem::path& folder, const std::string& scriptName,
                                  const std::string& providerScript) {
    static const char* kHelpers = R"PY(
import json, os, struct, sys, warnings, zipfile
d = sys.argv[1]
warnings.simplefilter("ignore")
def write(name, entries, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(os.path.join(d, name), "w", method) as z:
        for entry, data in entries:
            z.writestr(entry, data)
def patch_size(name, size):
    path = os.path.join(d, name)
    data = bytearray(open(path, "rb").read())
    struct.pack_into("<I", data, data.find(b"PK\x03\x04") + 22, size)
    struct.pack_into("<I", data, data.find(b"PK\x01\x02") + 24, size)
    open(path, "wb").write(bytes(data))
)PY";
    static const char* kCommon = R"PY(
write("twice.zip", [(ENTRY, items(rec("first"))), (ENTRY, items(rec("second")))])
write("no-items.zip", [(ENTRY, json.dumps({"items": [rec("x")]}))])
write("no-entry.zip", [(ENTRY.upper(), items(rec("x"))), (ENTRY + "/", ""),
                       (os.path.splitext(ENTRY)[0] + ".json", items(rec("y")))])
write("huge.zip", [(ENTRY, items(rec("x")))], zipfile.ZIP_STORED)
patch_size("huge.zip", 2 * 1024 * 1024 * 1024)
write("short.zip", [(ENTRY, items(rec("x")))], zipfile.ZIP_STORED)
patch_size("short.zip", len(items(rec("x"))) + 10)
write("long.zip", [(ENTRY, items(rec("x")))], zipfile.ZIP_STORED)
patch_size("long.zip", len(items(rec("x"))) - 10)
write("whole.zip", [(ENTRY, items(rec("x")))])
whole = open(os.path.join(d, "whole.zip"), "rb").read()
open(os.path.join(d, "cut.zip"), "wb").write(whole[: len(whole) // 2])
open(os.path.join(d, "text.zip"), "w").write("not a zip archive")
)PY";
    const auto script = folder / scriptName;
    if (FILE* file = std::fopen(script.c_str(), "w")) {
        std::fputs(kHelpers, file);
        std::fputs(providerScript.c_str(), file);
        std::fputs(kCommon, file);
        std::fclose(file);
    } else {
        return false;
    }
    const std::string command = "python3 '" + script.string() + "' '" + folder.string() + "'";
    return std::system(command.c_str()) == 0;
}

}  // namespace orv::testing
