// Builds buffers for the editor tests the way the editor's set_text does.
#pragma once

#include "primitives/editor/buffer.h"

#include <string_view>

namespace vh::primitives::testing {

inline EditorBuffer buffer_with(std::string_view text, uint64_t anchor = 0, uint64_t head = 0)
{
    Rope rope(text);
    TextMetrics metrics = TextMetrics::measure(rope);
    EditorBuffer buffer = EditorBuffer::from_rope(std::move(rope), metrics, 1);
    buffer.anchor = anchor;
    buffer.head = head;
    return buffer;
}

inline EditorBuffer buffer_at(std::string_view text, uint64_t cursor) { return buffer_with(text, cursor, cursor); }

} // namespace vh::primitives::testing
