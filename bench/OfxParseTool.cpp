// ofx_parse_tool FILE: reads one statement file as the import preview does (a template profile
// in a scratch sandbox, the parse with line preparation) and prints each line. The statement
// parsing benchmark runs it as a whole process beside another reader of the same file.

#include <cstdio>
#include <string>

#include "app/domain/import/ofx/Ofx.h"
#include "app/domain/import/ofx/OfxFileParser.h"
#include "app/domain/import/ofx/OfxImportRegistration.h"
#include "app/domain/ledger/transactions/OfxTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/DatabaseProvider.h"
#include "bench/LedgerBenchProfile.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: ofx_parse_tool FILE\n");
        return 2;
    }
    orv::bench::LedgerBenchProfile::registerLogics();
    orv::registerOfxImport();
    orv::bench::LedgerBenchProfile profile(orv::bench::LedgerBenchProfile::ReferenceListsOnly{});
    if (!profile.ok()) {
        std::fprintf(stderr, "ofx_parse_tool: no profile\n");
        return 1;
    }
    orv::OfxFileParser parser(std::filesystem::path(argv[1]), profile.provider());
    if (!parser.parse()) {
        const auto& error = parser.lastError();
        std::fprintf(stderr, "ofx_parse_tool: %s at %llu: %s\n",
                     error ? error->stage.c_str() : "?",
                     static_cast<unsigned long long>(error ? error->offset : 0),
                     error ? error->cause.c_str() : "?");
        return 1;
    }
    for (const auto& pair : parser.transactions()) {
        auto line = std::dynamic_pointer_cast<orv::Ofx>(pair->statementLine());
        std::printf("%s\t%s\t%.2f\t%s\t%s\t%.0f\n", line->FITID().c_str(), line->TRTYPE().c_str(),
                    line->sum(), line->PAYEE().c_str(), line->MEMO().c_str(),
                    line->date() ? line->date()->timeIntervalSince1970() : 0.0);
    }
    return 0;
}
