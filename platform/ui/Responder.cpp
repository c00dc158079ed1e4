/*
 * Forwards each touch phase to the same method of the next responder, so a touch climbs the chain
 * one nested call at a time until an override handles it. With no next responder it is dropped
 * silently.
 */
#include "platform/ui/Responder.h"

namespace ui {

void Responder::touchesBegan(const TouchSet& touches) {
    if (auto next = nextResponder()) {
        next->touchesBegan(touches);
    }
}

void Responder::touchesMoved(const TouchSet& touches) {
    if (auto next = nextResponder()) {
        next->touchesMoved(touches);
    }
}

void Responder::touchesEnded(const TouchSet& touches) {
    if (auto next = nextResponder()) {
        next->touchesEnded(touches);
    }
}

void Responder::touchesCancelled(const TouchSet& touches) {
    if (auto next = nextResponder()) {
        next->touchesCancelled(touches);
    }
}

}  // namespace ui
