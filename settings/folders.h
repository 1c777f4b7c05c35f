// The two folders every path of the station rests on.
#pragma once

#include <QString>

// The user's documents folder, created when missing; empty when there is none.
QString GetDocumentsDir();
// The folder of the running executable.
QString GetModuleDir();
