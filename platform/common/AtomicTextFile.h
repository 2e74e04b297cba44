// SPDX-License-Identifier: MIT
// Text files over real paths. A file opened for writing is written to a temporary
// file beside it and replaces the old file only when close() has made the new
// content durable; until then, and after any failure, the old file is untouched.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "host/HostServices.h"

namespace platform {

// The system calls a save goes through, replaceable so each step can be made to
// fail. Each reports failure the way the system call does: -1 with errno set.
struct FileOps {
    // Creates and opens a unique file from a mkstemps() template whose last four
    // characters are the suffix ".tmp"; fills in the template.
    std::function<int(std::string& pathTemplate)> openTemp;
    std::function<ssize_t(int fd, const void* data, std::size_t size)> write;
    std::function<int(int fd)> fsync;
    std::function<int(int fd)> close;
    std::function<int(const std::string& from, const std::string& to)> rename;
    // Makes a rename inside `dir` durable.
    std::function<int(const std::string& dir)> syncDir;
};

const FileOps& defaultFileOps();

enum class WriteStep { OpenTemp, Write, SyncFile, CloseFile, Rename, SyncDir };
const char* writeStepName(WriteStep step);

// The default operations with `step` failing with `error`.
FileOps failingAt(WriteStep step, int error = EIO);

// Files above this size are refused for reading rather than pulled into memory.
inline constexpr std::uint64_t kMaxTextFileBytes = 256ull << 20;

// The whole file, read at open. Lines end at "\n", with a "\r" before it dropped;
// a last line without an end is still a line. Bytes pass unchanged.
class TextFileReader : public host::TextFile {
public:
    explicit TextFileReader(std::string content) : data_(std::move(content)) {}
    bool readLine(std::string& line) override;
    bool eof() const override { return pos_ >= data_.size(); }
    bool write(const std::string&) override { return false; }
    host::FileResult close() override;

private:
    std::string data_;
    std::size_t pos_ = 0;
};

// Opens `path` for reading: null when it cannot be, with `why` saying what is wrong
// with it ("cannot be read (Permission denied)", "is not a regular file", ...), or
// empty when there is simply no file.
std::unique_ptr<host::TextFile> readTextFile(const std::string& path, std::string& why);

class AtomicTextWriter : public host::TextFile {
public:
    // Creates the temporary file; check isOpen() before use. Only a regular file
    // that can be read is replaced; a symlink to one is followed and stays a link.
    AtomicTextWriter(const std::string& path, const FileOps& ops = defaultFileOps());
    ~AtomicTextWriter() override;
    AtomicTextWriter(const AtomicTextWriter&) = delete;
    AtomicTextWriter& operator=(const AtomicTextWriter&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    bool readLine(std::string& line) override;
    bool eof() const override { return true; }
    // Goes to the temporary file at once, unbuffered: callers hand over large pieces.
    bool write(const std::string& text) override;
    // Commits the file; a second call repeats the first one's answer. A failure once
    // the new file is in place (the folder's sync) leaves it there, unconfirmed.
    host::FileResult close() override;

    bool failed() const { return failed_; }
    // What went wrong, e.g. "fsync: Input/output error"; empty while all is well.
    const std::string& error() const { return error_; }
    const std::string& tempPath() const { return tempPath_; }

private:
    host::FileResult fail(WriteStep step, int err);
    void refuse(const std::string& why);
    void discard();

    FileOps ops_;
    std::string target_;
    std::string dir_;
    std::string tempPath_;
    int fd_ = -1;
    bool failed_ = false;
    bool closed_ = false;
    host::FileResult result_;
    std::string error_;
};

// Opens `path` for reading (null when it is missing, not a regular file, too large
// or unreadable) or for a new write (null when it may not be replaced or the
// temporary file cannot be made).
std::unique_ptr<host::TextFile> openTextFile(const std::string& path, host::TextMode mode,
                                             const FileOps& ops = defaultFileOps());

// One host's text files, with a memory of those that could not be read: such a
// file is never replaced, since the bar works on defaults in place of its content.
class TextFiles {
public:
    // Lines on standard error start with `program`.
    explicit TextFiles(std::string program = program_invocation_short_name) : program_(std::move(program)) {}

    // Whether anything is at `path`, readable or not.
    static bool exists(const std::string& path);
    // A file that is not opened comes with the reason for its box.
    host::OpenedText open(const std::string& path, host::TextMode mode, const FileOps& ops = defaultFileOps());
    // Treats `path` as a file that is there and could not be read.
    void markUnreadable(const std::string& path, const std::string& why);
    // While `reason` is not empty every write is refused with it.
    void refuseWrites(std::string reason) { refusal_ = std::move(reason); }

private:
    std::string program_;
    std::map<std::string, std::string> unreadable_;
    std::string refusal_;
};

}  // namespace platform
