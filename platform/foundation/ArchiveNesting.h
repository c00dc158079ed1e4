#pragma once

namespace fnd {

// The deepest an archive may nest: records (objects), lists and dictionaries inside one
// another along one path, the outermost counting as one. One limit serves every archive
// writer and reader (the keyed archive, the dictionary archive and the BSON documents that
// carry it): a writer refuses a value nested deeper, and a reader refuses such an archive,
// both with an error and never with part of the graph. So whatever one writes the other
// reads (for classes that read their keys in the order they write them), and hostile input
// cannot exhaust the stack.
inline constexpr int kMaxArchiveNesting = 256;

}  // namespace fnd
