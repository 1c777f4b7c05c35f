// The application: reads the command line, runs the main dialog modally and
// ends when it closes.
#pragma once

class CTestPixolancerApp {
public:
    // Returns the process exit code.
    int InitInstance(int argc, char** argv);
};
