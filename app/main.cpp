// The program's entry: one window, its event loop, exit code 0 on every way out.
#include "app/Application.h"
#include "window/U_Camera.h"

int main(int, char **argv)
{
    Application application(argv[0]); // the program's name alone: it takes no arguments
    TFrm_Camera Frm_Camera;
    Frm_Camera.show();
    application.exec();
    return 0;
}
