/*
 * Hands the command line to one global application object, constructed before main runs, and
 * returns its result as the exit code.
 */
#include "app/CTestPixolancerApp.h"

namespace {
CTestPixolancerApp theApp;
}

int main(int argc, char** argv) {
    return theApp.InitInstance(argc, argv);
}
