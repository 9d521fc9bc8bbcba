// The code editor's nineteen colours and the built-in set the default style provider returns.
#pragma once

#include "primitives/editor/highlight.h"
#include "ui/color.h"

namespace vh::primitives {

struct EditorStyle {
    ui::Hsla background;
    ui::Hsla gutter_background;
    ui::Hsla current_line_background;
    ui::Hsla selection;
    ui::Hsla text;
    ui::Hsla placeholder;
    ui::Hsla line_number;
    ui::Hsla current_line_number;
    ui::Hsla cursor;
    ui::Hsla keyword;
    ui::Hsla type_name;
    ui::Hsla function;
    ui::Hsla string;
    ui::Hsla number;
    ui::Hsla constant;
    ui::Hsla comment;
    ui::Hsla operator_;
    ui::Hsla punctuation;
    ui::Hsla property;

    // The colour of a segment's kind; `text` for the value no span has.
    ui::Hsla colour_of(uint8_t kind) const;
};

EditorStyle default_editor_style();

} // namespace vh::primitives
