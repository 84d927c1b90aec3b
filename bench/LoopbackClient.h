#pragma once
// The browser's side of the web benchmarks: plain sockets on loopback, one kept-alive connection each.
#include "platform/WinTypes.h"

#include <QByteArray>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A connection to 127.0.0.1:wPort from source (network order; 0: the system's choice); -1 on failure.
inline int ConnectLoopback(WORD wPort, in_addr_t source = 0)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = source;
    if (source && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    address.sin_port = htons(wPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads one answer up to the end of its head (a short body comes with it); empty when the connection ended
// first.
inline QByteArray ReadAnswerHead(int fd)
{
    QByteArray abAnswer;
    char ach[1024];
    while (!abAnswer.contains("\r\n\r\n")) {
        const ssize_t cb = recv(fd, ach, sizeof(ach), 0);
        if (cb <= 0)
            return {};
        abAnswer.append(ach, cb);
    }
    return abAnswer;
}
