// Where the running station listens for its peers: a second start that asks
// it to come to the front, or a caller that waits for the run to end. The
// station keeps every accepted connection open until it exits, so a peer
// learns of the end by reading end-of-file.
#pragma once

#include <QString>

// A local socket in the user's runtime folder; empty when there is none.
QString StationSocketPath();
