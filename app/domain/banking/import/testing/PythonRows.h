#pragma once

// Rows of a profile's database file as an independent reader (python3's sqlite3) sees them.

#include <cstdio>
#include <filesystem>
#include <string>

namespace orv::testing {

// What an independent reader of the database file says: one line per row of the query.
inline std::string pythonRows(const std::filesystem::path& database, const std::string& sql) {
    const std::string command = "python3 -c 'import sqlite3,sys\n"
                                "c=sqlite3.connect(sys.argv[1])\n"
                                "for r in c.execute(sys.argv[2]): print(\"|\".join(map(str,r)))' '" +
                                database.string() + "' \"" + sql + "\"";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) {
            out += buffer;
        }
        pclose(pipe);
    }
    return out;
}

}  // namespace orv::testing
