/*
 * Fills the shared action registry with the widget action types by passing each one through a
 * helper that skips a name already present. That test makes the whole list repeatable, and the
 * order of the lines carries no meaning as long as the names differ. The list is kept by hand, so
 * an action type declared in one of the included headers is entered from here only through a line
 * of its own.
 */
#include "primitives/actions/register_actions.h"

#include "primitives/actions/editor_actions.h"
#include "primitives/actions/input_actions.h"
#include "primitives/actions/misc_actions.h"
#include "primitives/actions/textarea_actions.h"

namespace vh::primitives {

namespace {

// Registers one action type under its static `action_name`, which every type passed here must
// have. A type whose name is already taken is skipped without any report, so a name copied from
// another action would leave the second type out of the registry.
template<typename A>
void add(ui::ActionRegistry& registry)
{
    // On a second run of the list each name is found here, so no type is handed to the registry
    // twice.
    if (!registry.is_registered(A::action_name))
        registry.register_action<A>();
}

} // namespace

void register_widget_actions()
{
    auto& registry = ui::ActionRegistry::instance();
    // 26 single-line actions come first. With the 37 text area, 4 focus and toggle and 39 editor
    // entries below they make 106, the number the action test expects, so adding or removing a
    // line means changing that test too.
    add<SingleLineBackspace>(registry);
    add<SingleLineBackspaceLineStart>(registry);
    add<SingleLineBackspaceWord>(registry);
    add<SingleLineCopy>(registry);
    add<SingleLineCut>(registry);
    add<SingleLineDelete>(registry);
    add<SingleLineDeleteToLineEnd>(registry);
    add<SingleLineDeleteWord>(registry);
    add<SingleLineEnd>(registry);
    add<SingleLineHome>(registry);
    add<SingleLineLeft>(registry);
    add<SingleLinePaste>(registry);
    add<SingleLineRedo>(registry);
    add<SingleLineRight>(registry);
    add<SingleLineSelectAll>(registry);
    add<SingleLineSelectLeft>(registry);
    add<SingleLineSelectLineEnd>(registry);
    add<SingleLineSelectLineStart>(registry);
    add<SingleLineSelectRight>(registry);
    add<SingleLineSelectWordLeft>(registry);
    add<SingleLineSelectWordRight>(registry);
    add<SingleLineShowCharacterPalette>(registry);
    add<SingleLineSubmit>(registry);
    add<SingleLineUndo>(registry);
    add<SingleLineWordLeft>(registry);
    add<SingleLineWordRight>(registry);
    // The text area has types of its own even where the single-line input has a similar one, such
    // as TextAreaCopy beside SingleLineCopy. Their names differ, so both stay registered side by
    // side.
    add<TextAreaBackspace>(registry);
    add<TextAreaBackspaceLineStart>(registry);
    add<TextAreaBackspaceWord>(registry);
    add<TextAreaCopy>(registry);
    add<TextAreaCut>(registry);
    add<TextAreaDelete>(registry);
    add<TextAreaDeleteToLineEnd>(registry);
    add<TextAreaDeleteWord>(registry);
    add<TextAreaDocumentEnd>(registry);
    add<TextAreaDocumentStart>(registry);
    add<TextAreaDown>(registry);
    add<TextAreaEnd>(registry);
    add<TextAreaHome>(registry);
    add<TextAreaLeft>(registry);
    add<TextAreaNewline>(registry);
    add<TextAreaPageDown>(registry);
    add<TextAreaPageUp>(registry);
    add<TextAreaPaste>(registry);
    add<TextAreaRedo>(registry);
    add<TextAreaRight>(registry);
    add<TextAreaSelectAll>(registry);
    add<TextAreaSelectDocumentEnd>(registry);
    add<TextAreaSelectDocumentStart>(registry);
    add<TextAreaSelectDown>(registry);
    add<TextAreaSelectLeft>(registry);
    add<TextAreaSelectLineEnd>(registry);
    add<TextAreaSelectLineStart>(registry);
    add<TextAreaSelectRight>(registry);
    add<TextAreaSelectUp>(registry);
    add<TextAreaSelectWordLeft>(registry);
    add<TextAreaSelectWordRight>(registry);
    add<TextAreaShowCharacterPalette>(registry);
    add<TextAreaSubmit>(registry);
    add<TextAreaUndo>(registry);
    add<TextAreaUp>(registry);
    add<TextAreaWordLeft>(registry);
    add<TextAreaWordRight>(registry);
    // These four come from misc_actions.h and share no single name prefix: two are tab focus
    // actions, one is under the devtools prefix and ToggleCmdk is under `app::`.
    add<TabNext>(registry);
    add<TabPrev>(registry);
    add<ToggleDevtools>(registry);
    add<ToggleCmdk>(registry);
    // The editor's types sit in an `editor` namespace, so short type names such as Copy or Undo
    // need the qualifier here.
    add<editor::Copy>(registry);
    add<editor::Cut>(registry);
    add<editor::DeleteLeft>(registry);
    add<editor::DeleteRight>(registry);
    add<editor::DeleteToLineEnd>(registry);
    add<editor::DeleteToLineStart>(registry);
    add<editor::DeleteWordLeft>(registry);
    add<editor::DeleteWordRight>(registry);
    add<editor::Indent>(registry);
    add<editor::MoveDocEnd>(registry);
    add<editor::MoveDocStart>(registry);
    add<editor::MoveDown>(registry);
    add<editor::MoveLeft>(registry);
    add<editor::MoveLineEnd>(registry);
    add<editor::MoveLineStart>(registry);
    add<editor::MoveRight>(registry);
    add<editor::MoveUp>(registry);
    add<editor::MoveWordLeft>(registry);
    add<editor::MoveWordRight>(registry);
    add<editor::Newline>(registry);
    add<editor::Outdent>(registry);
    add<editor::PageDown>(registry);
    add<editor::PageUp>(registry);
    add<editor::Paste>(registry);
    add<editor::Redo>(registry);
    add<editor::Save>(registry);
    add<editor::SelectAll>(registry);
    add<editor::SelectDocEnd>(registry);
    add<editor::SelectDocStart>(registry);
    add<editor::SelectDown>(registry);
    add<editor::SelectLeft>(registry);
    add<editor::SelectLineEnd>(registry);
    add<editor::SelectLineStart>(registry);
    add<editor::SelectRight>(registry);
    add<editor::SelectUp>(registry);
    add<editor::SelectWordLeft>(registry);
    add<editor::SelectWordRight>(registry);
    add<editor::Submit>(registry);
    add<editor::Undo>(registry);
}

} // namespace vh::primitives
