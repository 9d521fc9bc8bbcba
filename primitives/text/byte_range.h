// A byte range of a text, end exclusive: one type for the text fields and the code editor, so a screen can hold both.
#pragma once

#include <cstddef>

namespace vh::primitives {

struct ByteRange {
    size_t start { 0 };
    size_t end { 0 };
    bool empty() const { return start == end; }
    size_t size() const { return end - start; }
    bool operator==(const ByteRange&) const = default;
};

} // namespace vh::primitives
