// Typed text and input-method compositions reaching the editor's buffer: where the text goes, and how a single typed
// bracket or quote is paired, wraps the selection or steps over the closer already there.
#pragma once

#include "primitives/editor/buffer.h"

#include <optional>
#include <string_view>

namespace vh::primitives {

struct EditModes {
    bool single_line = false;
    bool read_only = false;
};

enum class TypedTextEffect {
    Nothing,     // read-only, or nothing to insert
    Edited,      // the text changed: the editor runs its change step with the edit
    SteppedOver, // the cursor moved over a closer: the editor scrolls, restarts the blink and redraws
};

struct TypedTextResult {
    TypedTextEffect effect = TypedTextEffect::Nothing;
    std::optional<BufferEdit> edit;
};

// `utf16_range` is the platform's range, in UTF-16 units.
TypedTextResult insert_typed_text(EditorBuffer& buffer, std::optional<ByteRange> utf16_range, std::string_view text,
                                  EditModes modes);
// Composition text: replaces the range (else the marked range, else the selection) and marks it.
std::optional<BufferEdit> replace_and_mark_typed_text(EditorBuffer& buffer, std::optional<ByteRange> utf16_range,
                                                      std::string_view text, std::optional<ByteRange> utf16_selected,
                                                      EditModes modes);

} // namespace vh::primitives
