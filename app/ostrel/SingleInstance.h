#pragma once
// One running Ostrel per user, so that one detector, recorder and noise controller serve the
// session. The first start owns the name "com.trelisk.Ostrel" on the session bus; without a bus,
// a lock file under $XDG_RUNTIME_DIR (released by the kernel when the process ends, so a killed
// instance leaves nothing that blocks). Later starts ask the first to reopen and end.

#include <QObject>

#include <functional>

class QLocalServer;

namespace ostrel::ui {

class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.trelisk.Ostrel")
public:
    // Needs a QCoreApplication. `name` is the bus name and the lock's file name.
    explicit SingleInstance(QString name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the one instance (or no guard can be set up at all); false when
    // another holds it, after asking that one to reopen.
    bool claim();
    // Gives the name or the lock up at once, so that a start made while this process is still
    // ending is the one instance. Called when the application quits, before its slow clean-up.
    void release();
    // Runs in the first instance each time a later start asks it to reopen.
    void setReopenHandler(std::function<void()> handler) { reopen_ = std::move(handler); }

public Q_SLOTS:
    Q_SCRIPTABLE void Reopen();

private:
    bool claimBus();
    bool claimLock();
    QString name_;
    std::function<void()> reopen_;
    bool ownsBusName_ = false;
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
};

}  // namespace ostrel::ui
