// A window with one local bash tab, for the real-window test. Every 100 ms it reports on stdout, whenever it
// changed, the screen's rows, the completion list's entries while it shows and, for the first row that reads
// "42", the ink the X server shows in those two cells next to the ink of two blank cells beside them. The bash
// prints the shell-integration marks from its prompt, and completion runs on the sidecar that the build staged
// (or the one VORNHALE_FIG_* name). The shell's exit quits the program. When the file VH_TERMINAL_SHOT_REQUEST names
// holds a path, the screen is saved there as a PNG and "shot <path>" reported. While the file
// VH_TERMINAL_THEME_REQUEST names exists, the tab takes a light palette (a theme change), and for the first row
// that reads "  RED" the pixels of its first cell and of a blank cell in it are reported as "ansi=" and "bg=".
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "terminal_ui/completion/sidecar_service.h"
#include "terminal_ui/view/examples/view_window.h"
#include "terminal_ui/view/terminal_view.h"
#include "ui/div.h"
#include "ui/text.h"
#include "ui/app.h"
#include "ui/screen_capture.h"
#include "ui/window.h"

using namespace vh;
using namespace vh::term_ui;

namespace {

std::vector<std::string> screen_rows(TerminalRuntime& runtime)
{
    auto content = runtime.renderable_content();
    std::vector<std::string> rows;
    for (const auto& c : content.cells) {
        while (rows.size() <= c.line)
            rows.emplace_back();
        rows[c.line] += (c.cell.ch >= 0x20 && c.cell.ch < 0x7f) ? char(c.cell.ch) : ' ';
    }
    for (auto& r : rows)
        r.erase(r.find_last_not_of(' ') + 1);
    return rows;
}

// Grey pixels unlike the black background: glyph ink.
int ink(float x, float y, float w, float h)
{
    auto pixels = ui::grab_shown_window(ui::Bounds{{x, y}, {w, h}});
    return pixels ? pixels->count_unlike(0, 60) : -1;
}

// The shown pixel at a window point as "r,g,b"; "none" without a shown window.
std::string pixel_at(float x, float y)
{
    auto pixels = ui::grab_shown_window(ui::Bounds{{x, y}, {1, 1}});
    if (!pixels || pixels->argb.empty())
        return "none";
    const uint32_t p = pixels->at(0, 0);
    return std::to_string((p >> 16) & 0xff) + "," + std::to_string((p >> 8) & 0xff) + "," + std::to_string(p & 0xff);
}

bool light_theme_requested()
{
    const char* request = std::getenv("VH_TERMINAL_THEME_REQUEST");
    std::error_code ec;
    return request && std::filesystem::exists(request, ec);
}

std::string probe(TerminalView& view)
{
    const auto rows = screen_rows(view.runtime());
    const auto size = view.grid_size();
    std::string out = "rows=" + std::to_string(size.rows) + " columns=" + std::to_string(size.columns);
    // The cell size (whole pixels of the grid's origin at the window's top left), how far the display is scrolled
    // back and the selection shown.
    out += " cell=" + std::to_string(size.cell_width) + "x" + std::to_string(size.cell_height);
    out += " offset=" + std::to_string(view.runtime().scroll_state().display_offset);
    if (auto range = view.current_selection_range())
        out += " selection=" + std::to_string(range->start_column) + "," + std::to_string(range->start_line) + "-" +
               std::to_string(range->end_column) + "," + std::to_string(range->end_line);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] != "42")
            continue;
        const float y = float(i) * size.cell_height;
        out += " row42=" + std::to_string(i) + " ink42=" + std::to_string(ink(0, y, 2 * size.cell_width, size.cell_height))
            + " blank=" + std::to_string(ink(2 * size.cell_width, y, 2 * size.cell_width, size.cell_height));
        break;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] != "  RED")
            continue;
        const float y = (float(i) + 0.5f) * size.cell_height;
        out += " ansi=" + pixel_at(0.5f * size.cell_width, y) + " bg=" + pixel_at(10.5f * size.cell_width, y);
        break;
    }
    if (view.completion_visible()) {
        out += " completion=";
        for (const auto& item : view.completion_items())
            out += item.name + ",";
    }
    for (size_t i = 0; i < rows.size(); ++i)
        out += "\nrow " + std::to_string(i) + ": " + rows[i];
    return out;
}

ui::Task<void> probe_loop(ui::WindowHandle<TerminalView> handle, ui::AsyncApp cx)
{
    std::string last;
    for (;;) {
        co_await cx.timer(std::chrono::milliseconds(100));
        auto line = cx.update_window(handle, [](TerminalView& v, ui::Window&, ui::Context<TerminalView>&) {
            return probe(v);
        });
        if (!line.has_value())
            co_return;
        // A screenshot when the test asks for one: the request file names the PNG.
        if (const char* request = std::getenv("VH_TERMINAL_SHOT_REQUEST")) {
            std::ifstream in(request);
            std::string path;
            if (in && std::getline(in, path) && !path.empty()) {
                in.close();
                std::filesystem::remove(request);
                if (ui::save_screen_png(path))
                    std::printf("shot %s\n", path.c_str());
                std::fflush(stdout);
            }
        }
        if (*line != last) {
            last = *line;
            std::printf("state %s\nend\n", last.c_str());
            std::fflush(stdout);
        }
    }
}

} // namespace

int main()
{
    TerminalAppearance appearance = TerminalAppearance::default_appearance();
    appearance.font.family = "DejaVu Sans Mono";
    appearance.font_size = {16, FontSize::Unit::Pixels};
    appearance.padding = {0, 0, 0, 0};
    // The light theme: white background, black text, a blue in place of red.
    TerminalPalette light = appearance.palette;
    light[1] = Rgba{0.0f, 0.5f, 1.0f, 1.0f};
    light[16] = Rgba{0.0f, 0.0f, 0.0f, 1.0f};
    light[17] = Rgba{1.0f, 1.0f, 1.0f, 1.0f};
    appearance.palette_provider = [dark = appearance.palette, light] { return light_theme_requested() ? light : dark; };

    LocalShellRequest request;
    request.size = TerminalSize{10, 19, 80, 24};
    request.config.shell_program = "/bin/bash";
    request.command = "PROMPT_COMMAND='printf \"\\033]133;A\\007\"' PS1='$ \\[\\033]133;B\\007\\]' "
                      "exec /bin/bash --norc --noprofile";
    auto started = start_local_terminal(request, appearance, examples::plain_completion_hooks());
    if (!started.has_value()) {
        std::fprintf(stderr, "the shell did not start: %s\n", started.error().to_string().c_str());
        return 1;
    }
    const examples::ViewWindowOptions window{{720, 420}, "Vornhale terminal host", "vornhale-terminal-host"};
    return examples::run_view_window(std::move(*started), window, [](ui::App& app, ui::WindowHandle<TerminalView> h) {
        (void)h.update(app, [](TerminalView& v, ui::Window&, ui::Context<TerminalView>& cx) {
            const char* binary_dir = std::getenv("VH_BINARY_DIR");
            auto paths = resolve_sidecar_paths(binary_dir ? std::optional(std::filesystem::path(binary_dir) / "app")
                                                          : std::nullopt);
            v.set_completion_service(
                make_autocomplete_handler(std::make_shared<FigAutocompleteService>(paths), cx.app().dispatcher()));
        });
        app.spawn([h](ui::AsyncApp cx) { return probe_loop(h, cx); }).detach();
    });
}
