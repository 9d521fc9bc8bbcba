// libFuzzer target: what a host's commands print, through the readers the session applies to it. The first byte
// picks the command (0 the system probe, 1 the folder probe, 2 the PATH listing, 3 the login-shell probe, 4 the
// companion probe, 5 the companion install, 6 the key install) and whether it exited with 0 (high bit clear); the
// rest is its standard output, and its standard error when the command failed, as the session receives them.
#include "app/companion/companion_scripts.h"
#include "app/ssh/discovery.h"
#include "app/ssh/key_install_reply.h"
#include "app/ssh/shell_quote.h"
#include "base/fuzz/fuzz_input.h"

#include <algorithm>
#include <cstdlib>

using namespace vh;
using namespace vh::app;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto input = fuzz::picked_input(data, size);
    if (!input)
        return 0;
    const bool failed = (input->pick & 0x80) != 0;
    core::ExecOutput output;
    output.stdout_bytes.assign(input->bytes.begin(), input->bytes.end());
    if (failed) {
        output.stderr_bytes = output.stdout_bytes;
        output.exit_status = 1;
    } else {
        output.exit_status = 0;
    }
    const ExecText text = exec_output_to_text(output);
    switch ((input->pick & 0x7f) % 7) {
    case 0: {
        auto meta = parse_os_release_name(text.stdout_text);
        if (meta.os && meta.os->size() > text.stdout_text.size())
            std::abort();
        break;
    }
    case 1: {
        RemoteShellContext context;
        context.apply_probe_output(text.stdout_text);
        auto seen = context.snapshot();
        if (seen.cwd && seen.cwd->empty())
            std::abort();
        break;
    }
    case 2: {
        auto names = remote_command_names(text.stdout_text);
        if (!std::is_sorted(names.begin(), names.end()) || std::adjacent_find(names.begin(), names.end()) != names.end())
            std::abort();
        for (const auto& name : names)
            if (!is_plain_command_name(name))
                std::abort();
        break;
    }
    case 3: {
        std::string_view out = text.stdout_text;
        RemoteShellContext context;
        context.set_login_shell(resolve_login_shell(out.substr(0, out.find('\n'))));
        break;
    }
    case 4: (void)parse_companion_probe_output(text.stdout_text); break;
    case 5: (void)parse_companion_install_output(text.stdout_text); break;
    default: {
        auto status = read_key_install_reply(text);
        if (status.has_value() && failed)
            std::abort();
        break;
    }
    }
    return 0;
}
