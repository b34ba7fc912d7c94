// The program's entry: one window, its event loop, exit code 0 on every way out.
#include "app/Application.h"
#include "window/U_Camera.h"

int main(int argc, char **argv)
{
    Application application(argc, argv);
    TFrm_Camera Frm_Camera;
    Frm_Camera.show();
    application.exec();
    return 0;
}
