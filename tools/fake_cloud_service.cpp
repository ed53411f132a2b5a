// The cloud service faked for the end-to-end tests: serves HTTPS on 127.0.0.1 at a port the
// system picks and prints "<origin> <certificate file>" as its first line, then serves until its
// standard input closes or it is stopped (SIGTERM or SIGINT). Options: "--pending N" (polls
// answered pending before the token, default 1), "--email ADDRESS" (the account that signs in).
// A line "store PATH" on standard input makes the file at PATH the account's stored cloud copy,
// one revision past the last, and is answered "stored REVISION".

#include "support/fake_cloud_service.h"
#include "support/temp_dir.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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

        std::thread([&service] {
            std::string line;
            char buffer[256];
            ssize_t got = 0;
            while ((got = ::read(STDIN_FILENO, buffer, sizeof buffer)) > 0) {
                line.append(buffer, static_cast<std::size_t>(got));
                for (auto end = line.find('\n'); end != std::string::npos; end = line.find('\n')) {
                    std::string const command = line.substr(0, end);
                    line.erase(0, end + 1);
                    if (command.starts_with("store ")) {
                        auto stored = service.stored("user-1");
                        stored.revision += 1;
                        stored.archive = test::read_file(command.substr(6));
                        stored.updated = static_cast<std::int64_t>(std::time(nullptr));
                        service.set_stored("user-1", stored);
                        std::printf("stored %llu\n", static_cast<unsigned long long>(stored.revision));
                        std::fflush(stdout);
                    }
                }
            }
            ::kill(::getpid(), SIGTERM);
        }).detach();
        int signal = 0;
        sigwait(&stop_signals, &signal);
    }
    return 0;
}
