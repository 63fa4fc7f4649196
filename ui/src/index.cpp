#include "index.h"

#include "App.h"
#include "theme.h"

#include <QFile>
#include <QMainWindow>

namespace verdanix::ui {

void mountApp(QMainWindow& window)
{
    theme::applyApplicationFont();
    window.setStyleSheet(theme::styleSheet());
    window.setCentralWidget(new App(&window));
}

} // namespace verdanix::ui
