#pragma once

namespace ui {

// Registers every class of the views layer with the class registry, once; safe to call again and
// from several threads. Called by ui::create before the first object is made and by the
// program's start-up, so class names resolve even before any object exists. A new class of this
// layer adds one line here.
void registerClasses();

}  // namespace ui
