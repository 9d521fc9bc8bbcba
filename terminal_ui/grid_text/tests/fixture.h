// A runtime with a back end that drops everything, fed through the remote output entry.
#pragma once

#include "terminal_ui/completion/sidecar_protocol.h"
#include "terminal_ui/runtime/runtime.h"

#include <string_view>

namespace vh::term_ui::testing {

class NullBackend final : public TerminalBackend {
public:
    void write(std::vector<uint8_t>) override {}
    void resize(TerminalSize) override {}
    void shutdown() override {}
    std::optional<uint32_t> process_id() const override { return std::nullopt; }
    bool is_remote() const override { return true; }
    std::optional<std::string> working_directory() const override { return std::nullopt; }
    AutocompleteContext completion_context() const override { return {}; }
    AutocompleteExecutor command_executor() const override { return {}; }
};

struct GridFixture {
    GridFixture(uint16_t columns, uint16_t rows)
        : runtime(create_terminal_runtime(std::make_unique<NullBackend>(), term::Config { .history_lines = 100 },
                                          TerminalSize { 8, 16, columns, rows }, {}, std::nullopt))
        , remote(runtime.remote_output())
    {
    }
    GridFixture& push(std::string_view text)
    {
        terminal_push_remote_output(remote, { reinterpret_cast<const uint8_t*>(text.data()), text.size() });
        return *this;
    }
    RuntimeShared& shared() { return runtime.shared(); }

    TerminalRuntime runtime;
    RemoteOutput remote;
};

} // namespace vh::term_ui::testing
