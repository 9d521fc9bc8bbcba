// EditorExtension: the host plug-in of the code editor (the SFTP file editor keeps a syntax tree in step with every
// edit through it), and the slot the editor keeps it in. Every operation has a default; the editor takes the
// extension out of its slot for each call, so a call never reaches itself through the editor.
#pragma once

#include "primitives/editor/buffer.h"
#include "primitives/editor/highlight.h"
#include "ui/geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vh::ui {
class AnyElement;
class App;
class Div;
class Window;
struct MouseDownEvent;
struct MouseMoveEvent;
} // namespace vh::ui

namespace vh::primitives {

class Editor;
struct EditorPaintContext; // primitives/editor/paint_context.h

struct EditorMenuItem {
    std::string label;
    std::function<void(ui::Window&, ui::App&)> handler;
};

class EditorExtension {
public:
    virtual ~EditorExtension() = default;

    // A further word for the editor's key context.
    virtual std::optional<std::string> key_context_suffix(const Editor&) const { return std::nullopt; }
    virtual float extra_gutter_width(const Editor&) const { return 0; }
    // A list replaces the built-in highlighting for this layout (an empty list turns highlighting off).
    virtual std::optional<std::vector<HighlightSpan>> highlight_spans(const Editor&, const Rope&, uint64_t, uint64_t)
    {
        return std::nullopt;
    }
    virtual std::vector<Decoration> decorations(const Editor&, uint64_t, uint64_t, ui::App&) { return {}; }
    virtual void on_text_replaced(Editor&, ui::App&) {}
    // Called once per edit, in the order the edits were made, also when one action made several.
    virtual void on_buffer_changed(Editor&, const BufferEdit&, ui::Window&, ui::App&) {}
    virtual void on_selection_changed(Editor&, ui::App&) {}
    virtual void on_scrolled(Editor&, ui::App&) {}
    // True consumes the press.
    virtual bool on_mouse_down(Editor&, const ui::MouseDownEvent&, ui::Bounds, ui::Window&, ui::App&) { return false; }
    virtual void on_mouse_move(Editor&, const ui::MouseMoveEvent&, ui::Bounds, ui::App&) {}
    virtual void paint_text_background(const Editor&, const EditorPaintContext&, ui::App&) {}
    virtual void paint_gutter(const Editor&, const EditorPaintContext&, ui::App&) {}
    virtual void paint_overlay(const Editor&, const EditorPaintContext&, ui::App&) {}
    // Added as the editor's last child (defined with the view; none by default).
    virtual std::optional<ui::AnyElement> render_overlay(Editor&, ui::Window&, ui::App&);
    virtual void decorate_root(ui::Div&) {}
    // Appended to the right-click menu after a separator.
    virtual std::vector<EditorMenuItem> context_menu_items(const Editor&) const { return {}; }
};

// Holds at most one extension. `with` lends it out for one call and puts it back; an extension installed during the
// call is dropped, so the call's own extension stays.
class ExtensionSlot {
public:
    void install(std::unique_ptr<EditorExtension> extension) { m_extension = std::move(extension); }
    bool has_extension() const { return m_extension != nullptr; }
    EditorExtension* get() const { return m_extension.get(); }

    void with(const std::function<void(EditorExtension&)>& call)
    {
        if (!m_extension)
            return;
        std::unique_ptr<EditorExtension> lent = std::move(m_extension);
        call(*lent);
        m_extension = std::move(lent);
    }

    // Hands each edit of one action to the extension's on_buffer_changed, in the order made.
    void buffer_changed(Editor& editor, std::span<const BufferEdit> edits, ui::Window& window, ui::App& app)
    {
        for (const auto& edit : edits)
            with([&](EditorExtension& ext) { ext.on_buffer_changed(editor, edit, window, app); });
    }

private:
    std::unique_ptr<EditorExtension> m_extension;
};

} // namespace vh::primitives
