// The USB::... transport through a system VISA library, when one is
// installed (resolved at run time).

#include "visatransports.h"

#include <QLibrary>

#include <cstring>

namespace zuva {

namespace {

// The few entry points we use, resolved at run time so that the program
// builds and runs without any VISA installed.
class SystemVisa {
public:
    using ViStatus = int32_t;
    using ViSession = uint32_t;
    using OpenDefaultRM = ViStatus (*)(ViSession*);
    using Open = ViStatus (*)(ViSession, const char*, uint32_t, uint32_t, ViSession*);
    using Close = ViStatus (*)(ViSession);
    using Write = ViStatus (*)(ViSession, const unsigned char*, uint32_t, uint32_t*);
    using Read = ViStatus (*)(ViSession, unsigned char*, uint32_t, uint32_t*);
    using SetAttribute = ViStatus (*)(ViSession, uint32_t, uint64_t);

    // Built once, on first call; when no library loads or a required entry point is missing, every
    // call returns null and loading is not retried.
    static SystemVisa* Get() {
        static SystemVisa instance;
        return instance.ok_ ? &instance : nullptr;
    }

    OpenDefaultRM openDefaultRM = nullptr;
    Open open = nullptr;
    Close close = nullptr;
    Write write = nullptr;
    Read read = nullptr;
    SetAttribute setAttribute = nullptr;

private:
    // Tries each name in order and keeps the first that loads; QLibrary adds the platform's prefix
    // and suffix to the bare name.
    SystemVisa() {
#ifdef Q_OS_WIN
        const QStringList names{QStringLiteral("visa64"), QStringLiteral("visa32")};
#else
        const QStringList names{QStringLiteral("visa"), QStringLiteral("iovisa")};
#endif
        for (const QString& name : names) {
            lib_.setFileName(name);
            if (lib_.load()) break;
        }
        if (!lib_.isLoaded()) return;
        openDefaultRM = reinterpret_cast<OpenDefaultRM>(lib_.resolve("viOpenDefaultRM"));
        open = reinterpret_cast<Open>(lib_.resolve("viOpen"));
        close = reinterpret_cast<Close>(lib_.resolve("viClose"));
        write = reinterpret_cast<Write>(lib_.resolve("viWrite"));
        read = reinterpret_cast<Read>(lib_.resolve("viRead"));
        setAttribute = reinterpret_cast<SetAttribute>(lib_.resolve("viSetAttribute"));
        // viSetAttribute is optional: without it the library's own read time-out applies.
        ok_ = openDefaultRM && open && close && write && read;
    }
    QLibrary lib_;
    bool ok_ = false;
};

// Owns both the instrument session and its own resource-manager session and closes both,
// instrument first, when destroyed.
class SystemVisaTransport : public IVisaTransport {
public:
    SystemVisaTransport(SystemVisa* visa, SystemVisa::ViSession rm, SystemVisa::ViSession vi)
        : visa_(visa), rm_(rm), vi_(vi) {}
    ~SystemVisaTransport() override {
        visa_->close(vi_);
        visa_->close(rm_);
    }
    // True only when the library reports success and that every byte was written; a short write
    // counts as failure.
    bool Write(const QByteArray& data) override {
        uint32_t done = 0;
        return visa_->write(vi_, reinterpret_cast<const unsigned char*>(data.constData()),
                            uint32_t(data.size()), &done) >= 0 &&
               done == uint32_t(data.size());
    }
    QByteArray Read(int maxBytes, int timeoutMs) override {
        constexpr uint32_t kTmoValue = 0x3FFF001A;  // VI_ATTR_TMO_VALUE
        // Set before every read, so each Read uses the time-out it is given.
        if (visa_->setAttribute) visa_->setAttribute(vi_, kTmoValue, uint64_t(timeoutMs));
        QByteArray buf(maxBytes, '\0');
        uint32_t got = 0;
        const int status = visa_->read(vi_, reinterpret_cast<unsigned char*>(buf.data()),
                                       uint32_t(maxBytes), &got);
        // Any negative status, a time-out included, yields an empty reply.
        if (status < 0) return {};
        // Keeps just the bytes the library reports, never more than the buffer holds.
        buf.truncate(qMin<qsizetype>(got, maxBytes));
        return buf;
    }

private:
    SystemVisa* visa_;
    SystemVisa::ViSession rm_;
    SystemVisa::ViSession vi_;
};

}  // namespace

// True once the library and its required entry points have loaded.
bool SystemVisaAvailable() {
    return SystemVisa::Get() != nullptr;
}

// Each open takes a fresh resource-manager session, which the transport then owns; a failed open
// closes it again and passes the library's status through unchanged.
int OpenSystemVisaTransport(const QString& resource, int timeoutMs,
                            std::unique_ptr<IVisaTransport>* out) {
    SystemVisa* visa = SystemVisa::Get();
    if (!visa) return kVisaErrorResourceNotFound;
    SystemVisa::ViSession rm = 0;
    // A failing resource manager is reported as a missing resource.
    if (visa->openDefaultRM(&rm) < 0) return kVisaErrorResourceNotFound;
    SystemVisa::ViSession vi = 0;
    const QByteArray name = resource.toLatin1();
    const int status =
        visa->open(rm, name.constData(), 1 /* exclusive lock */, uint32_t(timeoutMs), &vi);
    if (status < 0) {
        visa->close(rm);
        return status;
    }
    *out = std::make_unique<SystemVisaTransport>(visa, rm, vi);
    return kVisaSuccess;
}

}  // namespace zuva
