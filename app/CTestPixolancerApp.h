// The application: reads the command line, runs the main dialog modally and
// ends when it closes.
#pragma once

#include <QStringList>

class CTestPixolancerApp {
public:
    // Returns the process exit code.
    int InitInstance(int argc, char** argv);
};

// The virtual cameras the command line asks for, as the capture library
// takes them: "preview", "still" or a picture file, comma-separated.
QString virtualCameraList(const QStringList& kinds);
