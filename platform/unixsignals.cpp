/*
 * Turns Unix signals into a Qt signal. A handler writes each signal number as one byte into a
 * socket pair, and a socket notifier on the other end wakes the event loop, where Drain emits
 * received for every byte waiting. Elsewhere nothing is watched and Watch fails.
 */
#include "unixsignals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace zuva {

#ifdef Q_OS_UNIX
namespace {
int g_pipe[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the socket.
void OnSignal(int signal) {
    const unsigned char byte = static_cast<unsigned char>(signal);
    (void)!::write(g_pipe[0], &byte, 1);
}
}  // namespace

// The pair and notifier are made on the first call only; later calls just add handlers. Both ends
// are non-blocking, so a full socket never stalls the handler and Drain stops once the socket is
// empty. If one sigaction fails, the handlers installed before it stay.
bool CSignalWatcher::Watch(std::initializer_list<int> signals_) {
    if (g_pipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0) return false;
        ::fcntl(g_pipe[0], F_SETFL, O_NONBLOCK);
        ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
    }
    if (!notifier_) {
        notifier_ = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &CSignalWatcher::Drain);
    }
    for (int s : signals_) {
        struct sigaction sa {};
        sa.sa_handler = OnSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        if (::sigaction(s, &sa, nullptr) != 0) return false;
    }
    return true;
}

void CSignalWatcher::Drain() {
    unsigned char byte = 0;
    while (::read(g_pipe[1], &byte, 1) == 1) emit received(byte);
}
#else
bool CSignalWatcher::Watch(std::initializer_list<int>) {
    return false;
}
void CSignalWatcher::Drain() {}
#endif

}  // namespace zuva
