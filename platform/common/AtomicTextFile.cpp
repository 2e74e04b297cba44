// SPDX-License-Identifier: MIT
#include "platform/common/AtomicTextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>

namespace platform {

namespace {

// Leaves room for the ".", ".XXXXXX.tmp" around it within NAME_MAX.
constexpr std::size_t kMaxTempStem = 200;

int retryFsync(int fd)
{
    int rc;
    do
        rc = ::fsync(fd);
    while (rc != 0 && errno == EINTR);
    return rc;
}

int syncDirectory(const std::string& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int rc = retryFsync(fd);
    // Some file systems cannot sync a directory; the rename stands either way.
    if (rc != 0 && (errno == EINVAL || errno == ENOTSUP))
        rc = 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return rc;
}

FileOps makeDefaultOps()
{
    FileOps ops;
    ops.openTemp = [](std::string& pathTemplate) { return ::mkostemps(pathTemplate.data(), 4, O_CLOEXEC); };
    ops.write = [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); };
    ops.fsync = [](int fd) { return ::fsync(fd); };
    ops.close = [](int fd) { return ::close(fd); };
    ops.rename = [](const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()); };
    ops.syncDir = syncDirectory;
    return ops;
}

// The permissions a new file gets from the umask. Asking umask() would change it
// for a moment under other threads, so read it from /proc where that exists.
mode_t newFileMode()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(0666 & ~std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 0644;
}

}  // namespace

const FileOps& defaultFileOps()
{
    static const FileOps ops = makeDefaultOps();
    return ops;
}

const char* writeStepName(WriteStep step)
{
    switch (step) {
    case WriteStep::OpenTemp: return "create temporary file";
    case WriteStep::Write: return "write";
    case WriteStep::SyncFile: return "fsync";
    case WriteStep::CloseFile: return "close";
    case WriteStep::Rename: return "rename";
    case WriteStep::SyncDir: return "fsync directory";
    }
    return "?";
}

FileOps failingAt(WriteStep step, int error)
{
    FileOps ops = defaultFileOps();
    auto refuse = [error] {
        errno = error;
        return -1;
    };
    switch (step) {
    case WriteStep::OpenTemp: ops.openTemp = [refuse](std::string&) { return refuse(); }; break;
    case WriteStep::Write: ops.write = [refuse](int, const void*, std::size_t) -> ssize_t { return refuse(); }; break;
    case WriteStep::SyncFile: ops.fsync = [refuse](int) { return refuse(); }; break;
    // As on Linux, a failed close still releases the descriptor.
    case WriteStep::CloseFile:
        ops.close = [refuse](int fd) {
            ::close(fd);
            return refuse();
        };
        break;
    case WriteStep::Rename: ops.rename = [refuse](const std::string&, const std::string&) { return refuse(); }; break;
    case WriteStep::SyncDir: ops.syncDir = [refuse](const std::string&) { return refuse(); }; break;
    }
    return ops;
}

// ---- reading

bool TextFileReader::readLine(std::string& line)
{
    if (pos_ >= data_.size()) {
        line.clear();
        return false;
    }
    const std::size_t nl = data_.find('\n', pos_);
    std::size_t end = nl == std::string::npos ? data_.size() : nl;
    if (nl != std::string::npos && end > pos_ && data_[end - 1] == '\r')
        --end;
    line.assign(data_, pos_, end - pos_);
    pos_ = nl == std::string::npos ? data_.size() : nl + 1;
    return true;
}

host::FileResult TextFileReader::close()
{
    std::string().swap(data_);
    pos_ = 0;
    return {};
}

