// A window for accessibility tests. Arguments: --window-title T (Qt takes --title itself), --button LABEL (repeatable),
// --described-button DESCRIPTION, --menubar-button LABEL, --labels N (N plain labels, for walks
// of a chosen size). Reads commands on standard input: "button <old>=<new>" renames a button.
// Prints "ready" once shown.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& key = args[i];
        const QString& value = args[i + 1];
        if (key == "--window-title") {
            window.setWindowTitle(value);
        } else if (key == "--button") {
            layout->addWidget(new QPushButton(value));
        } else if (key == "--described-button") {
            auto* b = new QPushButton("X");
            b->setAccessibleDescription(value);
            layout->addWidget(b);
        } else if (key == "--menubar-button") {
            window.menuBar()->addMenu("File");
            window.menuBar()->setCornerWidget(new QPushButton(value));
        } else if (key == "--labels") {
            for (int n = 0; n < value.toInt(); ++n) layout->addWidget(new QLabel(QString("label %1").arg(n)));
        }
    }
    window.setCentralWidget(central);
    window.show();

    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        std::string line;
        if (!std::getline(std::cin, line)) {
            app.quit();
            return;
        }
        if (line.rfind("button ", 0) == 0) {
            auto eq = line.find('=');
            QString from = QString::fromStdString(line.substr(7, eq - 7));
            QString to = QString::fromStdString(line.substr(eq + 1));
            for (auto* b : central->findChildren<QPushButton*>())
                if (b->text() == from) b->setText(to);
        }
        std::printf("done\n");
        std::fflush(stdout);
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
