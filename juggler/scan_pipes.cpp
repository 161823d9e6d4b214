// The scan's workers as processes on this machine: each forked from the
// coordinator before it touches the console, linked by three pipes (work
// down, facts up, thread counts down), each packet framed by its length.
// A worker runs the library alone in its process, so that the library's
// globals are its own and a crash ends that worker only.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "multiprec.h"
#include "scan_protocol.h"

namespace scan {

namespace {

bool WriteAll(int fd, const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    while (n > 0) {
        const ssize_t w = write(fd, b, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        b += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool ReadAll(int fd, void* p, std::size_t n) {
    auto* b = static_cast<unsigned char*>(p);
    while (n > 0) {
        const ssize_t r = read(fd, b, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        b += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

bool SendFrame(int fd, const Packet& packet) {
    const auto n = static_cast<std::uint64_t>(packet.size());
    return WriteAll(fd, &n, sizeof n) && WriteAll(fd, packet.data(), packet.size());
}

// The worker's side: a frame at a time, blocking.
class PipeWorkerLink : public WorkerLink {
public:
    PipeWorkerLink(int in, int out) : in_(in), out_(out) {}
    bool Receive(Packet& packet) override {
        std::uint64_t n = 0;
        if (!ReadAll(in_, &n, sizeof n)) return false;
        packet.resize(static_cast<std::size_t>(n));
        return ReadAll(in_, packet.data(), packet.size());
    }
    bool Send(const Packet& packet) override { return SendFrame(out_, packet); }

private:
    int in_, out_;
};

// Thread counts arrive on their own pipe, read by a thread of their own, so
// that a worker deep in a long start takes them at once.
void ListenForThreads(int fd) {
    std::thread([fd] {
        std::int32_t n = 0;
        while (ReadAll(fd, &n, sizeof n)) SetWorkerThreads(n);
    }).detach();
}

// Closes every descriptor of the process but the standard three and `keep`:
// a worker holds none of the coordinator's files, and not the folder's
// lock, which is let go the moment the coordinator ends.
void KeepOnly(std::initializer_list<int> keep) {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return;
    std::vector<int> close;
    while (const struct dirent* e = readdir(dir)) {
        const int fd = std::atoi(e->d_name);
        if (fd <= STDERR_FILENO || fd == dirfd(dir)) continue;
        bool kept = false;
        for (int k : keep) kept = kept || fd == k;
        if (!kept) close.push_back(fd);
    }
    closedir(dir);
    for (int fd : close) ::close(fd);
}

// The life of a worker process, from the fork to its end.
[[noreturn]] void WorkerProcess(pid_t coordinator, int in, int out, int threads) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != coordinator) _exit(0);
    KeepOnly({in, out, threads});
    // The keys and the stop signals are the coordinator's.
    signal(SIGINT, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    signal(SIGTERM, SIG_DFL);
    signal(SIGPIPE, SIG_IGN);
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        close(null);
    }
    MuErrRep = 0;
    ListenForThreads(threads);
    PipeWorkerLink link(in, out);
    ServeWork(link);
    _exit(0);
}

class PipeLinks : public Links {
public:
    struct Worker {
        pid_t pid = -1;
        int down = -1, up = -1, threads = -1;
        bool alive = false;
        Packet buffer;  // bytes read from `up` not yet taken as frames
    };

    ~PipeLinks() override { Close(true); }

    bool Start(int jobs);
    int Count() const override { return static_cast<int>(workers_.size()); }
    bool Send(int k, const Packet& packet) override {
        Worker& w = workers_[static_cast<std::size_t>(k)];
        return w.alive && SendFrame(w.down, packet);
    }
    Event Wait(int timeoutMs, int& k, Packet& packet) override;
    void SetThreads(int k, int threads) override {
        Worker& w = workers_[static_cast<std::size_t>(k)];
        const auto n = static_cast<std::int32_t>(threads);
        if (w.alive) WriteAll(w.threads, &n, sizeof n);
    }
    void Close(bool now) override;
    std::string Describe() const override {
        return std::to_string(workers_.size()) + (workers_.size() == 1 ? " worker process" : " worker processes");
    }

private:
    bool TakeFrame(Worker& w, Packet& packet);
    void Lose(Worker& w);
    std::vector<Worker> workers_;
    std::size_t nextPoll_ = 0;
};

bool PipeLinks::Start(int jobs) {
    const pid_t self = getpid();
    for (int k = 0; k < jobs; ++k) {
        int down[2], up[2], threads[2];
        if (pipe(down) != 0) break;
        if (pipe(up) != 0) {
            close(down[0]);
            close(down[1]);
            break;
        }
        if (pipe(threads) != 0) {
            for (int fd : {down[0], down[1], up[0], up[1]}) close(fd);
            break;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            // The child keeps its own ends only.
            WorkerProcess(self, down[0], up[1], threads[0]);
        }
        for (int fd : {down[0], up[1], threads[0]}) close(fd);
        if (pid < 0) {
            for (int fd : {down[1], up[0], threads[1]}) close(fd);
            break;
        }
        Worker w;
        w.pid = pid;
        w.down = down[1];
        w.up = up[0];
        w.threads = threads[1];
        w.alive = true;
        workers_.push_back(std::move(w));
    }
    return !workers_.empty();
}

bool PipeLinks::TakeFrame(Worker& w, Packet& packet) {
    std::uint64_t n = 0;
    if (w.buffer.size() < sizeof n) return false;
    std::memcpy(&n, w.buffer.data(), sizeof n);
    if (w.buffer.size() - sizeof n < n) return false;
    const auto from = w.buffer.begin() + static_cast<long>(sizeof n);
    packet.assign(from, from + static_cast<long>(n));
    w.buffer.erase(w.buffer.begin(), from + static_cast<long>(n));
    return true;
}

void PipeLinks::Lose(Worker& w) {
    w.alive = false;
    for (int* fd : {&w.down, &w.up, &w.threads}) {
        close(*fd);
        *fd = -1;
    }
    kill(w.pid, SIGKILL);
    while (waitpid(w.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

Links::Event PipeLinks::Wait(int timeoutMs, int& k, Packet& packet) {
    // A frame already read comes first.
    for (std::size_t i = 0; i < workers_.size(); ++i) {
        if (workers_[i].alive && TakeFrame(workers_[i], packet)) {
            k = static_cast<int>(i);
            return Event::kPacket;
        }
    }
    std::vector<pollfd> fds;
    std::vector<std::size_t> which;
    for (std::size_t j = 0; j < workers_.size(); ++j) {
        const std::size_t i = (nextPoll_ + j) % workers_.size();
        if (!workers_[i].alive) continue;
        fds.push_back({workers_[i].up, POLLIN, 0});
        which.push_back(i);
    }
    nextPoll_ = (nextPoll_ + 1) % (workers_.empty() ? 1 : workers_.size());
    if (fds.empty() || poll(fds.data(), fds.size(), timeoutMs) <= 0) return Event::kNone;
    for (std::size_t j = 0; j < fds.size(); ++j) {
        if (fds[j].revents == 0) continue;
        Worker& w = workers_[which[j]];
        k = static_cast<int>(which[j]);
        unsigned char buf[1 << 16];
        const ssize_t n = read(w.up, buf, sizeof buf);
        if (n < 0 && errno == EINTR) return Event::kNone;
        if (n <= 0) {
            Lose(w);
            return Event::kLost;
        }
        w.buffer.insert(w.buffer.end(), buf, buf + n);
        if (TakeFrame(w, packet)) return Event::kPacket;
    }
    return Event::kNone;
}

void PipeLinks::Close(bool now) {
    PacketWriter stop;
    stop.PutStop();
    for (Worker& w : workers_) {
        if (!w.alive) continue;
        if (!now) SendFrame(w.down, stop.bytes());
        if (now) kill(w.pid, SIGKILL);
        w.alive = false;
        for (int fd : {w.down, w.up, w.threads}) close(fd);
        while (waitpid(w.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

}  // namespace

Links* StartLocalWorkers(int jobs) {
    auto* links = new PipeLinks;
    if (!links->Start(jobs)) {
        delete links;
        return nullptr;
    }
    return links;
}

int UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int n = CPU_COUNT(&set);
    return n > 0 ? n : 1;
}

}  // namespace scan
