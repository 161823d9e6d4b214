// The files Trevalux reads: the start file ("X(0)" or --from), and the
// checkpoint, the largest term and the run's two files on --continue.
//
// Only a regular file is read.  It is opened without blocking (a FIFO, a
// terminal or a device neither blocks the open nor is read), checked once
// open, and read no further than the size it had then, so that neither a
// file that grows while it is read nor a link to a device can make a read
// last for ever or fill memory.
#pragma once

#include <cstdio>
#include <string>

#include "multiprec.h"

namespace infile {

enum class Status {
    kOk,
    kMissing,          // no such file
    kCannotOpen,       // it exists and cannot be opened
    kNotRegular,       // a FIFO, a device, a folder, ...
    kNoNumber,         // no "=" with a digit after it
    kTextAfter,        // the number is followed by other text
    kCountMismatch,    // the digit count after the number is not its count
    kNoMemory,         // no room for every place the file can hold
    kAborted,          // the operator (or a stop signal) stopped the read
    kCannotRead,       // a read of the file failed
};

// A file open for reading: a stream that ends where the file ended when it
// was opened.  Closed when the object goes.
class Reader {
public:
    Reader() = default;
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Opens Name as described above; kOk, kMissing, kCannotOpen or
    // kNotRegular.
    Status Open(const char* Name);

    std::FILE* File() const { return file_; }
    long long Size() const { return size_; }
    // True when a read of the underlying file failed.
    bool Failed() const { return failed_; }

    // Reads at most n bytes at the current position of the file (no more
    // than the size at opening); used by the stream.
    long Read(char* buf, std::size_t n);

private:
    int fd_ = -1;
    std::FILE* file_ = nullptr;
    long long size_ = 0;
    long long left_ = 0;
    bool failed_ = false;
};

// Reads "name = number" from an open file into x and Name (128 bytes) as
// ReadSI reads it, x given room for every place the file can hold.  After
// the number may come blanks and line breaks, and the digit count in
// parentheses as the program writes it, which must be the number's count;
// nothing else.  Library messages are not shown while the number is read:
// the status says what went wrong.  x is left as read (zero, or the places
// read so far) when the status is not kOk.
Status ReadNumber(Reader& In, MultiSI& x, char* Name);

// The whole text of the file Name: kOk, kCannotRead, or a status of Open.
Status ReadText(const char* Name, std::string& Text);

}  // namespace infile
