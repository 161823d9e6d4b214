// The files Trevalux reads: regular files only, read within their size.

#include "infile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "longrun_internal.h"

namespace infile {

namespace {

// The stream's buffer: a term of ninety million places is read in a few
// thousand reads.
constexpr std::size_t kBuffer = 1 << 16;

// The longest digit count after a number that is read as one.
constexpr int kCountPlaces = 19;

ssize_t ReadCookie(void* cookie, char* buf, std::size_t n) {
    return static_cast<Reader*>(cookie)->Read(buf, n);
}

// A character after the number: a byte 255 ends the file, as it ends the
// number, and a carriage return is a line break.
int NextChar(std::FILE* f) {
    const int c = std::getc(f);
    if (c == 255) return EOF;
    return c == '\r' ? '\n' : c;
}

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\n'; }

int SkipBlanks(std::FILE* f) {
    int c;
    do {
        c = NextChar(f);
    } while (IsBlank(c));
    return c;
}

// What follows a number of Places decimal places: blanks and line breaks,
// "(count)" once, then blanks and line breaks to the end.
Status CheckTail(std::FILE* f, long long Places) {
    int c = SkipBlanks(f);
    if (c == '(') {
        long long count = 0;
        int places = 0;
        for (c = NextChar(f); c >= '0' && c <= '9' && places < kCountPlaces; c = NextChar(f), ++places) {
            count = 10 * count + (c - '0');
        }
        if (places == 0 || c != ')') return Status::kTextAfter;
        if (count != Places) return Status::kCountMismatch;
        c = SkipBlanks(f);
    }
    return c == EOF ? Status::kOk : Status::kTextAfter;
}

}  // namespace

Reader::~Reader() {
    if (file_ != nullptr) std::fclose(file_);
    if (fd_ >= 0) close(fd_);
}

Status Reader::Open(const char* Name) {
    fd_ = open(Name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return errno == ENOENT || errno == ENOTDIR ? Status::kMissing : Status::kCannotOpen;
    struct stat st;
    if (fstat(fd_, &st) != 0) return Status::kCannotOpen;
    if (!S_ISREG(st.st_mode)) return Status::kNotRegular;
    const int flags = fcntl(fd_, F_GETFL);
    if (flags >= 0) fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    size_ = left_ = static_cast<long long>(st.st_size);
    const cookie_io_functions_t io = {ReadCookie, nullptr, nullptr, nullptr};
    file_ = fopencookie(this, "r", io);
    if (file_ == nullptr) return Status::kCannotOpen;
    std::setvbuf(file_, nullptr, _IOFBF, kBuffer);
    return Status::kOk;
}

long Reader::Read(char* buf, std::size_t n) {
    if (static_cast<long long>(n) > left_) n = static_cast<std::size_t>(left_);
    for (;;) {
        const ssize_t got = read(fd_, buf, n);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            failed_ = true;
            return -1;
        }
        left_ -= got;
        return got;
    }
}

Status ReadNumber(Reader& In, MultiSI& x, char* Name) {
    Name[0] = '\0';
    // Every place takes a byte of the file; the groups of seven fill digits.
    const long long room = In.Size() / 7 + 2;
    const Long digits = room < MuMaxDigits ? static_cast<Long>(room) : MuMaxDigits;
    x.NMax(digits);
    if (x.V == nullptr || x.M < digits) return Status::kNoMemory;

    // An abort before the read (a run that is ending) does not cut it.
    const Int16 errBefore = MuErr;
    const Int16 reportBefore = MuErrRep;
    const Int16 abortBefore = MuAbort;
    MuErr = 0;
    MuErrRep = 0;
    MuAbort = 0;
    Int16 ok = 0;
    x.ReadSI(In.File(), Name, ok);
    const bool overflow = MuErr != 0;
    const bool aborted = MuAbort != 0;
    MuErr = errBefore;
    MuErrRep = reportBefore;
    if (abortBefore != 0) MuAbort = abortBefore;

    if (In.Failed()) return Status::kCannotRead;
    if (aborted) return Status::kAborted;
    if (ok == 0) return Status::kNoNumber;
    // Only a number longer than the library's largest fills the room.
    if (overflow) return Status::kNoMemory;
    const Status tail = CheckTail(In.File(), longrun::DecimalDigits(x));
    return In.Failed() ? Status::kCannotRead : tail;
}

Status ReadText(const char* Name, std::string& Text) {
    Reader in;
    const Status opened = in.Open(Name);
    if (opened != Status::kOk) return opened;
    Text.assign(static_cast<std::size_t>(in.Size()), '\0');
    std::size_t at = 0;
    while (at < Text.size()) {
        const long got = in.Read(Text.data() + at, Text.size() - at);
        if (got < 0) return Status::kCannotRead;
        if (got == 0) break;  // the file was cut short meanwhile
        at += static_cast<std::size_t>(got);
    }
    Text.resize(at);
    return Status::kOk;
}

}  // namespace infile
