// CFGFile.bin in the documents folder: how the calling program learns
// whether this run kept photographs. It describes one run only.
#pragma once

// 1 when photographs were kept, else 2, as a little-endian 32-bit integer.
void WriteResultFile(int code);
// At start-up, with the register emptied: no result of an earlier run may
// stand beside it.
void RemoveResultFile();
