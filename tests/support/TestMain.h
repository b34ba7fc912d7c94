// A Qt Test main with GStreamer set up for the run, as the program itself has it.
#pragma once

#include "capture/BackgroundWork.h"

#include <QApplication>
#include <QTest>

#include <gst/gst.h>

// Expands to a main that runs one test class between gst_init and gst_deinit. The application and
// the test object live in an inner block, so both are destroyed before the wait for background
// work, which is given 60 seconds, and before gst_deinit. That call comes last because GStreamer
// must not be used after it. The process exits with the status of QTest::qExec, which is zero when
// every test passed.
#define CAPTURAR_TEST_MAIN(TestClass)                                                      \
    int main(int argc, char **argv)                                                        \
    {                                                                                      \
        gst_init(nullptr, nullptr);                                                        \
        int status = 0;                                                                    \
        {                                                                                  \
            QApplication application(argc, argv);                                          \
            TestClass test;                                                                \
            status = QTest::qExec(&test, argc, argv);                                      \
        }                                                                                  \
        capture::waitForBackgroundWork(std::chrono::seconds(60));                          \
        gst_deinit();                                                                      \
        return status;                                                                     \
    }
