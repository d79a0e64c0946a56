/*
 * Decides whether this start of the program is the user's first, and passes a later start's
 * request on to the first. claim() uses the session bus, and falls back to a lock file with a
 * local socket beside it when there is no bus or the bus gives no valid reply. On both ways the
 * request ends in Reopen() in the first instance, which runs the stored handler. The ownership
 * fields record what was taken, so release() gives back just that and can run again from the
 * destructor.
 */
#include "app/ostrel/SingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QLocalServer>
#include <QLocalSocket>

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ostrel::ui {
namespace {

constexpr int answerWithinMs = 10000;

// Bus paths are written with slashes: "com.trelisk.Ostrel" becomes "/com/trelisk/Ostrel".
QString objectPath(const QString& name) { return "/" + QString(name).replace('.', '/'); }

}  // namespace

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {}

SingleInstance::~SingleInstance() { release(); }

void SingleInstance::release() {
    if (ownsBusName_) {
        auto bus = QDBusConnection::sessionBus();
        bus.interface()->unregisterService(name_);
        bus.unregisterObject(objectPath(name_));
        ownsBusName_ = false;
    }
    // The socket goes before the lock: close() removes the socket file, and with the lock already
    // free that file could be the next holder's.
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
}

void SingleInstance::Reopen() {
    if (reopen_) reopen_();
}

bool SingleInstance::claim() {
    if (QDBusConnection::sessionBus().isConnected()) return claimBus();
    return claimLock();
}

bool SingleInstance::claimBus() {
    auto bus = QDBusConnection::sessionBus();
    // The object answers before the name is owned, so no later start finds the name unanswered.
    bus.registerObject(objectPath(name_), this, QDBusConnection::ExportScriptableSlots);
    auto reply = bus.interface()->registerService(name_, QDBusConnectionInterface::DontQueueService,
                                                  QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) return ownsBusName_ = true;
    bus.unregisterObject(objectPath(name_));
    if (!reply.isValid()) return claimLock();
    auto call = QDBusMessage::createMethodCall(name_, objectPath(name_), name_, "Reopen");
    // The reply is not looked at: the name is taken, so this start ends whether or not an answer
    // came in time.
    bus.call(call, QDBus::Block, answerWithinMs);
    return false;
}

bool SingleInstance::claimLock() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return true;  // nowhere private to the user to keep a lock
    const QString base = QString::fromLocal8Bit(runtime) + "/" + name_;
    // O_CLOEXEC keeps the descriptor out of programs started from here, which would otherwise hold
    // the lock after this process ends.
    lockFd_ = ::open((base + ".lock").toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0) return true;
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd_);
        lockFd_ = -1;
        QLocalSocket socket;
        socket.connectToServer(base + ".socket");
        if (socket.waitForConnected(answerWithinMs)) {
            socket.write("reopen\n");
            socket.waitForBytesWritten(answerWithinMs);
            socket.disconnectFromServer();
        }
        return false;
    }
    // Held by this process alone: a socket left by a killed instance is replaced.
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(base + ".socket");
    if (server_->listen(base + ".socket")) {
        connect(server_, &QLocalServer::newConnection, this, [this] {
            // A connection is itself the request; the bytes sent are not read.
            while (auto* socket = server_->nextPendingConnection()) {
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                Reopen();
            }
        });
    }
    return true;
}

}  // namespace ostrel::ui
