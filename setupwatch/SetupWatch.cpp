// setupwatch: starts the installer "SETUP.EXE" from the current folder and ends only when it and every
// "msiexec.exe" it started have ended, so that whoever waits for this program also waits for installer work
// that outlives the installer's own process. Exit status 0, or -1 when the installer cannot be started.
//
// Processes the installer leaves behind are orphans; as a child subreaper this program becomes their parent,
// which is how an "msiexec.exe" started by the installer is told from one started by anybody else.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

constexpr const char* kInstaller = "SETUP.EXE";
constexpr const char* kInstallerService = "msiexec.exe";
constexpr auto kTitleDelay = std::chrono::milliseconds(40);
constexpr auto kInstallerPoll = std::chrono::milliseconds(2000);
constexpr auto kChildPoll = std::chrono::milliseconds(5000);

void SetConsoleTitle(const char* title)
{
    if (isatty(STDOUT_FILENO)) {
        std::printf("\033]0;%s\007", title);
        std::fflush(stdout);
    }
}

// The installer's process id, or -1 when it cannot be started. A close-on-exec pipe carries the exec error
// back, so a missing or unrunnable file is known before anything is waited for.
pid_t StartInstaller()
{
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        // The installer inherits no descriptors beyond the standard three; the report pipe closes on exec.
        if (report[1] > STDERR_FILENO + 1)
            close_range(STDERR_FILENO + 1, report[1] - 1, 0);
        close_range(report[1] + 1, ~0u, 0);
        const std::string path = std::string("./") + kInstaller;
        char* const argv[] = {const_cast<char*>(kInstaller), nullptr};
        execv(path.c_str(), argv);
        const int error = errno;
        (void)!write(report[1], &error, sizeof error);
        _exit(127);
    }
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        return -1;
    }
    int error = 0;
    ssize_t got;
    do
        got = read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got > 0) {
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

// Orphans of the installer that have ended are this program's to reap.
void ReapEndedOrphans()
{
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// Whether /proc/<pid>/stat names a running process called name (any case) whose parent is parent.
bool IsRunningChildNamed(const char* pid, pid_t parent, const char* name)
{
    std::ifstream stat(std::string("/proc/") + pid + "/stat");
    std::string line;
    if (!stat || !std::getline(stat, line))
        return false; // gone, or not ours to query
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    const std::string comm = line.substr(open + 1, close - open - 1);
    char state = 0;
    long ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) != 2)
        return false;
    return state != 'Z' && state != 'X' && ppid == parent && strcasecmp(comm.c_str(), name) == 0;
}

// Whether a child named like the installer service still runs; a process list that cannot be read counts
// as none left.
bool InstallerServiceChildRuns()
{
    DIR* processes = opendir("/proc");
    if (!processes)
        return false;
    bool found = false;
    while (const dirent* entry = readdir(processes)) {
        if (entry->d_name[0] >= '1' && entry->d_name[0] <= '9' &&
            IsRunningChildNamed(entry->d_name, getpid(), kInstallerService)) {
            found = true;
            break;
        }
    }
    closedir(processes);
    return found;
}

} // namespace

int main()
{
    SetConsoleTitle("Norv Setup Manager");
    std::this_thread::sleep_for(kTitleDelay);
    prctl(PR_SET_CHILD_SUBREAPER, 1);

    const pid_t installer = StartInstaller();
    if (installer < 0)
        return -1;

    for (;;) {
        std::this_thread::sleep_for(kInstallerPoll);
        const pid_t ended = waitpid(installer, nullptr, WNOHANG);
        if (ended == installer || (ended < 0 && errno == ECHILD))
            break;
    }
    do {
        std::this_thread::sleep_for(kChildPoll);
        ReapEndedOrphans();
    } while (InstallerServiceChildRuns());
    return 0;
}
