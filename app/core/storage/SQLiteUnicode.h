#pragma once

struct sqlite3;

namespace orv {

// Unicode-aware SQL functions and collation for any SQLite connection, implemented with ICU:
//
//   unicode_version()        the Unicode version of the ICU data, e.g. "15.0"
//   like(P, X), like(P, X, E) what "X LIKE P [ESCAPE E]" calls: "%" matches any run of code
//                            points, "_" exactly one, E makes the next pattern character literal;
//                            letters compare by simple case folding, beyond ASCII too
//   fold(X)                  full case folding
//   lower(X), upper(X)       full case mapping (root locale: "ß" upper-cases to "SS")
//   title(X)                 title-casing of each word
//   unaccent(X)              canonical decomposition with the non-spacing marks removed, then
//                            recomposed ("Crème" gives "Creme")
//   collation NOCASE         comparison of the case-folded texts in code-point order, for UTF-8
//                            and UTF-16 text
//
// The functions are deterministic; a NULL argument gives NULL.
class SQLiteUnicode {
public:
    SQLiteUnicode() = delete;

    // Registers everything on `db`; answers SQLITE_OK (0) or the first failing result code.
    // Registration replaces the built-in "like", "lower", "upper" and "NOCASE" of that
    // connection only.
    static int registerFunctions(sqlite3* db);
};

}  // namespace orv
