/*
 * Produces signed release folders for tests by running openssl and tar as child processes that
 * hand files to each other. PublisherKeys::create has to come first, because signers and manifest
 * signatures are made from the key files it leaves in its folder. write_release then keeps a
 * strict order: installer, detached installer signature, hash of the finished installer, manifest
 * carrying that hash, signature over the manifest. The first step that fails ends the chain, and
 * its error travels back to the caller as a Result.
 */
#include "auto_update/testing/release_fixture.h"

#include "vornhale_core/crypto/digest.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vh::update::testing {
namespace {

Result<std::string> read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail("cannot read " + path.string(), ErrorKind::Io);
    std::stringstream s;
    // An empty file inserts nothing and only marks `s` as failed; str() still gives the empty
    // string, so it reads as empty and not as an error.
    s << in.rdbuf();
    return s.str();
}

Result<void> write_file(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // A stream that could not be opened ignores the output and stays failed, so this one test
    // covers the open as well.
    if (!out)
        return fail("cannot write " + path.string(), ErrorKind::Io);
    return ok();
}

// awk prints the number of the line after the marker, here 13, and tail feeds everything from
// there to tar. The anchors ^ and $ keep the awk line itself, which contains the marker, from
// matching. `exit 0` stops the shell before it reads archive bytes as commands. The string must
// end with the line end after the marker, because the archive is appended directly to it.
constexpr std::string_view install_script = R"(#!/bin/sh
# Vornhale release installer: unpacks the program files below over the installed program.
set -e
if [ "$1" != /verysilent ] || [ "$2" != /update=true ] || [ "$3" != '/MERGETASKS=!desktopicon' ]; then
    echo "unexpected arguments: $*" >&2
    exit 2
fi
dest="${VORNHALE_INSTALL_DIR:?VORNHALE_INSTALL_DIR is not set}"
line=$(awk '/^__PAYLOAD__$/ { print NR + 1; exit }' "$0")
tail -n +"$line" "$0" | tar -xzf - -C "$dest"
exit 0
__PAYLOAD__
)";

} // namespace

// Spawns argv[0], looked up on PATH, collects both output streams through pipes, then reaps the
// child. `argv` must hold at least the program name. On success the result is standard output
// alone; standard error is used only for the failure text.
Result<std::string> run_tool(const std::vector<std::string>& argv)
{
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return fail("pipe", ErrorKind::Io);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A tool that reads standard input gets end of file at once instead of waiting on the test
    // run's terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // The argument array has to end with a null pointer. The other entries point into `argv`,
    // which outlives the call.
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp returns the error number itself, so `rc` is what the failure below reports.
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write ends: a pipe reports end of file only when no writer is
    // left, and the loop below would otherwise wait forever.
    close(out[1]);
    close(err[1]);
    std::string captured[2];
    pollfd fds[2] = { { out[0], POLLIN, 0 }, { err[0], POLLIN, 0 } };
    int open_count = 2;
    // Both pipes are drained side by side. Reading one to its end first could block the child on
    // the other once that pipe is full.
    while (rc == 0 && open_count > 0 && poll(fds, 2, -1) >= 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !fds[i].revents)
                continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                // poll skips negative descriptors, so a finished pipe no longer wakes the loop;
                // the real descriptor is closed after it.
                fds[i].fd = -1;
                --open_count;
            } else {
                captured[i].append(buf, static_cast<size_t>(n));
            }
        }
    }
    close(out[0]);
    close(err[0]);
    if (rc != 0)
        return fail("cannot start " + argv[0], ErrorKind::Io, rc);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal counts as failed too; its exit code means something only when
    // WIFEXITED holds.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return fail(fmt::format("{} failed: {}", argv[0], captured[1]), ErrorKind::Other);
    return captured[0];
}

// `dir` must already exist, since nothing here creates it. The commands run in order: the second
// derives the public key from the private key the first one wrote. The CA certificate lasts two
// days, so keys are meant to be made anew for a run.
Result<PublisherKeys> PublisherKeys::create(const std::filesystem::path& dir)
{
    PublisherKeys keys;
    keys.dir = dir;
    keys.manifest_key = dir / "manifest.key";
    keys.ca_cert = dir / "ca.pem";
    keys.ca_key = dir / "ca.key";
    auto pub = dir / "manifest.pub";
    for (const auto& argv : std::vector<std::vector<std::string>> {
             { "openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", keys.manifest_key.string() },
             { "openssl", "ec", "-in", keys.manifest_key.string(), "-pubout", "-out", pub.string() },
             { "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
               "-keyout", keys.ca_key.string(), "-out", keys.ca_cert.string(), "-subj", "/CN=Vornhale Test Root",
               "-days", "2" },
         }) {
        if (auto r = run_tool(argv); !r)
            return std::move(r).error();
    }
    auto pem = read_file(pub);
    if (!pem)
        return std::move(pem).error();
    keys.public_key_pem = *pem;
    return keys;
}