namespace {

std::string cannotRead(int err) { return std::string("cannot be read (") + std::strerror(err) + ")"; }

std::string tooLarge() { return "is larger than " + std::to_string(kMaxTextFileBytes >> 20) + " MB"; }

// What a refused file is told in its box.
std::string keptAsItIs(const std::string& why) { return "The file " + why + ", so it is kept as it is."; }

// Why a file of stat `st` is no text file the bar reads or replaces; empty when it is one.
std::string whyNotText(const struct stat& st)
{
    if (!S_ISREG(st.st_mode))
        return "is not a regular file";
    if (static_cast<std::uint64_t>(st.st_size) > kMaxTextFileBytes)
        return tooLarge();
    return {};
}

// Opens `path` as a regular file within the read limit; -1 otherwise, with `why`
// saying what is wrong, or empty when nothing is there. Anything but a regular
// file is refused before it is opened, so a device or a FIFO is never touched.
int openRegular(const std::string& path, std::string& why, struct stat& st)
{
    why.clear();
    if (::stat(path.c_str(), &st) != 0) {
        const int err = errno;
        struct stat link {};
        if (err != ENOENT)
            why = cannotRead(err);
        else if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            why = "is a link to nothing";
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "is not a regular file";
        return -1;
    }
    // Non-blocking in case it was swapped for a FIFO since the stat.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = errno == ENOENT ? "" : cannotRead(errno);
        return -1;
    }
    why = ::fstat(fd, &st) != 0 ? cannotRead(errno) : whyNotText(st);
    if (!why.empty()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Why the file at `path`, whose stat is `st`, may not be replaced; empty when it may.
// Readability is asked of the permissions, so the file itself is not opened.
std::string whyKept(const std::string& path, const struct stat& st)
{
    if (std::string why = whyNotText(st); !why.empty())
        return why;
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0 && errno != ENOENT)
        return cannotRead(errno);
    return {};
}

}  // namespace

std::unique_ptr<host::TextFile> readTextFile(const std::string& path, std::string& why)
{
    struct stat st {};
    const int fd = openRegular(path, why, st);
    if (fd < 0)
        return nullptr;
    std::string content;
    content.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || content.size() + static_cast<std::size_t>(n) > kMaxTextFileBytes) {
            why = n < 0 ? cannotRead(errno) : tooLarge();
            ::close(fd);
            return nullptr;
        }
        if (n == 0)
            break;
        content.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return std::make_unique<TextFileReader>(std::move(content));
}

// ---- writing

AtomicTextWriter::AtomicTextWriter(const std::string& path, const FileOps& ops) : ops_(ops), target_(path)
{
    // Saving through a symlink replaces the file it points at, not the link; a file
    // that is there is replaced only if it is a regular file that can be read.
    std::optional<mode_t> oldMode;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            char* real = ::realpath(path.c_str(), nullptr);
            if (!real) {
                refuse(errno == ENOENT ? "is a link to nothing" : cannotRead(errno));
                return;
            }
            target_ = real;
            std::free(real);
            if (::stat(target_.c_str(), &st) != 0) {
                refuse(cannotRead(errno));
                return;
            }
        }
        if (const std::string why = whyKept(target_, st); !why.empty()) {
            refuse(why);
            return;
        }
        oldMode = st.st_mode & 0777;
    }

    const std::size_t slash = target_.rfind('/');
    dir_ = slash == std::string::npos ? "." : slash == 0 ? "/" : target_.substr(0, slash);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    if (base.empty()) {
        fail(WriteStep::OpenTemp, EISDIR);
        return;
    }

    std::string tmpl = dir_ + "/." + base.substr(0, kMaxTempStem) + ".XXXXXX.tmp";
    const int fd = ops_.openTemp(tmpl);
    if (fd < 0) {
        fail(WriteStep::OpenTemp, errno);
        return;
    }
    fd_ = fd;
    tempPath_ = tmpl;

    // mkstemp makes the file private; give it what the old file had, or what a
    // new file would get. Failing leaves it private, which is safe.
    (void)::fchmod(fd_, oldMode ? *oldMode : newFileMode());
}

AtomicTextWriter::~AtomicTextWriter()
{
    if (!closed_)
        discard();
}

