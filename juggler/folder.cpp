// The folder of a run.  A run holds the folder's lock while it writes
// there, so that no two runs (nor a run and a continuation) write into one
// folder.  The files a long run keeps beside its own two are rewritten whole
// by way of a temporary file: made new under a name no other file has
// (never opened through a link, never an existing file), filled, and
// renamed over the file it replaces, which replaces a link there rather
// than its target.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <streambuf>

#include "longrun.h"
#include "longrun_internal.h"
#include "platform.h"

namespace longrun {

namespace {

// The temporary of Name is Name + ".tmp." + kTagChars characters of
// kTagAlphabet.
constexpr const char* kTmpSuffix = ".tmp.";
constexpr int kTagChars = 6;
constexpr char kTagAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr unsigned kAlphabetSize = sizeof kTagAlphabet - 1;

// Names tried before a temporary is given up: each is taken only when no
// file of that name exists.
constexpr int kTries = 100;

// A stream buffer that writes to a file descriptor in blocks of kBlock
// bytes and remembers a write that failed.
class DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(int fd) : fd_(fd) { setp(buf_, buf_ + kBlock); }

    // Writes what is buffered; false when any write has failed.
    bool Drain() {
        const char* p = pbase();
        while (!failed_ && p < pptr()) {
            const ssize_t n = write(fd_, p, static_cast<std::size_t>(pptr() - p));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) failed_ = true;
            if (n > 0) p += n;
        }
        setp(buf_, buf_ + kBlock);
        return !failed_;
    }

protected:
    int_type overflow(int_type c) override {
        if (!Drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return Drain() ? 0 : -1; }

private:
    static constexpr std::size_t kBlock = 1 << 16;
    int fd_;
    bool failed_ = false;
    char buf_[kBlock];
};

// A tag that differs between calls and between processes.
void NewTag(char* tag) {
    static unsigned long long counter = 0;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long v = (static_cast<unsigned long long>(now.tv_nsec) << 20) ^
                           (static_cast<unsigned long long>(getpid()) << 40) ^ (++counter * 0x9E3779B97F4A7C15ull);
    for (int k = 0; k < kTagChars; ++k) {
        tag[k] = kTagAlphabet[v % kAlphabetSize];
        v /= kAlphabetSize;
    }
    tag[kTagChars] = '\0';
}

// Makes a new temporary for Name: its name in tmp, the open descriptor, or
// -1 when none could be made.
int MakeTemporary(const char* Name, char* tmp, std::size_t size) {
    for (int k = 0; k < kTries; ++k) {
        char tag[kTagChars + 1];
        NewTag(tag);
        std::snprintf(tmp, size, "%s%s%s", Name, kTmpSuffix, tag);
        const int fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Writes the body into the descriptor; false when a write fails or memory
// for the text runs out.
bool WriteBody(int fd, const std::function<void(std::ostream&)>& Body) {
    try {
        DescriptorBuffer buffer(fd);
        std::ostream out(&buffer);
        Body(out);
        out.flush();
        return out.good() && buffer.Drain();
    } catch (const std::bad_alloc&) {
        return false;  // no memory for the text: the old file stays
    }
}

// The folder's entry for the rename reaches the disk.
void SyncFolder() {
    const int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    fsync(dir);
    close(dir);
}

// True when Entry is a temporary of Name: Name, the suffix and a tag.
bool IsTemporaryOf(const char* Entry, const char* Name) {
    const std::size_t n = std::strlen(Name), s = std::strlen(kTmpSuffix);
    if (std::strncmp(Entry, Name, n) != 0 || std::strncmp(Entry + n, kTmpSuffix, s) != 0) return false;
    const char* tag = Entry + n + s;
    if (std::strlen(tag) != static_cast<std::size_t>(kTagChars)) return false;
    for (int k = 0; k < kTagChars; ++k)
        if (std::strchr(kTagAlphabet, tag[k]) == nullptr) return false;
    return true;
}

}  // namespace

bool WriteAtomically(const char* Name, const std::function<void(std::ostream&)>& Body, bool Sync) {
    // The temporary name in a fixed buffer: no allocation before the try.
    char tmp[96];
    const int fd = MakeTemporary(Name, tmp, sizeof tmp);
    if (fd < 0) return false;
    bool ok = WriteBody(fd, Body);
    if (ok && Sync) ok = fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok) ok = std::rename(tmp, Name) == 0;
    if (!ok) unlink(tmp);
    if (ok && Sync) SyncFolder();
    return ok;
}

void RemoveStaleTemporaries() { RemoveStaleTemporaries({kCheckpointFile, kLargestFile, kPictureFile}); }

void RemoveStaleTemporaries(std::initializer_list<const char*> Names) {
    DIR* dir = opendir(".");
    if (dir == nullptr) return;
    while (const struct dirent* e = readdir(dir)) {
        for (const char* name : Names) {
            if (IsTemporaryOf(e->d_name, name)) unlinkat(dirfd(dir), e->d_name, 0);
        }
    }
    closedir(dir);
}

}  // namespace longrun

int OpenRunFile(const char* Name, bool Create) {
    const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (Create ? O_CREAT : 0);
    const int fd = open(Name, flags, 0666);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
    close(fd);
    return -1;
}

bool AttachRunFile(std::ofstream& File, const char* Name, int Fd, bool Empty) {
    bool ok = !Empty || ftruncate(Fd, 0) == 0;
    if (ok) File.open(Name, std::ios::out | std::ios::app);
    // The stream opens the file by its name: a link put there since Fd was
    // opened makes it another file, which is closed unwritten.
    struct stat mine, named;
    ok = ok && File.is_open() && fstat(Fd, &mine) == 0 && lstat(Name, &named) == 0 && S_ISREG(named.st_mode) &&
         mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
    close(Fd);
    if (!ok && File.is_open()) File.close();
    return ok;
}

void RemoveKeptFiles() {
    // unlink, not remove: a folder that holds one of the names stays.
    for (const char* name : {longrun::kCheckpointFile, longrun::kLargestFile, longrun::kPictureFile}) unlink(name);
    longrun::RemoveStaleTemporaries();
}

void ClaimFolder() {
    // Kept open for as long as the program lives; the kernel lets the lock
    // go when the process ends, however it ends.
    static int held = -1;
    if (held >= 0) return;
    const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // a folder that cannot be opened has no lock to take
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        held = fd;
        return;
    }
    const bool taken = errno == EWOULDBLOCK;
    close(fd);
    if (!taken) return;  // a file system without locks: the run goes on
    std::ostream& con = platform::Console();
    con << "Another run is using this folder\n";
    con.flush();
    std::exit(1);
}
