// A child process on a Linux pseudo-terminal: the stand-in for the Windows pseudo-console. The owner (a local
// terminal's event loop) reads and writes the non-blocking master side, watches `exit_fd` for the child's end and
// resizes the terminal; dropping the Pty hangs the terminal up and reaps the child.
#pragma once

#include "base/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vh::platform {

// Rows and columns of the terminal and the size of one cell in pixels (0 when unknown).
struct PtySize {
    uint16_t rows { 24 };
    uint16_t columns { 80 };
    uint16_t cell_width { 0 };
    uint16_t cell_height { 0 };
};

struct PtySpawnOptions {
    // A name without a slash is looked up in the PATH of `environment` (else of this process).
    std::string program;
    std::vector<std::string> arguments; // without argv[0], which is `program`
    // Start folder; the child inherits this process's folder when absent.
    std::optional<std::filesystem::path> working_directory;
    // The child's complete environment, in order; the first of two equal names wins.
    std::vector<std::pair<std::string, std::string>> environment;
    PtySize size;
};

// How a read of the master side went.
enum class PtyRead : uint8_t {
    Data,       // bytes were read
    WouldBlock, // nothing pending now
    Closed,     // every slave side is gone (EIO): the child and its descendants closed the terminal
};

struct PtyReadResult {
    PtyRead status { PtyRead::WouldBlock };
    size_t count { 0 };
};

// Asks a terminal, from any thread, which process group is in its foreground (the job the shell runs now, or the
// shell itself at its prompt). It answers nothing once its Pty is gone, and never keeps the terminal open.
class PtyForeground {
public:
    PtyForeground() = default;
    std::optional<uint32_t> process_group() const;

private:
    friend class Pty;
    struct Master {
        std::mutex mutex;
        int fd { -1 };
    };
    std::shared_ptr<Master> m_master;
};

// The current folder of a process (`/proc/<pid>/cwd`); none when it cannot be read or the folder was removed.
std::optional<std::filesystem::path> process_working_directory(uint32_t pid);

class Pty {
public:
    // Starts the child on a new pseudo-terminal as the leader of a new session. A program that cannot be
    // started (missing, not executable, bad folder) is an error here, not a child that exits at once.
    static Result<Pty> spawn(const PtySpawnOptions& options);

    Pty(Pty&& other) noexcept;
    Pty& operator=(Pty&& other) noexcept;
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    ~Pty();

    // The master side, non-blocking and close-on-exec; readable and writable through poll.
    int master_fd() const { return m_master; }
    // Becomes readable once the child has ended (a pidfd; -1 when the kernel has none, see `poll_exit`).
    int exit_fd() const { return m_exit_fd; }
    uint32_t pid() const { return static_cast<uint32_t>(m_pid); }
    PtyForeground foreground() const;

    // Reads what is pending; a read error other than EAGAIN/EINTR/EIO is returned as an error.
    Result<PtyReadResult> read(std::span<std::byte> buffer);
    // Writes what the terminal takes now; 0 when it would block.
    Result<size_t> write(std::span<const std::byte> bytes);
    Result<void> resize(PtySize size);

    // The child's exit status once it has ended (reaped here, so it is reported once and then kept).
    // For a child killed by a signal the status is 128 plus the signal number, as shells report it.
    std::optional<int> poll_exit();
    bool has_exited() const { return m_exit_status.has_value(); }

private:
    Pty() = default;
    void release();

    int m_master { -1 };
    int m_exit_fd { -1 };
    int m_pid { -1 };
    std::optional<int> m_exit_status;
    std::shared_ptr<PtyForeground::Master> m_foreground; // the master fd as the foreground queries see it
};

// Wakes a poll loop from another thread: an eventfd that turns readable on `wake` and is emptied by `drain`.
class Waker {
public:
    static Result<Waker> create();
    Waker(Waker&& other) noexcept;
    Waker& operator=(Waker&& other) noexcept;
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;
    ~Waker();

    int fd() const { return m_fd; }
    void wake() const;
    void drain() const;

private:
    Waker() = default;
    int m_fd { -1 };
};

} // namespace vh::platform
