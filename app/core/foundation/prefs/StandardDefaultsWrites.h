#pragma once

namespace orv {

// A batch opened and ended by hand (a holder of its own, such as the settings' InnerWriteBatch);
// each begin is ended once, on the same thread.
void beginStandardDefaultsBatch();
void endStandardDefaultsBatch();

// Writes of the app-wide settings file (OVUserDefaults::standardUserDefaults) asked on a thread
// can wait for the end of a batch: while a StandardDefaultsWriteBatch lives on the thread,
// synchronizeStandardDefaults() on that thread only notes the write, and the outermost batch
// writes the file once as it ends, if a write was asked meanwhile. Values set together (the two
// sync switches, the sums of a recount of many accounts) then reach the file in one write.
class StandardDefaultsWriteBatch {
public:
    StandardDefaultsWriteBatch() { beginStandardDefaultsBatch(); }
    ~StandardDefaultsWriteBatch() { endStandardDefaultsBatch(); }
    StandardDefaultsWriteBatch(const StandardDefaultsWriteBatch&) = delete;
    StandardDefaultsWriteBatch& operator=(const StandardDefaultsWriteBatch&) = delete;
};

// Writes the app-wide settings file at once, or, inside a batch of this thread, at its end.
void synchronizeStandardDefaults();

}  // namespace orv
