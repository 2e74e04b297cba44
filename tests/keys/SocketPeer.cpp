// SPDX-License-Identifier: MIT
// zent_socket_peer PATH REQUEST: connects to the local socket PATH, sends REQUEST
// (with the escapes \n, \\ and \xNN), closes its sending side and prints what comes
// back. Exit status 0 once connected, 3 when it could not connect.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    std::string request;
    for (const char* p = argv[2]; *p; ++p) {
        if (p[0] == '\\' && p[1] == 'n') {
            request += '\n';
            ++p;
        } else if (p[0] == '\\' && p[1] == '\\') {
            request += '\\';
            ++p;
        } else if (p[0] == '\\' && p[1] == 'x' && p[2] && p[3]) {
            request += static_cast<char>(std::stoi(std::string(p + 2, 2), nullptr, 16));
            p += 3;
        } else {
            request += *p;
        }
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, argv[1], sizeof addr.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::fprintf(stderr, "connect: %s\n", std::strerror(errno));
        return 3;
    }
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    pollfd p{fd, POLLIN, 0};
    char buf[256];
    while (::poll(&p, 1, 5000) > 0) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        std::fwrite(buf, 1, static_cast<std::size_t>(n), stdout);
    }
    return 0;
}
