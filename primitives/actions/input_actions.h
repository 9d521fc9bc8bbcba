// The single-line input's actions (key context "SingleLineInput"). Unit actions: they carry no data.
#pragma once

#include "ui/action.h"

#include <string_view>

namespace vh::primitives {

// These types sit directly in vh::primitives, so the SingleLine prefix does the work that a nested
// namespace does for the editor's actions. Each one passes itself to ui::ActionOf and so gets a
// base type of its own.
struct SingleLineBackspace : ui::ActionOf<SingleLineBackspace> {
    // The prefix "primitives_input::" matches no C++ namespace here; it is just part of the text.
    // Keep it when adding an action, and keep the part behind it equal to the struct's name, since
    // the compiler checks neither.
    static constexpr std::string_view action_name = "primitives_input::SingleLineBackspace";
};
struct SingleLineBackspaceLineStart : ui::ActionOf<SingleLineBackspaceLineStart> {
    static constexpr std::string_view action_name = "primitives_input::SingleLineBackspaceLineStart";
};
struct SingleLineBackspaceWord : ui::ActionOf<SingleLineBackspaceWord> {
    static constexpr std::string_view action_name = "primitives_input::SingleLineBackspaceWord";
};
// A type and a text apart from the editor's Copy: "primitives_input::SingleLineCopy" against
// "editor::Copy". A binding for one does not name the other, so a key meant for both places has to
// be bound twice.
struct SingleLineCopy : ui::ActionOf<SingleLineCopy> {
    static constexpr std::string_view action_name = "primitives_input::SingleLineCopy";
};
struct SingleLineCut : ui::ActionOf<SingleLineCut> {
    static constexpr std::string_view action_name = "primitives_input::SingleLineCut";
};
// Forward deletion has its own three actions beside the three Backspace ones, with matching
// reaches: one step, to the line's edge, and by word.
struct SingleLineDelete : ui::ActionOf<SingleLineDelete> {
    static constexpr std::string_view action_name = "primitives_input::SingleLineDelete";
};
struct SingleLineDeleteToLineEnd : ui::ActionOf<SingleLineDeleteToLineEnd> {
    static constexpr std::string_view action_name = "primitives_input::SingleLineDeleteToLineEnd";
};
struct SingleLineDeleteWord : ui::ActionOf<SingleLineDeleteWord> {
    static constexpr std::string_view action_name = "primitives_input::SingleLineDeleteWord";
};
// End and Home are the moves to the line's edges. Their selecting forms are named differently,
// SelectLineEnd and SelectLineStart, so the pairs cannot be found by adding "Select" to the name.
struct SingleLineEnd : ui::ActionOf<SingleLineEnd> {
    static constexpr std::string_view action_name = "primitives_input::SingleLineEnd";
};
struct SingleLineHome : ui::ActionOf<SingleLineHome> {
    static constexpr std::string_view action_name = "primitives_input::SingleLineHome";
};
struct SingleLineLeft : ui::ActionOf<SingleLineLeft> {
    static constexpr std::string_view action_name = "primitives_input::SingleLineLeft";
};
struct SingleLinePaste : ui::ActionOf<SingleLinePaste> {
    static constexpr std::string_view action_name = "primitives_input::SingleLinePaste";
};
struct SingleLineRedo : ui::ActionOf<SingleLineRedo> {
    static constexpr std::string_view action_name = "primitives_input::SingleLineRedo";
};
struct SingleLineRight : ui::ActionOf<SingleLineRight> {
    static constexpr std::string_view action_name = "primitives_input::SingleLineRight";
};
// Selecting everything has no moving counterpart, unlike the six Select actions that follow.
struct SingleLineSelectAll : ui::ActionOf<SingleLineSelectAll> {
    static constexpr std::string_view action_name = "primitives_input::SingleLineSelectAll";
};
struct SingleLineSelectLeft : ui::ActionOf<SingleLineSelectLeft> {
    static constexpr std::string_view action_name = "primitives_input::SingleLineSelectLeft";
};
struct SingleLineSelectLineEnd : ui::ActionOf<SingleLineSelectLineEnd> {
    static constexpr std::string_view action_name = "primitives_input::SingleLineSelectLineEnd";
};
struct SingleLineSelectLineStart : ui::ActionOf<SingleLineSelectLineStart> {
    static constexpr std::string_view action_name = "primitives_input::SingleLineSelectLineStart";
};
struct SingleLineSelectRight : ui::ActionOf<SingleLineSelectRight> {
    static constexpr std::string_view action_name = "primitives_input::SingleLineSelectRight";
};
struct SingleLineSelectWordLeft : ui::ActionOf<SingleLineSelectWordLeft> {
    static constexpr std::string_view action_name = "primitives_input::SingleLineSelectWordLeft";
};
struct SingleLineSelectWordRight : ui::ActionOf<SingleLineSelectWordRight> {
    static constexpr std::string_view action_name = "primitives_input::SingleLineSelectWordRight";
};
// Has no counterpart among the editor's actions.
struct SingleLineShowCharacterPalette : ui::ActionOf<SingleLineShowCharacterPalette> {
    static constexpr std::string_view action_name = "primitives_input::SingleLineShowCharacterPalette";
};
// There is no Newline action beside this one, as the input holds a single line.
struct SingleLineSubmit : ui::ActionOf<SingleLineSubmit> {
    static constexpr std::string_view action_name = "primitives_input::SingleLineSubmit";
};
struct SingleLineUndo : ui::ActionOf<SingleLineUndo> {
    static constexpr std::string_view action_name = "primitives_input::SingleLineUndo";
};
// The word moves pair with SingleLineSelectWordLeft and SingleLineSelectWordRight; they stand
// apart because the list is alphabetical.
struct SingleLineWordLeft : ui::ActionOf<SingleLineWordLeft> {
    static constexpr std::string_view action_name = "primitives_input::SingleLineWordLeft";
};
struct SingleLineWordRight : ui::ActionOf<SingleLineWordRight> {
    static constexpr std::string_view action_name = "primitives_input::SingleLineWordRight";
};

} // namespace vh::primitives
