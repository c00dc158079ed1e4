/*
 * Bridges keyed archiving to the AnyCoder methods: each entry point wraps its archiver in a
 * stack-local AnyCoder and forwards.
 */
#include "app/Common/AnyCoder/AnyCoding.h"

#include "app/Common/AnyCoder/AnyCoder.h"

namespace orv {

void AnyCoding::encodeWithCoder(fnd::KeyedArchiver& coder) const {
    AnyCoder anyCoder(coder);
    encodeWithAnyCoder(anyCoder);
}

void AnyCoding::initWithCoder(fnd::KeyedUnarchiver& coder) {
    AnyCoder anyCoder(coder);
    initWithAnyCoder(anyCoder);
}

}  // namespace orv
