#pragma once

namespace orv {

// The statement import's start-up: declares the statement-line class (`Ofx`, table `ofx`) and
// the statement file class (`OfxFile`), registers their logics, sets the ledger's hooks for
// stored statement lines and the profile's after-load building of the statement file records. Called once at
// start-up, after the ledger's logics are registered.
void registerOfxImport();

}  // namespace orv
