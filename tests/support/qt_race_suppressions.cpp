// Linked into every test of a ThreadSanitizer build. Qt is not built with
// the sanitizer, so some of its hand-overs between threads go unseen:
// - the thread pool of its raster engine and image conversions: the memory
//   accesses Qt's own libraries make are not reported;
// - GLib's memory pools, which Qt's threads share: races within GLib are not
//   reported. GLib's calls stay visible, since its event loop's wake-ups are
//   what shows that an event posted on one thread is handled after it;
// - a queued call, when the GUI thread finds it without a wake-up: the slot
//   object's own reads are not reported, while what the called slot does is;
// - oneTBB, OpenCV's thread pool: the accesses its own library makes, as
//   when it starts or tears down its workers, are not reported. On a machine
//   with many cores it starts many, and its hand-overs went unseen.
// Our code is still checked, the loops OpenCV runs on TBB's workers among it.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libtbb.so.12\n"
           "race:libglib-2.0.so.0\n"
           "race_top:QtPrivate::QSlotObject\n"
           "race_top:QtPrivate::QFunctorSlotObject\n";
}
