// The process entry of the server.
#include "foundation/ZUMHeap.h"
#include "platform/Process.h"
#include "replication/Server_Client.h"
#include "server/MenuMain.h"

int main(int argc, char** argv) {
    // Before anything opens a file or socket: one of them must not become stdin or stdout.
    platform::EnsureStandardDescriptors();
    platform::SetCommandLine(argc, argv);  // a crash restart runs the same command line again

    // Every pool must stand before the first pooled object is made.
    CreateServerPools();

    const int status = MenuMain();

    DestroyGlobalPools();  // after the last pooled object is gone
    return status;
}
