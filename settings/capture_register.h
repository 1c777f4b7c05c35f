// qorvex.ini, section QORVEX: the photographs this run keeps, for the caller.
#pragma once

#include <QString>
#include <QStringList>

// True when the entry was written.
bool AddToRegister(QString path);
void RemoveFromRegister(QString path);
// Every run starts with an empty register.
void EmptyRegister();
// The full paths the register lists, in its order: what a caller reads.
QStringList RegisteredPhotos();
