// SPDX-License-Identifier: MIT
#include "platform/linux/CommandLine.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform::linux_host {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

void setWhy(std::string* why, std::string text)
{
    if (why)
        *why = std::move(text);
}

}  // namespace

std::optional<std::vector<std::string>> splitCommandLine(const std::string& line, std::string* why)
{
    enum class Quote { None, Single, Double };
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;  // an empty pair of quotes still makes a word
    Quote quote = Quote::None;
    std::size_t quoteAt = 0;
    const std::size_t n = line.size();

    for (std::size_t i = 0; i < n; ++i) {
        const char c = line[i];
        switch (quote) {
        case Quote::None:
            if (isBlank(c)) {
                if (inWord)
                    words.push_back(std::move(word));
                word.clear();
                inWord = false;
            } else if (c == '\\') {
                if (i + 1 == n) {
                    setWhy(why, "the command line ends with a lone backslash");
                    return std::nullopt;
                }
                const char next = line[++i];
                if (next != '\n') {  // backslash-newline only joins lines
                    word += next;
                    inWord = true;
                }
            } else if (c == '\'' || c == '"') {
                quote = c == '\'' ? Quote::Single : Quote::Double;
                quoteAt = i;
                inWord = true;
            } else {
                word += c;
                inWord = true;
            }
            break;
        case Quote::Single:
            if (c == '\'')
                quote = Quote::None;
            else
                word += c;
            break;
        case Quote::Double:
            if (c == '"') {
                quote = Quote::None;
            } else if (c == '\\' && i + 1 < n && std::strchr("\"\\$`\n", line[i + 1])) {
                if (line[++i] != '\n')
                    word += line[i];
            } else {
                word += c;
            }
            break;
        }
    }
    if (quote != Quote::None) {
        setWhy(why, std::string("the ") + (quote == Quote::Single ? "single" : "double") + " quote at column " +
                        std::to_string(quoteAt + 1) + " is never closed");
        return std::nullopt;
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

namespace {

// What the two children tell the parent through the pipe.
struct Report {
    enum Kind : int { Started, SetsidFailed, ForkFailed, StdinFailed, ExecFailed } kind;
    int value;  // the grandchild's pid for Started, else errno
};

void report(int fd, Report::Kind kind, int value)
{
    const Report r{kind, value};
    // A report is far below PIPE_BUF, so the write is atomic.
    while (::write(fd, &r, sizeof r) < 0 && errno == EINTR) {
    }
}

}  // namespace

std::optional<std::string> findProgram(const std::string& name, std::string* why)
{
    if (name.find('/') != std::string::npos) {
        struct stat st {};
        if (::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            setWhy(why, "\"" + name + "\" is a directory, not a program");
            return std::nullopt;
        }
        return name;  // the exec itself reports anything else
    }
    std::string path;
    if (const char* env = std::getenv("PATH")) {
        path = env;
    } else {
        path.resize(::confstr(_CS_PATH, nullptr, 0));
        ::confstr(_CS_PATH, path.data(), path.size());
        path.resize(std::strlen(path.c_str()));
    }
    bool sawUnexecutable = false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(path.find(':', start), path.size());
        const std::string dir = end == start ? std::string(".") : path.substr(start, end - start);
        const std::string candidate = dir + "/" + name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
            sawUnexecutable = true;
        }
        if (end == path.size())
            break;
        start = end + 1;
    }
    setWhy(why, sawUnexecutable ? "\"" + name + "\" is found on PATH but may not be executed"
                                : "\"" + name + "\" is not found on PATH");
    return std::nullopt;
}

namespace {

[[noreturn]] void runGrandchild(const char* file, char* const* args, char* const* envp, int pipeOut)
{
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Ignored signals (the host may ignore SIGPIPE) would stay ignored across exec.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s)
        ::sigaction(s, &dfl, nullptr);

    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull < 0 || ::dup2(devNull, STDIN_FILENO) < 0) {
        report(pipeOut, Report::StdinFailed, errno);
        ::_exit(127);
    }
    if (devNull != STDIN_FILENO)
        ::close(devNull);
