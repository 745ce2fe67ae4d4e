// Stands in for a helper program that hangs: it ignores the request to end
// (SIGTERM) and never ends by itself, whatever its arguments. It first
// prints its process id. With "--closed" it then closes its output, as a
// tool that hangs after it has written everything. With "--group" it makes a
// process group of its own and starts a helper in it that hangs the same
// way, whose id it prints too.
#include <csignal>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

[[noreturn]] void Hang() {
    for (;;)
        ::pause();
}

} // namespace

int main(int argc, char* argv[]) {
    std::signal(SIGTERM, SIG_IGN);
    const bool group = argc > 1 && std::strcmp(argv[1], "--group") == 0;
    const bool closed = argc > 1 && std::strcmp(argv[1], "--closed") == 0;
    std::printf("%d", static_cast<int>(::getpid()));
    if (group) {
        ::setpgid(0, 0);
        std::fflush(stdout);
        const pid_t helper = ::fork();
        if (helper == 0)
            Hang();
        std::printf(" %d", static_cast<int>(helper));
    }
    std::printf("\n");
    std::fflush(stdout);
    if (closed) {
        ::close(STDOUT_FILENO);
        ::close(STDERR_FILENO);
    }
    Hang();
}
