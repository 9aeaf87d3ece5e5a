#pragma once

// The transports behind OpenVisaTransport, one file each. Each opens its kind
// of resource and returns a VISA status.

#include "visa.h"

namespace zuva {

// TCPIP::host::port::SOCKET
int OpenTcpTransport(const QString& host, const QString& port, int timeoutMs,
                     std::unique_ptr<IVisaTransport>* out);
#ifdef Q_OS_UNIX
// USB::vid::pid::serial::0::INSTR through /dev/usbtmc*
int OpenUsbTmcTransport(uint vid, uint pid, const QString& serial,
                        std::unique_ptr<IVisaTransport>* out);
#endif
// A system VISA library, when one is installed.
bool SystemVisaAvailable();
int OpenSystemVisaTransport(const QString& resource, int timeoutMs,
                            std::unique_ptr<IVisaTransport>* out);

}  // namespace zuva
