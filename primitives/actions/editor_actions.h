// The code editor's actions (key context "Editor"), defined here so key bindings and menus can name them before
// the editor exists. Unit actions: they carry no data.
#pragma once

#include "ui/action.h"

#include <string_view>

namespace vh::primitives::editor {

// The struct passes itself to ui::ActionOf, so each action has a base type of its own. The struct
// is still incomplete when that base is instantiated: the base may use action_name inside its
// member function bodies, but not in declarations that need it at once.
struct Copy : ui::ActionOf<Copy> {
    // A static constexpr member is implicitly inline, so many sources can include this header
    // without duplicate definitions. The text is the struct's name after "editor::", not the full
    // C++ namespace. Nothing ties the two together: renaming the struct leaves the text as it was,
    // and whatever names the action by text depends on that text.
    static constexpr std::string_view action_name = "editor::Copy";
};
struct Cut : ui::ActionOf<Cut> {
    static constexpr std::string_view action_name = "editor::Cut";
};
// With no data to carry, direction and reach are part of the type. The deletions therefore come as
// three pairs: one step, to the line's edge, and by word. Another reach would need another struct.
struct DeleteLeft : ui::ActionOf<DeleteLeft> {
    static constexpr std::string_view action_name = "editor::DeleteLeft";
};
struct DeleteRight : ui::ActionOf<DeleteRight> {
    static constexpr std::string_view action_name = "editor::DeleteRight";
};
struct DeleteToLineEnd : ui::ActionOf<DeleteToLineEnd> {
    static constexpr std::string_view action_name = "editor::DeleteToLineEnd";
};
struct DeleteToLineStart : ui::ActionOf<DeleteToLineStart> {
    static constexpr std::string_view action_name = "editor::DeleteToLineStart";
};
struct DeleteWordLeft : ui::ActionOf<DeleteWordLeft> {
    static constexpr std::string_view action_name = "editor::DeleteWordLeft";
};
struct DeleteWordRight : ui::ActionOf<DeleteWordRight> {
    static constexpr std::string_view action_name = "editor::DeleteWordRight";
};
struct Indent : ui::ActionOf<Indent> {
    static constexpr std::string_view action_name = "editor::Indent";
};
// The ten Move actions each have a Select action with the same ending, such as MoveDocEnd and
// SelectDocEnd. A new Move needs its Select twin to keep the two sets matched.
struct MoveDocEnd : ui::ActionOf<MoveDocEnd> {
    static constexpr std::string_view action_name = "editor::MoveDocEnd";
};
struct MoveDocStart : ui::ActionOf<MoveDocStart> {
    static constexpr std::string_view action_name = "editor::MoveDocStart";
};
struct MoveDown : ui::ActionOf<MoveDown> {
    static constexpr std::string_view action_name = "editor::MoveDown";
};
struct MoveLeft : ui::ActionOf<MoveLeft> {
    static constexpr std::string_view action_name = "editor::MoveLeft";
};
struct MoveLineEnd : ui::ActionOf<MoveLineEnd> {
    static constexpr std::string_view action_name = "editor::MoveLineEnd";
};
struct MoveLineStart : ui::ActionOf<MoveLineStart> {
    static constexpr std::string_view action_name = "editor::MoveLineStart";
};
struct MoveRight : ui::ActionOf<MoveRight> {
    static constexpr std::string_view action_name = "editor::MoveRight";
};
struct MoveUp : ui::ActionOf<MoveUp> {
    static constexpr std::string_view action_name = "editor::MoveUp";
};
struct MoveWordLeft : ui::ActionOf<MoveWordLeft> {
    static constexpr std::string_view action_name = "editor::MoveWordLeft";
};
struct MoveWordRight : ui::ActionOf<MoveWordRight> {
    static constexpr std::string_view action_name = "editor::MoveWordRight";
};
// Separate from Submit, so a binding can name a line break and a submission independently.
struct Newline : ui::ActionOf<Newline> {
    static constexpr std::string_view action_name = "editor::Newline";
};
struct Outdent : ui::ActionOf<Outdent> {
    static constexpr std::string_view action_name = "editor::Outdent";
};
// PageDown and PageUp stand outside the Move and Select pairs: there is no selecting form of
// either.
struct PageDown : ui::ActionOf<PageDown> {
    static constexpr std::string_view action_name = "editor::PageDown";
};
struct PageUp : ui::ActionOf<PageUp> {
    static constexpr std::string_view action_name = "editor::PageUp";
};
struct Paste : ui::ActionOf<Paste> {
    static constexpr std::string_view action_name = "editor::Paste";
};
struct Redo : ui::ActionOf<Redo> {
    static constexpr std::string_view action_name = "editor::Redo";
};
struct Save : ui::ActionOf<Save> {
    static constexpr std::string_view action_name = "editor::Save";
};
// The one Select action without a Move twin, as it has no direction.
struct SelectAll : ui::ActionOf<SelectAll> {
    static constexpr std::string_view action_name = "editor::SelectAll";
};
struct SelectDocEnd : ui::ActionOf<SelectDocEnd> {
    static constexpr std::string_view action_name = "editor::SelectDocEnd";
};
struct SelectDocStart : ui::ActionOf<SelectDocStart> {
    static constexpr std::string_view action_name = "editor::SelectDocStart";
};
struct SelectDown : ui::ActionOf<SelectDown> {
    static constexpr std::string_view action_name = "editor::SelectDown";
};
struct SelectLeft : ui::ActionOf<SelectLeft> {
    static constexpr std::string_view action_name = "editor::SelectLeft";
};
struct SelectLineEnd : ui::ActionOf<SelectLineEnd> {
    static constexpr std::string_view action_name = "editor::SelectLineEnd";
};
struct SelectLineStart : ui::ActionOf<SelectLineStart> {
    static constexpr std::string_view action_name = "editor::SelectLineStart";
};
struct SelectRight : ui::ActionOf<SelectRight> {
    static constexpr std::string_view action_name = "editor::SelectRight";
};
struct SelectUp : ui::ActionOf<SelectUp> {
    static constexpr std::string_view action_name = "editor::SelectUp";
};
struct SelectWordLeft : ui::ActionOf<SelectWordLeft> {
    static constexpr std::string_view action_name = "editor::SelectWordLeft";
};
struct SelectWordRight : ui::ActionOf<SelectWordRight> {
    static constexpr std::string_view action_name = "editor::SelectWordRight";
};
struct Submit : ui::ActionOf<Submit> {
    static constexpr std::string_view action_name = "editor::Submit";
};
// Stands far from Redo because the structs are in alphabetical order; a new action goes in at its
// place by name.
struct Undo : ui::ActionOf<Undo> {
    static constexpr std::string_view action_name = "editor::Undo";
};

} // namespace vh::primitives::editor
