// Linked into every test of a ThreadSanitizer build. Qt is not built with
// the sanitizer: the thread pool its raster engine and image conversions use
// hands work over in ways the sanitizer cannot see, so the memory accesses
// Qt's own libraries make are not reported, nor those of GLib, whose event
// loop and memory pools Qt's threads use. A queued call made on one of our
// threads is handed to the GUI thread through Qt's event queue, whose lock
// the sanitizer cannot see either: the slot object's own reads are not
// reported, while what the called slot does is. Our code is still checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libglib-2.0.so.0\n"
           "race_top:QtPrivate::QSlotObject\n"
           "race_top:QtPrivate::QFunctorSlotObject\n";
}
