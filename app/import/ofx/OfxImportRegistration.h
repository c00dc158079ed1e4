#pragma once

namespace orv {

// The statement import's start-up: declares the statement-line class (`Ofx`, table `ofx`),
// registers its store and sets the ledger's hooks for stored statement lines. Called once at
// start-up, after the ledger's logics are registered.
void registerOfxImport();

}  // namespace orv
