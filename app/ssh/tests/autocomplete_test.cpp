#include "app/ssh/terminal_session.h"
#include "ssh_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace vh::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs one tab's preparation, answering companion questions with
// `answer`, and returns the states up to the shell start.
std::vector<SshConnectionState> prepare(const test::Sshd& sshd, uint8_t answer, bool prompts_disabled = false)
{
    auto request = test::terminal_request(sshd, sshd.server->known_hosts());
    request.companion_prompts_disabled = prompts_disabled;
    auto tab = test::open_terminal_tab(std::move(request));
    std::vector<SshConnectionState> states;
    auto deadline = Clock::now() + 40s;
    while (Clock::now() < deadline) {
        auto state = tab->updates.recv_for(deadline - Clock::now());
        if (!state)
            break;
        states.push_back(*state);
        if (std::holds_alternative<ssh_state::CompanionInstallOffer>(*state)
            || std::holds_alternative<ssh_state::CompanionInstallFailed>(*state)
            || std::holds_alternative<ssh_state::CompanionUpdateFailed>(*state))
            tab->companion_answers.send(answer);
        if (std::holds_alternative<ssh_state::Connected>(*state) || std::holds_alternative<ssh_state::Failed>(*state))
            break;
    }
    return states;
}

template<typename T>
bool has(const std::vector<SshConnectionState>& states)
{
    return std::any_of(states.begin(), states.end(), [](const auto& s) { return std::holds_alternative<T>(s); });
}

TEST(RemoteAutocomplete, CompanionLifecyclePerShell)
{
    // The login shell is the test account's (bash): sshd sets SHELL from the account, not from its config.
    {
        auto sshd = test::start_sshd();
        ASSERT_TRUE(sshd);
        auto companion = sshd->server->home() / ".vornhale";

        // Declined: nothing installed.
        auto states = prepare(*sshd, 1);
        EXPECT_TRUE(has<ssh_state::CompanionInstallOffer>(states));
        EXPECT_TRUE(has<ssh_state::AutocompleteUnavailable>(states));
        EXPECT_FALSE(std::filesystem::exists(companion));

        // Prompts disabled: never asked.
        states = prepare(*sshd, 0, true);
        EXPECT_FALSE(has<ssh_state::CompanionInstallOffer>(states));
        EXPECT_TRUE(has<ssh_state::AutocompleteUnavailable>(states));

        // Accepted: installed, then found ready without a question.
        states = prepare(*sshd, 0);
        EXPECT_TRUE(has<ssh_state::AutocompleteInstalling>(states));
        EXPECT_TRUE(has<ssh_state::AutocompleteReady>(states));
        EXPECT_TRUE(std::filesystem::exists(companion / "bin" / "vornhale-companion"));
        states = prepare(*sshd, 1);
        EXPECT_FALSE(has<ssh_state::CompanionInstallOffer>(states));
        EXPECT_TRUE(has<ssh_state::AutocompleteReady>(states));
        EXPECT_TRUE(has<ssh_state::Connected>(states));

        // An older companion is updated without a question.
        auto helper = std::filesystem::canonical(companion / "bin" / "vornhale-companion");
        auto text = test::read_file(helper);
        auto at = text.find("version=0.1.3");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, 13, "version=0.1.2");
        { std::ofstream out(helper, std::ios::binary | std::ios::trunc); out << text; }
        states = prepare(*sshd, 1);
        auto updating = std::find_if(states.begin(), states.end(), [](const auto& s) {
            return std::holds_alternative<ssh_state::AutocompleteUpdating>(s);
        });
        ASSERT_NE(updating, states.end());
        EXPECT_EQ(std::get<ssh_state::AutocompleteUpdating>(*updating).installed_version, "0.1.2");
        EXPECT_TRUE(has<ssh_state::AutocompleteReady>(states));

        // Uninstall removes it; the next tab offers it again.
        auto uninstall = core::testing::run_program({ "env", "HOME=" + sshd->server->home().string(), "sh", "-c",
                                                      build_companion_uninstall_script(true) });
        ASSERT_TRUE(uninstall.has_value()) << uninstall.error().to_string();
        EXPECT_FALSE(std::filesystem::exists(companion));
        states = prepare(*sshd, 1);
        EXPECT_TRUE(has<ssh_state::CompanionInstallOffer>(states));
    }
}

} // namespace
} // namespace vh::app
