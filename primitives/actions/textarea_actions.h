// The text area's actions (key context "TextArea"). Unit actions: they carry no data.
#pragma once

#include "ui/action.h"

#include <string_view>

namespace vh::primitives {

// Passing the struct itself to `ActionOf` gives each action a base of its own. Two actions are
// equal when their types are, as there is no data to compare, and the other structs below follow
// the same pattern.
struct TextAreaBackspace : ui::ActionOf<TextAreaBackspace> {
    // This text is the registry key: the type is registered under it and built by it, so changing
    // it breaks every lookup that still uses the old name.
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaBackspace";
};
struct TextAreaBackspaceLineStart : ui::ActionOf<TextAreaBackspaceLineStart> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaBackspaceLineStart";
};
struct TextAreaBackspaceWord : ui::ActionOf<TextAreaBackspaceWord> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaBackspaceWord";
};
// Copy exists three times, as SingleLineCopy, as this type and as editor::Copy. Equality goes by
// type, so none of them equals another.
struct TextAreaCopy : ui::ActionOf<TextAreaCopy> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaCopy";
};
struct TextAreaCut : ui::ActionOf<TextAreaCut> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaCut";
};
struct TextAreaDelete : ui::ActionOf<TextAreaDelete> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaDelete";
};
struct TextAreaDeleteToLineEnd : ui::ActionOf<TextAreaDeleteToLineEnd> {
    // The `primitives_textarea::` prefix matters beyond this file: the action test selects widget
    // actions by prefix, so a name without it would drop out of the 106 it expects.
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaDeleteToLineEnd";
};
struct TextAreaDeleteWord : ui::ActionOf<TextAreaDeleteWord> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaDeleteWord";
};
// Spelled "Document" here but "Doc" in the editor's set, as in editor::MoveDocEnd, so a text
// search for one form misses the other.
struct TextAreaDocumentEnd : ui::ActionOf<TextAreaDocumentEnd> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaDocumentEnd";
};
struct TextAreaDocumentStart : ui::ActionOf<TextAreaDocumentStart> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaDocumentStart";
};
// One of eleven actions without a single-line counterpart in the registration list: Newline and
// the up, down, page and document moves with their select forms. The other 26 have one, which
// gives the 37 of this file.
struct TextAreaDown : ui::ActionOf<TextAreaDown> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaDown";
};
struct TextAreaEnd : ui::ActionOf<TextAreaEnd> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaEnd";
};
struct TextAreaHome : ui::ActionOf<TextAreaHome> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaHome";
};
struct TextAreaLeft : ui::ActionOf<TextAreaLeft> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaLeft";
};
// Kept apart from TextAreaSubmit, so the key bindings decide which keystroke means which.
struct TextAreaNewline : ui::ActionOf<TextAreaNewline> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaNewline";
};
struct TextAreaPageDown : ui::ActionOf<TextAreaPageDown> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaPageDown";
};
struct TextAreaPageUp : ui::ActionOf<TextAreaPageUp> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaPageUp";
};
// There is no field for the text to insert, so whatever handles this action must get the text
// itself.
struct TextAreaPaste : ui::ActionOf<TextAreaPaste> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaPaste";
};
struct TextAreaRedo : ui::ActionOf<TextAreaRedo> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaRedo";
};
struct TextAreaRight : ui::ActionOf<TextAreaRight> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaRight";
};
struct TextAreaSelectAll : ui::ActionOf<TextAreaSelectAll> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaSelectAll";
};
struct TextAreaSelectDocumentEnd : ui::ActionOf<TextAreaSelectDocumentEnd> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaSelectDocumentEnd";
};
// Each name must be unique. The registration helper skips a name that is already taken, so if this
// text were the same as the one above, this type would stay unregistered and the test would count
// 105 names.
struct TextAreaSelectDocumentStart : ui::ActionOf<TextAreaSelectDocumentStart> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaSelectDocumentStart";
};
struct TextAreaSelectDown : ui::ActionOf<TextAreaSelectDown> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaSelectDown";
};
struct TextAreaSelectLeft : ui::ActionOf<TextAreaSelectLeft> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaSelectLeft";
};
struct TextAreaSelectLineEnd : ui::ActionOf<TextAreaSelectLineEnd> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaSelectLineEnd";
};
struct TextAreaSelectLineStart : ui::ActionOf<TextAreaSelectLineStart> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaSelectLineStart";
};
struct TextAreaSelectRight : ui::ActionOf<TextAreaSelectRight> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaSelectRight";
};
struct TextAreaSelectUp : ui::ActionOf<TextAreaSelectUp> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaSelectUp";
};
struct TextAreaSelectWordLeft : ui::ActionOf<TextAreaSelectWordLeft> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaSelectWordLeft";
};
// As an example of use, `text_area_binding<TextAreaSelectWordRight>("ctrl-shift-right")` creates
// this type with no arguments and ties it to the "TextArea" context. An action bound that way must
// therefore stay default-constructible.
struct TextAreaSelectWordRight : ui::ActionOf<TextAreaSelectWordRight> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaSelectWordRight";
};
struct TextAreaShowCharacterPalette : ui::ActionOf<TextAreaShowCharacterPalette> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaShowCharacterPalette";
};
// Building this by name gives the same action whatever JSON comes with it, be it null or 42,
// because nothing is read into it.
struct TextAreaSubmit : ui::ActionOf<TextAreaSubmit> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaSubmit";
};
struct TextAreaUndo : ui::ActionOf<TextAreaUndo> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaUndo";
};
struct TextAreaUp : ui::ActionOf<TextAreaUp> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaUp";
};
struct TextAreaWordLeft : ui::ActionOf<TextAreaWordLeft> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaWordLeft";
};
// A further action added here also needs its own line in `register_widget_actions`, and the count
// in the action test goes up by one.
struct TextAreaWordRight : ui::ActionOf<TextAreaWordRight> {
    static constexpr std::string_view action_name = "primitives_textarea::TextAreaWordRight";
};

} // namespace vh::primitives
