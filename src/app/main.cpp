// The process entry of the server.
#include "platform/Process.h"
#include "server/MenuMain.h"

int main(int argc, char** argv) {
    platform::SetCommandLine(argc, argv);  // a crash restart runs the same command line again

    // POOLS: CreateGlobalPools(...) goes here, once the pooled types above the foundation exist:
    // every pool must stand before the first pooled object is made.

    const int status = MenuMain();

    // POOLS: DestroyGlobalPools() goes here, after the last pooled object is gone.
    return status;
}