Result<Signer> PublisherKeys::make_signer(const std::string& common_name, bool self_signed) const
{
    // Shared by all PublisherKeys objects of the process, so each call gets its own file names:
    // signer1.pem and signer1.key, then signer2.pem and so on.
    static int counter = 0;
    auto stem = dir / fmt::format("signer{}", ++counter);
    Signer signer { stem.string() + ".pem", stem.string() + ".key" };
    // openssl splits the subject at slashes, so `common_name` should not contain one.
    std::string subject = "/CN=" + common_name + "/O=Vornhale Tests";
    // This certificate does not chain to `ca_cert`, which gives tests a signer outside the trust
    // anchor.
    if (self_signed) {
        auto r = run_tool({ "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                            "-nodes", "-keyout", signer.key.string(), "-out", signer.cert.string(), "-subj", subject,
                            "-days", "2" });
        if (!r)
            return std::move(r).error();
        return signer;
    }
    // The CA route takes two steps: a new key with a signing request, then a certificate issued
    // for that request with the CA's key.
    auto csr = stem.string() + ".csr";
    auto r = run_tool({ "openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-keyout", signer.key.string(), "-out", csr, "-subj", subject });
    if (!r)
        return std::move(r).error();
    r = run_tool({ "openssl", "x509", "-req", "-in", csr, "-CA", ca_cert.string(), "-CAkey", ca_key.string(),
                   "-CAcreateserial", "-out", signer.cert.string(), "-days", "2" });
    if (!r)
        return std::move(r).error();
    return signer;
}

Result<std::string> PublisherKeys::sign_manifest(const std::string& manifest) const
{
    static int counter = 0;
    auto in = dir / fmt::format("manifest{}.json", ++counter);
    // The counter was already raised for the line above, so both names share a number:
    // manifest1.json and manifest1.der.
    auto sig = dir / fmt::format("manifest{}.der", counter);
    if (auto w = write_file(in, manifest); !w)
        return std::move(w).error();
    auto r = run_tool({ "openssl", "dgst", "-sha256", "-sign", manifest_key.string(), "-out", sig.string(), in.string() });
    if (!r)
        return std::move(r).error();
    // -A puts the whole base64 text on a single line.
    auto b64 = run_tool({ "openssl", "base64", "-A", "-in", sig.string() });
    if (!b64)
        return std::move(b64).error();
    return *b64;
}

Result<void> sign_installer(const std::filesystem::path& file, const Signer& signer)
{
    // -binary keeps openssl from translating line ends, so the signature covers the installer's
    // exact bytes, archive included.
    auto r = run_tool({ "openssl", "cms", "-sign", "-binary", "-in", file.string(), "-signer", signer.cert.string(),
                        "-inkey", signer.key.string(), "-outform", "DER", "-out", file.string() + ".sig" });
    if (!r)
        return std::move(r).error();
    return ok();
}

Result<void> write_installer(const std::filesystem::path& path, const std::map<std::string, std::string>& files)
{
    auto stage = path.parent_path() / (path.filename().string() + ".stage");
    std::filesystem::create_directories(stage);
    for (const auto& [name, contents] : files) {
        // Names may contain folders, such as "tools/auto_update_helper", and the stream that
        // writes the file does not create them.
        std::filesystem::create_directories((stage / name).parent_path());
        if (auto w = write_file(stage / name, contents); !w)
            return std::move(w).error();
        std::filesystem::permissions(stage / name, std::filesystem::perms(0755));
    }
    auto payload = path.string() + ".tgz";
    auto r = run_tool({ "tar", "-czf", payload, "-C", stage.string(), "." });
    // The stage goes before the result is looked at, so a failed tar leaves no folder behind; the
    // archive below is treated the same way.
    std::filesystem::remove_all(stage);
    if (!r)
        return std::move(r).error();
    auto bytes = read_file(payload);
    std::filesystem::remove(payload);
    if (!bytes)
        return std::move(bytes).error();
    return write_file(path, std::string(install_script) + *bytes);
}

Result<std::string> write_release(const std::filesystem::path& dir, const PublisherKeys& keys, const Signer& signer,
                                  const ReleaseSpec& spec)
{
    std::filesystem::create_directories(dir);
    auto installer = dir / spec.installer_name;
    if (auto w = write_installer(installer, spec.files); !w)
        return std::move(w).error();
    if (auto s = sign_installer(installer, signer); !s)
        return std::move(s).error();
    // The hash is taken from the file as it lies on disk, script and archive together, which is
    // what a client downloads.
    auto bytes = read_file(installer);
    if (!bytes)
        return std::move(bytes).error();
    // Doubled braces are fmt's way to write one brace. The values go in without JSON escaping, so
    // they must not contain quotes or backslashes.
    std::string manifest = fmt::format(
        R"({{"version":"{}","release_url":"{}/notes/{}","build_id":"{}","platforms":{{"{}":{{"url":"{}/releases/download/{}","sha256":"{}"}}}}}})",
        spec.version, spec.base_url, spec.version, spec.build_id, spec.platform_key, spec.base_url,
        spec.installer_name, core::sha256_hex(core::as_bytes(*bytes)));
    auto sig = keys.sign_manifest(manifest);
    if (!sig)
        return std::move(sig).error();
    // Exactly the signed string is written; even an added line end would make the signature fail.
    // Only the signature file gets one.
    if (auto w = write_file(dir / "update-manifest.json", manifest); !w)
        return std::move(w).error();
    if (auto w = write_file(dir / "update-manifest.sig", *sig + "\n"); !w)
        return std::move(w).error();
    return manifest;
}

} // namespace vh::update::testing
