/*
 * Adapts keyed archiving calls to the subclass's own AnyCoder methods.
 */
#include "app/core/model/archive/AnyCoding.h"

#include "app/core/model/archive/AnyCoder.h"

namespace orv {

void AnyCoding::encodeWithCoder(fnd::KeyedArchiver& coder) const {
    AnyCoder anyCoder(coder);
    encodeWithAnyCoder(anyCoder);
}

void AnyCoding::initWithCoder(fnd::KeyedUnarchiver& coder) {
    // This wrapper is destroyed on return, so initWithAnyCoder must not keep a reference to it.
    AnyCoder anyCoder(coder);
    initWithAnyCoder(anyCoder);
}

}  // namespace orv
