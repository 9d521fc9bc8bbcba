#include "primitives/editor/editor_style.h"

namespace vh::primitives {

ui::Hsla EditorStyle::colour_of(uint8_t kind) const
{
    switch (HighlightKind(kind)) {
    case HighlightKind::Keyword: return keyword;
    case HighlightKind::Type: return type_name;
    case HighlightKind::Function: return function;
    case HighlightKind::String: return string;
    case HighlightKind::Number: return number;
    case HighlightKind::Constant: return constant;
    case HighlightKind::Comment: return comment;
    case HighlightKind::Operator: return operator_;
    case HighlightKind::Punctuation: return punctuation;
    case HighlightKind::Property: return property;
    }
    return text;
}

EditorStyle default_editor_style()
{
    return {
        ui::rgb(0x1e1e1e), ui::rgb(0x1e1e1e), ui::rgb(0x2a2a2a), ui::rgb(0x264f78), ui::rgb(0xd4d4d4),
        ui::rgb(0x6e6e6e), ui::rgb(0x858585), ui::rgb(0xc6c6c6), ui::rgb(0xd4d4d4), ui::rgb(0x569cd6),
        ui::rgb(0x4ec9b0), ui::rgb(0xdcdcaa), ui::rgb(0xce9178), ui::rgb(0xb5cea8), ui::rgb(0x569cd6),
        ui::rgb(0x6a9955), ui::rgb(0xd4d4d4), ui::rgb(0xd4d4d4), ui::rgb(0x9cdcfe),
    };
}

} // namespace vh::primitives
