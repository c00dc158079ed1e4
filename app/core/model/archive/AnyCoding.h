#pragma once

#include "platform/foundation/Coding.h"

namespace orv {

class AnyCoder;

// Implemented by every record that archives (the model's root class and its
// subclasses). A class writes and reads its state once, against AnyCoder; the
// same two methods serve the dictionary archive and the platform's keyed
// archiving, which this interface forwards to them through a keyed-form
// AnyCoder.
//
// Decoding numbers nested records in the order they are read, so
// initWithAnyCoder must read object-valued keys in the order
// encodeWithAnyCoder wrote them (the simplest way: both walk one key list,
// see AnyCoder::encodeProperties).
class AnyCoding : public fnd::Coding {
public:
    virtual void encodeWithAnyCoder(AnyCoder& coder) const = 0;
    virtual void initWithAnyCoder(AnyCoder& coder) = 0;

    void encodeWithCoder(fnd::KeyedArchiver& coder) const final;
    void initWithCoder(fnd::KeyedUnarchiver& coder) final;
};

}  // namespace orv
