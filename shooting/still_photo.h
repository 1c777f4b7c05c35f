// The capture library's still-photo callback.
#pragma once

// Called by the library, on a thread of its own, once per finished still photo.
int OnStillPhoto(const char* path);
