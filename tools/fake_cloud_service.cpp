// The cloud service faked for the end-to-end tests: serves HTTPS on 127.0.0.1 at a port the
// system picks and prints "<origin> <certificate file>" as its first line, then serves until its
// standard input closes or it is stopped (SIGTERM or SIGINT). Options: "--pending N" (polls
// answered pending before the token, default 1), "--email ADDRESS" (the account that signs in).

#include "support/fake_cloud_service.h"
#include "support/temp_dir.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv)
{
    // Signals are taken by sigwait below, never by a handler in the middle of a request.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    int pending = 1;
    std::string email = "player@vask.test";
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string_view const option = argv[i];
        if (option == "--pending")
            pending = std::atoi(argv[i + 1]);
        else if (option == "--email")
            email = argv[i + 1];
    }

    test::TempDir folder;
    {
        test::FakeCloudService service(folder.path());
        service.set_pending_polls(pending);
        service.set_account({ "user-1", email, true });
        std::printf("%s %s\n", service.origin().c_str(), service.ca_file().c_str());
        std::fflush(stdout);

        std::thread([] {
            char buffer[256];
            while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) { }
            ::kill(::getpid(), SIGTERM);
        }).detach();
        int signal = 0;
        sigwait(&stop_signals, &signal);
    }
    return 0;
}
