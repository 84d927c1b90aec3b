/*
 * Starts Xvfb as a child process and learns its display number through a pipe. Xvfb picks a free
 * display itself and writes the number when it is ready, so no number has to be agreed on between
 * tests. The constructor blocks until then; the destructor ends the child and reaps it.
 */
#include "PrivateXServer.h"

#include <QByteArray>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

CPrivateXServer::CPrivateXServer(const char* screen)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        m_error = "no pipe";
        return;
    }
    // The server writes its display number to this descriptor once it accepts connections.
    constexpr int kDisplayFd = 3;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kDisplayFd);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", screen, nullptr};
    const int spawned = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, a child that exits early shows up as end of file at
    // once, not as a 30-second timeout.
    close(fds[1]);
    if (spawned != 0) {
        m_pid = -1;
        m_error = "Xvfb could not be started";
        close(fds[0]);
        return;
    }
    QByteArray number;
    pollfd entry{fds[0], POLLIN, 0};
    // The time limit applies to each byte, not to the whole number.
    while (!number.endsWith('\n') && poll(&entry, 1, 30000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1)
            break;
        number.append(c);
    }
    close(fds[0]);
    if (number.trimmed().isEmpty())
        m_error = "Xvfb gave no display number";
    else
        m_display = ":" + QString::fromLatin1(number.trimmed());
}

CPrivateXServer::~CPrivateXServer()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}
