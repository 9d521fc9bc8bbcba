// A small SSH server on libssh's server API for what OpenSSH cannot be made to do on demand: password logins
// without a system account, an exit status after end of file, exit by signal, a refused command, a server that
// stops answering, and one that never speaks at all.
#pragma once

#include "base/result.h"
#include "vornhale_core/ssh/session.h"
#include "vornhale_core/testing/sshd_fixture.h"

#include <memory>
#include <optional>
#include <utility>

namespace vh::core::testing {

struct ScriptedServerOptions {
    std::string user = "alice";
    std::string password = "secret";
    // Accept TCP connections but never send a byte: a host whose SSH service hangs.
    bool silent = false;
    // After the shell request, stop reading: keepalives go unanswered.
    bool freeze_after_shell = false;
    // The names every folder of the scripted SFTP subsystem lists (besides "." and ".."): the way to hand the
    // client names no real server would send, such as "../x" or "a/b". Every path is a folder except a listed
    // name's own path; files are empty.
    std::vector<std::string> sftp_listing {};
    // The owner and group ids sent with every listed name, whose long name is the bare name (not an "ls -l"
    // line, so no account names come with it); none: listings carry no ids.
    std::optional<std::pair<uint32_t, uint32_t>> sftp_listing_ids {};
    // A hostile server: every folder also lists this many generated folder names ("n0", "n1", ...), so the tree
    // never ends.
    uint32_t sftp_generated_folders = 0;
    // A hostile server: every listing goes on for ever, READDIR never reports its end.
    bool sftp_endless_listing = false;
    // A hostile server: before each reply (other than to READ), a failure reply to the next request id, which no
    // request has used yet.
    bool sftp_stray_replies = false;
    // A server that denies: every request naming one of these paths as its first argument is answered with
    // "permission denied" and this text (tests run as root, so a real file system would allow everything).
    std::vector<std::string> sftp_refused_paths {};
    std::string sftp_refusal_text = "Permission denied";
};

// Commands the server understands (anything else prints the command line and exits 0):
//   "eof-then-status"  prints "out\n" and "err\n", sends end of file, waits, then exit status 7 and close
//   "exit-signal"      prints "bye\n", then exit signal KILL and close (no exit status)
//   "refuse"           refuses the exec request and closes the channel
//   "cat"              echoes standard input until end of file, exit status 0
// The "sftp" subsystem answers INIT, REALPATH, STAT, LSTAT, OPENDIR, READDIR, OPEN, READ and CLOSE from
// `sftp_listing`, and MKDIR, RMDIR, REMOVE, RENAME and SETSTAT with success; a path in `sftp_refused_paths` gets
// "permission denied"; anything else gets "operation unsupported".
// Public keys are always refused, so key logins fall back to the password.
class ScriptedSshServer {
public:
    static Result<std::unique_ptr<ScriptedSshServer>> start(ScriptedServerOptions options = {});
    ~ScriptedSshServer();

    const std::string& host() const;
    uint16_t port() const;
    const std::vector<KnownHostEntry>& known_hosts() const;
    // A non-interactive password configuration for this server.
    SshSessionConfig session_config() const;

    struct State;

private:
    explicit ScriptedSshServer(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace vh::core::testing
