#pragma once
// Runs blocking work (network, calendar) off the main thread and hands the result back to the
// main thread while `owner` still exists.

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <thread>
#include <utility>

namespace ostrel::ui {

template <class Work, class Apply>
void runInBackground(QObject* owner, Work work, Apply apply) {
    QPointer<QObject> guard(owner);
    std::thread([guard, work = std::move(work), apply = std::move(apply)]() mutable {
        auto result = work();
        QMetaObject::invokeMethod(
            qApp, [guard, apply = std::move(apply), result = std::move(result)]() mutable {
                if (guard) apply(std::move(result));
            },
            Qt::QueuedConnection);
    }).detach();
}

}  // namespace ostrel::ui
