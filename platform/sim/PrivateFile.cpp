// SPDX-License-Identifier: MIT
#include "platform/sim/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/sim/Scenario.h"

namespace sim {

namespace {

// Writes a text into a file below the private folder, refusing names and links that lead
// elsewhere. The name is first checked as text, then its folder and any link at its end are
// resolved and compared with the resolved root, and only then is the file opened, relative to a
// descriptor of that folder. Each refusal throws, and the descriptors are closed by their owners
// on the way out.
constexpr const char* privPrefix = ":PRIV:";

// Gives an empty string when the path cannot be resolved; realpath allocates its result here, so
// the pointer is freed on return.
std::string canonical(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// Both paths must already be resolved. The character after the root has to be a slash: "/p/ab" is
// not inside "/p/a", though it begins with it. The root "/" ends in that slash itself, hence its
// own case.
bool inside(const std::string& path, const std::string& root)
{
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            (root == "/" || path[root.size()] == '/'));
}

// Owns the descriptor and closes it when a refusal throws; -1 means there is nothing to close. A
// copy would close it twice.
struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

}  // namespace

void putPrivateFile(const std::string& privDir, const std::string& name, const std::string& text)
{
    const std::string shown = excerpt(name);
    auto refuse = [&](const std::string& why) { throw ScenarioError("put " + shown + ": " + why); };
    std::string rel = name.rfind(privPrefix, 0) == 0 ? name.substr(std::string(privPrefix).size()) : name;
    if (rel.empty() || rel.back() == '/')
        refuse("needs a file name");
    if (rel.front() == '/')
        refuse("an absolute path is outside the private folder");
    // Looks at whole components: "a/../b" is refused, while "a..b" is one component and passes.
    for (std::size_t at = 0; at <= rel.size();) {
        std::size_t end = rel.find('/', at);
        if (end == std::string::npos)
            end = rel.size();
        if (rel.compare(at, end - at, "..") == 0 && end - at == 2)
            refuse("\"..\" leads outside the private folder");
        at = end + 1;
    }

    const std::string root = canonical(privDir);
    if (root.empty())
        refuse("the private folder " + privDir + " cannot be resolved: " + std::strerror(errno));
    std::string full = privDir + "/" + rel;
    std::string parent = full.substr(0, full.rfind('/'));
    std::string leaf = full.substr(full.rfind('/') + 1);
    // The folder must exist already, as nothing here makes one.
    std::string dir = canonical(parent);
    if (dir.empty())
        refuse(std::string("cannot reach its folder: ") + std::strerror(errno));
    if (!inside(dir, root))
        refuse("a link leads outside the private folder");

    // A link as the file itself is followed only to a place inside the folder.
    struct stat st {};
    // A name that does not exist yet fails lstat and goes on to be created below.
    if (::lstat((dir + "/" + leaf).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::string target = canonical(dir + "/" + leaf);
        if (target.empty())
            refuse("a link that leads nowhere");
        if (!inside(target, root))
            refuse("a link leads outside the private folder");
        dir = target.substr(0, target.rfind('/'));
        leaf = target.substr(target.rfind('/') + 1);
    }

    Fd folder{::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (folder.fd < 0)
        refuse(std::string("cannot open its folder: ") + std::strerror(errno));
    // No link is followed from here; a FIFO or a device is neither waited on nor written.
    Fd file{::openat(folder.fd, leaf.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666)};
    if (file.fd < 0)
        refuse(std::string("cannot write: ") + std::strerror(errno));
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        refuse("not a regular file");
    // Emptied only after fstat has shown a regular file; O_TRUNC at the open would act before that
    // check.
    if (::ftruncate(file.fd, 0) != 0)
        refuse(std::string("cannot write: ") + std::strerror(errno));
    // write may take only part of the text, so the loop goes on from `done`. An empty text leaves
    // an empty file.
    for (std::size_t done = 0; done < text.size();) {
        ssize_t n = ::write(file.fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            refuse(std::string("cannot write: ") + std::strerror(errno));
        done += static_cast<std::size_t>(n);
    }
    // Taken out of its owner first, so that the destructor does not close it again. Closing by
    // hand lets an error that shows only at close be reported.
    int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0)
        refuse(std::string("cannot write: ") + std::strerror(errno));
}

}  // namespace sim