bool AtomicTextWriter::readLine(std::string& line)
{
    line.clear();
    return false;
}

bool AtomicTextWriter::write(const std::string& text)
{
    if (failed_ || closed_ || fd_ < 0)
        return false;
    // Copying the pieces into a buffer of our own first cost as much as the write.
    std::size_t done = 0;
    while (done < text.size()) {
        const std::size_t left = text.size() - done;
        const ssize_t n = ops_.write(fd_, text.data() + done, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(WriteStep::Write, errno).written();
        }
        // A write that takes nothing would loop for ever; the disk is as good as full.
        if (n == 0)
            return fail(WriteStep::Write, ENOSPC).written();
        if (static_cast<std::size_t>(n) > left)
            return fail(WriteStep::Write, EIO).written();
        done += static_cast<std::size_t>(n);
    }
    return true;
}

host::FileResult AtomicTextWriter::close()
{
    if (closed_)
        return result_;
    closed_ = true;
    if (failed_ || fd_ < 0) {
        discard();
        return result_ = host::FileResult::failed(error_);
    }

    int rc;
    do
        rc = ops_.fsync(fd_);
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return result_ = fail(WriteStep::SyncFile, errno);

    // Not retried on EINTR: the descriptor is gone either way and may already be reused.
    const int fd = fd_;
    fd_ = -1;
    if (ops_.close(fd) != 0)
        return result_ = fail(WriteStep::CloseFile, errno);

    if (ops_.rename(tempPath_, target_) != 0)
        return result_ = fail(WriteStep::Rename, errno);
    tempPath_.clear();

    // The new content is in place now and cannot be taken back; the caller still
    // hears that it may not survive a crash.
    if (ops_.syncDir(dir_) != 0) {
        error_ = std::string(writeStepName(WriteStep::SyncDir)) + ": " + std::strerror(errno);
        return result_ = host::FileResult::unconfirmed(error_);
    }
    return result_ = {};
}

host::FileResult AtomicTextWriter::fail(WriteStep step, int err)
{
    failed_ = true;
    if (error_.empty())
        error_ = std::string(writeStepName(step)) + ": " + std::strerror(err);
    discard();
    return host::FileResult::failed(error_);
}

void AtomicTextWriter::refuse(const std::string& why)
{
    failed_ = true;
    error_ = keptAsItIs(why);
}

void AtomicTextWriter::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}

std::unique_ptr<host::TextFile> openTextFile(const std::string& path, host::TextMode mode, const FileOps& ops)
{
    if (mode == host::TextMode::Read) {
        std::string why;
        return readTextFile(path, why);
    }
    auto writer = std::make_unique<AtomicTextWriter>(path, ops);
    if (!writer->isOpen())
        return nullptr;
    return writer;
}

// ---- one host's files

bool TextFiles::exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

host::OpenedText TextFiles::open(const std::string& path, host::TextMode mode, const FileOps& ops)
{
    if (mode == host::TextMode::Read) {
        std::string why;
        auto file = readTextFile(path, why);
        if (file)
            unreadable_.erase(path);  // the bar has the content now; replacing it loses nothing
        else if (!why.empty())
            markUnreadable(path, why);
        return {std::move(file), why.empty() ? std::string() : keptAsItIs(why)};
    }
    if (!refusal_.empty())
        return {nullptr, refusal_};
    if (auto it = unreadable_.find(path); it != unreadable_.end())
        return {nullptr, keptAsItIs(it->second)};
    auto writer = std::make_unique<AtomicTextWriter>(path, ops);
    if (!writer->isOpen())
        return {nullptr, writer->error()};
    return {std::move(writer), {}};
}

void TextFiles::markUnreadable(const std::string& path, const std::string& why)
{
    unreadable_[path] = why;
    std::cerr << program_ << ": " << path << " " << why << "; it is kept as it is and will not be replaced\n";
}

}  // namespace platform
