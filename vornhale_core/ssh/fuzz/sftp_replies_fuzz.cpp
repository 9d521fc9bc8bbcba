// libFuzzer target: the SFTP client and the session's request code against a server whose whole reply stream is
// the input, from its version packet on. The first byte's low four bits pick the request; its high four bits how
// the server cuts its stream: 0 one packet (as its length says) per wait, n the next 2^n bytes per wait.
// Nothing a server sends may crash the client, make it hang, grow a reply past its limit or put a downloaded name
// outside the download's folder.
#include "base/fuzz/fuzz_input.h"
#include "base/log.h"
#include "vornhale_core/ssh/sftp_dispatcher.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

using namespace vh;
using namespace vh::core;
namespace fs = std::filesystem;

// Replies to whatever is asked: the requests are taken whole and read no further.
class ScriptedServer final : public SftpStream {
public:
    ScriptedServer(std::span<const uint8_t> stream, size_t cut) : m_rest(stream), m_cut(cut) {}

    void set_data_sink(std::function<void(std::span<const uint8_t>)> sink) override { m_sink = std::move(sink); }
    Result<size_t> write_some(std::span<const uint8_t> bytes) override
    {
        if (is_gone())
            return fail("the channel is closed", ErrorKind::Closed);
        return bytes.size();
    }
    // The channel closes after the server's last byte.
    bool is_gone() const override { return m_rest.empty(); }
    void take_ready() override { send_next(); }
    Result<void> wait(std::chrono::milliseconds) override
    {
        send_next();
        return ok();
    }
    void drop() override { m_rest = {}; }

private:
    void send_next()
    {
        if (m_rest.empty())
            return;
        size_t n = m_cut;
        if (n == 0) {
            n = 4;
            if (m_rest.size() >= 4)
                n += (size_t(m_rest[0]) << 24) | (size_t(m_rest[1]) << 16) | (size_t(m_rest[2]) << 8) | m_rest[3];
        }
        n = std::min(n, m_rest.size());
        auto chunk = m_rest.first(n);
        m_rest = m_rest.subspan(n);
        m_sink(chunk);
    }

    std::span<const uint8_t> m_rest;
    size_t m_cut;
    std::function<void(std::span<const uint8_t>)> m_sink;
};

constexpr uint64_t read_file_limit = 1 << 20;

// Local files the uploads read and the folder downloads write into; made once per process.
struct LocalSide {
    fs::path root;
    fs::path upload_file;
    fs::path upload_tree;
    fs::path download;

    LocalSide()
    {
        std::string pattern = (fs::temp_directory_path() / "vh-sftp-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        upload_file = root / "upload";
        upload_tree = root / "tree";
        download = root / "download";
        std::ofstream(upload_file, std::ios::binary) << std::string(70'000, 'u');
        fs::create_directories(upload_tree / "sub");
        std::ofstream(upload_tree / "a") << "first";
        std::ofstream(upload_tree / "sub" / "b") << "second";
    }
    ~LocalSide()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

LocalSide& local_side()
{
    static LocalSide side;
    return side;
}

// Remote paths are relative, so the seeds could be recorded from a real server started in a prepared folder.
SftpRequest request_for(uint8_t kind, const LocalSide& local)
{
    const Bytes data(40'000, 'w');
    switch (kind) {
    case 0: return sftp::ListDir { "dir" };
    case 1: return sftp::CreateDir { "new" };
    case 2: return sftp::Rename { "file", "renamed" };
    case 3: return sftp::Rename { "file", "dir/file", true };
    case 4: return sftp::RemoveDir { "old" };
    case 5: return sftp::RemoveFile { "file" };
    case 6: return sftp::Canonicalize { "." };
    case 7: return sftp::Upload { local.upload_file.string(), "uploaded" };
    case 8: return sftp::Upload { local.upload_tree.string(), "tree" };
    case 9: return sftp::Download { "dir", local.download.string() };
    case 10: return sftp::ReadFile { "file", read_file_limit };
    case 11: return sftp::WriteFile { "file", data };
    case 12: return sftp::WriteFile { "made", data, true };
    case 13: return sftp::WriteFile { "file", data, false, true };
    case 14: return sftp::SetAttributes { "file", 0640 };
    default: return sftp::SetAttributes { "file", std::nullopt, 1000 };
    }
}

void check_reply(const SftpReply& reply)
{
    if (!reply.has_value())
        return;
    if (auto* entries = std::get_if<sftp::Entries>(&*reply); entries && entries->entries.size() > max_listing_entries)
        std::abort();
    if (auto* bytes = std::get_if<sftp::FileBytes>(&*reply); bytes && bytes->bytes.size() > read_file_limit)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A hostile stream is logged on most runs; writing that out would be most of the work.
    log::set_sink([](log::Level, std::string_view, std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto input = fuzz::picked_input(data, size);
    if (!input)
        return 0;
    LocalSide& local = local_side();
    const uint8_t cut_bits = input->pick >> 4;
    const size_t cut = cut_bits == 0 ? 0 : size_t(1) << cut_bits;
    // Far beyond any run: the stream never stalls, it ends.
    auto client = SftpClient::start(std::make_unique<ScriptedServer>(input->bytes, cut), std::chrono::hours(1));
    if (!client.has_value())
        return 0;
    auto reply = perform_sftp_request(**client, request_for(input->pick & 0x0f, local));
    check_reply(reply);

    // A download writes below its own folder only; the rest of the local side is as it was made.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(local.root))
        names.insert(entry.path().filename().string());
    if (names != std::set<std::string> { "download", "tree", "upload" } && names != std::set<std::string> { "tree", "upload" })
        std::abort();
    std::error_code ec;
    fs::remove_all(local.download, ec);
    return 0;
}
