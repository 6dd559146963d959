/*
 * Starts the server by passing the command line to runServer.
 */
#include "control/ServerMain.h"

int main(int argc, char** argv) {
    return runServer(argc, argv);
}