#ifdef CLOSE_RANGE_CLOEXEC
    // Keep the host's own descriptors (its display connection, files) from the program.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
#endif
    ::execve(file, args, envp);
    report(pipeOut, Report::ExecFailed, errno);
    ::_exit(127);
}

}  // namespace

// A double fork: the intermediate child starts a new session, forks the program's
// process and exits at once, so the parent reaps it straight away and the program,
// orphaned, is reaped by init (or the nearest subreaper). No SIGCHLD handler and no
// waiting thread are needed. Both children report through a CLOEXEC pipe: the pid of
// the program, or the errno of the step that failed. The parent reads until end of
// file, which comes when the exec succeeds (CLOEXEC closes the last write end) or
// when both children have exited.
bool startProgram(const std::vector<std::string>& argv, std::string* why, pid_t* pid,
                  const std::vector<std::string>& environment, pid_t* session)
{
    if (argv.empty() || argv[0].empty()) {
        setWhy(why, "no program is named");
        return false;
    }
    // PATH searched in the parent, so that the children only make async-signal-safe
    // calls (the host has threads; execvp may allocate).
    const std::optional<std::string> file = findProgram(argv[0], why);
    if (!file)
        return false;

    // Everything the children need is built before fork: they must not allocate.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        const bool replaced = std::any_of(environment.begin(), environment.end(), [&](const std::string& mine) {
            return mine.size() > name.size() && mine.compare(0, name.size(), name) == 0 && mine[name.size()] == '=';
        });
        if (!replaced)
            envp.push_back(*e);
    }
    for (const std::string& mine : environment)
        envp.push_back(const_cast<char*>(mine.c_str()));
    envp.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) < 0) {
        setWhy(why, std::string("cannot create a pipe: ") + std::strerror(errno));
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        const int err = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        setWhy(why, std::string("cannot fork: ") + std::strerror(err));
        return false;
    }
    if (child == 0) {
        ::close(fds[0]);
        if (::setsid() < 0) {
            report(fds[1], Report::SetsidFailed, errno);
            ::_exit(127);
        }
        const pid_t grandchild = ::fork();
        if (grandchild < 0) {
            report(fds[1], Report::ForkFailed, errno);
            ::_exit(127);
        }
        if (grandchild == 0)
            runGrandchild(file->c_str(), args.data(), envp.data(), fds[1]);
        report(fds[1], Report::Started, grandchild);
        ::_exit(0);
    }

    ::close(fds[1]);
    std::optional<pid_t> started;
    std::optional<Report> failure;
    Report r{};
    std::size_t got = 0;
    for (;;) {
        const ssize_t k = ::read(fds[0], reinterpret_cast<char*>(&r) + got, sizeof r - got);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            break;
        got += static_cast<std::size_t>(k);
        if (got < sizeof r)
            continue;
        got = 0;
        if (r.kind == Report::Started)
            started = r.value;
        else
            failure = r;
    }
    ::close(fds[0]);
    // ECHILD when the host ignores SIGCHLD: the child is then reaped by the kernel.
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }

    if (failure) {
        const char* step = "";
        switch (failure->kind) {
        case Report::SetsidFailed: step = "cannot start a new session: "; break;
        case Report::ForkFailed: step = "cannot fork: "; break;
        case Report::StdinFailed: step = "cannot open /dev/null: "; break;
        default: break;
        }
        setWhy(why, "cannot start \"" + argv[0] + "\": " + step + std::strerror(failure->value));
        return false;
    }
    if (!started) {
        setWhy(why, "cannot start \"" + argv[0] + "\": the starting process ended early");
        return false;
    }
    if (pid)
        *pid = *started;
    // The intermediate child led the new session: its pid is the session's id.
    if (session)
        *session = child;
    return true;
}

}  // namespace platform::linux_host
