#include <QApplication>

#include "link/PortLink.h"
#include "gui/FormMain.h"
#include "gui/Prompt.h"
#include "texts/Texts.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(FromText(Texts::AppName));

    PortLink link;  // the one connection to the printer; no port is open at start
    TMainForm mainForm(link);
    mainForm.show();
    return app.exec();
}
