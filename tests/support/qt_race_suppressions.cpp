// Linked into every test of a ThreadSanitizer build. Qt is not built with
// the sanitizer: the thread pool its raster engine and image conversions use
// hands work over in ways the sanitizer cannot see, so the memory accesses
// Qt's own libraries make are not reported, nor those of GLib, whose event
// loop and memory pools Qt's threads use. Our code is still checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libglib-2.0.so.0\n";
}
