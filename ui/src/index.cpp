#include "index.h"

#include "App.h"

#include <QFile>
#include <QMainWindow>

namespace verdanix::ui {

void mountApp(QMainWindow& window)
{
    QFile styles(QStringLiteral(":/ui/styles.qss"));
    if (styles.open(QIODevice::ReadOnly))
        window.setStyleSheet(QString::fromUtf8(styles.readAll()));
    window.setCentralWidget(new App(&window));
}

} // namespace verdanix::ui
