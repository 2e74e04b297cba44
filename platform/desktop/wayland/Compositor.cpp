// SPDX-License-Identifier: MIT
#include "platform/desktop/wayland/Compositor.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace desktop {

// Finds the compositor's process by connecting to its socket and asking the kernel who is at the
// other end, then looks up that process's name in /proc. A failure at any step becomes 0 or "", so
// showsOneWindow answers false.
int compositorPid()
{
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (!display || !*display)
        return 0;
    std::string path = display;
    // A bare name such as "wayland-0" lies in the runtime directory; an absolute path is used as
    // it is.
    if (path.front() != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime)
            return 0;
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address{};
    // A path exactly as long as sun_path is refused too, as the copy below includes the
    // terminating null.
    if (path.size() >= sizeof(address.sun_path))
        return 0;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    ucred peer{};
    socklen_t size = sizeof(peer);
    // The compositor sees a client connect and go at once, as for any that ends.
    const bool known = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                       ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid > 0;
    ::close(fd);
    return known ? peer.pid : 0;
}

std::string compositorProgram()
{
    const int pid = compositorPid();
    if (pid == 0)
        return "";
    std::string name;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
    return name;
}

bool showsOneWindow()
{
    // Looked up at the first call only; later calls reuse that answer.
    static const bool one = compositorProgram() == "cage";
    return one;
}

}  // namespace desktop
