#pragma once

namespace fnd {

class KeyedArchiver;
class KeyedUnarchiver;

// Implemented by objects that write and read their own state in keyed
// archives. The unarchiver makes the object through the class registry (its
// plain constructor, by archive name) and then calls initWithCoder, so the
// constructor must not do anything a decoded object would have to undo.
class Coding {
public:
    virtual ~Coding() = default;
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
    virtual void initWithCoder(KeyedUnarchiver& coder) = 0;
};

}  // namespace fnd
