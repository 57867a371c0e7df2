// nivra: a window that animates a glowing burst of light.
#include "Application.h"
#include "Form.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (!HaveDisplay(argc, argv)) {
        std::fputs("nivra: no display found; run it in a desktop session or under xvfb-run\n", stderr);
        return 1;
    }
    QApplication application(argc, argv);
    InitApplication();
    TForm1 form;
    Form1 = &form;
    form.show();
    return application.exec();
}
