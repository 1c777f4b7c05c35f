// The library as the station meets it: through its C interface, with virtual
// cameras, real JPEG files and a real preview box.
#include "jpeg_facts.h"
#include "pixolancer.h"
#include "support/small_disk.h"
#include "test_application.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <condition_variable>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

// Still photos as the callback hears of them.
struct StillCalls {
    // Guards calls, which the library's thread fills while the test thread counts.
    std::mutex mutex;
    std::condition_variable arrived;
    // Each entry keeps the path together with the thread that delivered it, so a test can tell
    // whether the callback ran on its own thread.
    std::vector<std::pair<std::string, std::thread::id>> calls;
    bool addToMerge = false;

    size_t count() {
        std::lock_guard lock(mutex);
        return calls.size();
    }
    // Succeeds at once if n calls are already recorded, because the predicate is tested before
    // sleeping. It returns false when fewer than n have come within ten seconds.
    bool waitFor(size_t n) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(10), [&] { return calls.size() >= n; });
    }
} stills;

int onStillPhoto(const char* path) {
    if (stills.addToMerge)
        AddImagePath(path); // calling back in from the callback, as the station may
    // Taken only after AddImagePath has returned, so the library is never entered with this mutex
    // held.
    std::lock_guard lock(stills.mutex);
    stills.calls.emplace_back(path, std::this_thread::get_id());
    stills.arrived.notify_all();
    return 0;
}

// The library keeps its settings for the whole process, so each test starts by resetting the cut
// type, the rotation and the recorded calls. JPEG quality and density are not reset: a test that
// checks them has to set them itself.
class CInterface : public ::testing::Test {
protected:
    CInterface() {
        testApplication();
        SetCutType(0);
        SetRotateAngle(0);
        SetStillPhotoCallBack(onStillPhoto);
        std::lock_guard lock(stills.mutex);
        stills.calls.clear();
        stills.addToMerge = false;
    }
    ~CInterface() override {
        // Closing comes first, because outstanding still photos are delivered during it and their
        // callback may queue another path. Draining earlier could leave that path for the next
        // test. The member dir outlives this body, so drain.jpg still has a folder to go to.
        CloseDevice();
        MergeImages(path("drain.jpg").c_str(), 0, 10); // leaves the queue empty
    }

    // Lists the virtual cameras `kinds` (no device may be open).
    int useCameras(const std::string& kinds) {
        // The last argument overwrites the value of an earlier call, so a second useCameras in one
        // test replaces the list.
        setenv("PIXOLANCER_VIRTUAL_CAMERAS", kinds.c_str(), 1);
        return GetDeviceCount();
    }

    // Returns a temporary string. Its c_str() is good only until the end of the full expression,
    // which suffices for a call argument but not for a stored pointer.
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }

    // QImage::save picks the file format from the suffix of the name, so callers have to give one.
    QString writePicture(const QString& name, QSize size) const {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QString file = dir.filePath(name);
        picture.save(file);
        return file;
    }

    // A preview box on screen, as the station's dialog has one.
    static std::unique_ptr<QWidget> previewBox(int width, int height) {
        auto box = std::make_unique<QWidget>();
        box->resize(width, height);
        box->show();
        return box;
    }

    // The "(none)" stands in for a failed call, so a comparison shows the failure instead of an
    // empty name.
    std::string deviceName(int device) {
        char name[100] = {};
        return GetDeviceName(device, name) == 0 ? name : "(none)";
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(CInterface, CamerasComeInTheOrderAsked) {
    const QString picture = writePicture("Page 7.png", {321, 123});
    // A path in the list becomes a camera of its own, named after the file without its folder and
    // offering the picture's size as its one resolution.
    ASSERT_EQ(useCameras("still,preview," + picture.toStdString()), 3);
    EXPECT_EQ(deviceName(0), "Virtual document camera (still)");
    EXPECT_EQ(deviceName(1), "Virtual document camera");
    EXPECT_EQ(deviceName(2), "Page 7.png");
    // Zero means yes here, as it means success elsewhere in the interface; the two cameras without
    // a still pin answer non-zero.
    EXPECT_EQ(IsStillPinDevice(0), 0);
    EXPECT_NE(IsStillPinDevice(1), 0);
    EXPECT_NE(IsStillPinDevice(2), 0);

    const std::vector<std::pair<int, int>> documentSizes = {
        {1280, 720}, {2592, 1944}, {640, 480}, {4208, 3120}, {1920, 1080}};
    for (int device : {0, 1}) {
        // GetStillResolution takes no device, so the device has to be named by asking for its
        // count first. The sizes are compared by index, which makes their order part of the check.
        ASSERT_EQ(GetStillResolutionCount(device), 5);
        for (int i = 0; i < 5; ++i) {
            int w = 0, h = 0;
            ASSERT_EQ(GetStillResolution(i, &w, &h), 0);
            EXPECT_EQ(std::make_pair(w, h), documentSizes[static_cast<size_t>(i)]);
        }
    }
    ASSERT_EQ(GetResolutionCount(2), 1);
    int w = 0, h = 0;
    ASSERT_EQ(GetResolution(0, &w, &h), 0);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(321, 123));

    useCameras("preview");
    EXPECT_EQ(deviceName(0), "Virtual document camera");
}

TEST_F(CInterface, OutOfRangeAsksFail) {
    ASSERT_EQ(useCameras("preview"), 1);
    char name[100];
    int w = 0, h = 0;
    EXPECT_NE(GetDeviceName(1, name), 0);
    EXPECT_NE(GetDeviceName(-1, name), 0);
    EXPECT_NE(IsStillPinDevice(1), 0);
    EXPECT_EQ(GetResolutionCount(4), 0);
    // Asks for a valid device again after the failed ask above, so the index checks run against
    // five known sizes: 5 is one past the last and -1 one before the first.
    ASSERT_EQ(GetResolutionCount(0), 5);
    EXPECT_NE(GetResolution(5, &w, &h), 0);
    EXPECT_NE(GetResolution(-1, &w, &h), 0);
    EXPECT_NE(GetResolution(0, nullptr, &h), 0);
    EXPECT_NE(OpenDevice(1, 1280, 720, nullptr, 1), 0);
    EXPECT_NE(OpenDevice(0, 1000, 700, nullptr, 1), 0); // not one of its resolutions
    EXPECT_NE(SetJpgQuality(0), 0);
    EXPECT_NE(SetJpgQuality(101), 0);
    EXPECT_NE(SetDPI(0, 300), 0);
    EXPECT_NE(SetRotateAngle(4), 0);
    EXPECT_NE(SetCutType(3), 0);
}

TEST_F(CInterface, LongNamesAreCutBetweenCharacters) {
    struct Case {
        QString character;
        size_t bytes; // in UTF-8
    };
    for (const Case& c : {Case{QStringLiteral("é"), 2}, Case{QStringLiteral("😀"), 4}}) {
        SCOPED_TRACE(c.character.toStdString());
        QString stem;
        // Builds 120 bytes of name, 60 two-byte or 30 four-byte characters, so the cut falls
        // inside the stem and the suffix never shows.
        for (int i = 0; i < 120 / static_cast<int>(c.bytes); ++i)
            stem += c.character;
        const QString picture = writePicture(stem + ".png", {10, 10});
        ASSERT_EQ(useCameras(picture.toStdString()), 1);

        // The eight bytes beyond the 100 that the library may fill keep their '#' marks unless it
        // writes too far.
        char buffer[108];
        std::memset(buffer, '#', sizeof buffer);
        ASSERT_EQ(GetDeviceName(0, buffer), 0);
        const std::string name(buffer);
        // 99 / 2 gives 49 characters in 98 bytes, and 99 / 4 gives 24 in 96. A cut at a plain 99
        // bytes would split a character and leave invalid UTF-8.
        const size_t whole = 99 / c.bytes; // characters that fit before the NUL
        EXPECT_EQ(name.size(), whole * c.bytes);
        // QString counts UTF-16 units, not characters: the accented letter is one unit and the
        // emoji two, so the expected part is 49 units long in the first case and 48 in the second.
        EXPECT_EQ(QString::fromUtf8(name.c_str()),
                  stem.left(static_cast<qsizetype>(whole * c.character.size())));
        EXPECT_EQ(std::string(buffer + 100, 8), "########");
    }
}

// The camera is listed but never opened. Each call that needs an open device must report failure,
// and a refused capture must not leave an empty file behind.
TEST_F(CInterface, NothingOpenNothingTaken) {
    ASSERT_EQ(useCameras("preview"), 1);
    EXPECT_NE(CaptureFromPreview(path("none.jpg").c_str(), 0), 0);
    EXPECT_NE(CaptureFromStill(path("none.jpg").c_str(), 0), 0);
    EXPECT_NE(ManualFocus(), 0);
    EXPECT_NE(ShowCameraSettingWindow(), 0);
    EXPECT_NE(PicBoxMouseDown(5, 5), 0);
    EXPECT_FALSE(QFile::exists(dir.filePath("none.jpg")));
}

TEST_F(CInterface, PhotosCarryQualityAndDensitySetBeforeAndWhileOpen) {
    ASSERT_EQ(useCameras("preview"), 1);
    ASSERT_EQ(SetJpgQuality(37), 0);
    ASSERT_EQ(SetDPI(300, 150), 0);
    ASSERT_EQ(OpenDevice(0, 1920, 1080, nullptr, 1), 0);

    struct Shot {
        const char* name;
        int quality, dpiX, dpiY;
    };
    // The second shot changes everything while the device stays open, so a library that fixed its
    // settings on opening would fail here. Unequal densities across and down reveal swapped axes.
    for (const Shot& shot : {Shot{"first.jpg", 37, 300, 150}, Shot{"second.jpg", 92, 72, 96}}) {
        SCOPED_TRACE(shot.name);
        ASSERT_EQ(SetJpgQuality(shot.quality), 0);
        ASSERT_EQ(SetDPI(shot.dpiX, shot.dpiY), 0);
        ASSERT_EQ(CaptureFromPreview(path(shot.name).c_str(), 0), 0);
        const JpegFacts facts = readJpegFacts(path(shot.name));
        ASSERT_TRUE(facts.decoded);
        EXPECT_EQ(facts.width, 1920);
        EXPECT_EQ(facts.height, 1080);
        // In a JFIF header, unit 1 means dots per inch.
        EXPECT_EQ(facts.densityUnit, 1);
        EXPECT_EQ(facts.densityX, shot.dpiX);
        EXPECT_EQ(facts.densityY, shot.dpiY);
        // A JPEG does not store its quality number, so the setting is recognised by its effect on
        // all 64 entries of the luminance quantization table.
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(facts.luminanceTable[static_cast<size_t>(i)],
                      luminanceEntryFor(shot.quality, i));
    }
    ASSERT_EQ(CloseDevice(), 0);
    EXPECT_NE(CaptureFromPreview(path("closed.jpg").c_str(), 0), 0);
}

TEST_F(CInterface, StillPhotoComesBackOnALibraryThread) {
    ASSERT_EQ(useCameras("still"), 1);
    ASSERT_EQ(OpenDeviceEx(0, 640, 480, nullptr, 1), 0);
    ASSERT_EQ(CaptureFromStill(path("still.jpg").c_str(), 0), 0);
    // CaptureFromStill may return before the photo is delivered, so the file and the record are
    // looked at only after the callback has come.
    ASSERT_TRUE(stills.waitFor(1));
    // Held to the end of the test. Calling stills.count() or waitFor() below this line would lock
    // the same non-recursive mutex twice.
    std::lock_guard lock(stills.mutex);
    EXPECT_EQ(stills.calls[0].first, path("still.jpg"));
    EXPECT_NE(stills.calls[0].second, std::this_thread::get_id());
    const JpegFacts facts = readJpegFacts(path("still.jpg"));
    EXPECT_TRUE(facts.decoded);
    EXPECT_EQ(facts.width, 640);
}

TEST_F(CInterface, NoStillCallbackAfterClose) {
    ASSERT_EQ(useCameras("still"), 1);
    ASSERT_EQ(OpenDeviceEx(0, 640, 480, nullptr, 1), 0);
    // Neither shot is waited for, so both may still be under way when the device is closed.
    ASSERT_EQ(CaptureFromStill(path("a.jpg").c_str(), 0), 0);
    ASSERT_EQ(CaptureFromStill(path("b.jpg").c_str(), 0), 0);
    ASSERT_EQ(CloseDevice(), 0);
    // The shots asked for were delivered before CloseDevice returned...
    EXPECT_EQ(stills.count(), 2u);
    EXPECT_TRUE(readJpegFacts(path("b.jpg")).decoded);
    // ...and nothing comes later.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(stills.count(), 2u);
}

TEST_F(CInterface, CallbackMayCallInWhileTheDeviceCloses) {
    ASSERT_EQ(useCameras("still"), 1);
    // The callback now enters the library while CloseDevice waits for it. If the library held a
    // lock during that wait which AddImagePath also needs, the test would hang. The next fixture
    // turns the flag off again.
    stills.addToMerge = true;
    ASSERT_EQ(OpenDeviceEx(0, 640, 480, nullptr, 1), 0);
    ASSERT_EQ(CaptureFromStill(path("front.jpg").c_str(), 0), 0);
    EXPECT_EQ(CloseDevice(), 0);
    EXPECT_EQ(stills.count(), 1u);
}

TEST_F(CInterface, LiveViewFillsTheBoxLetterboxed) {
    ASSERT_EQ(useCameras("preview"), 1);
    const auto box = previewBox(400, 300);
    ASSERT_EQ(OpenDevice(0, 1280, 720, box.get(), 1), 0);
    const auto children = box->findChildren<QWidget*>();
    ASSERT_EQ(children.size(), 1);
    EXPECT_EQ(children[0]->geometry(), box->rect());

    // Averages over the inclusive edges of a QRect: bottom() is top() + height() - 1, hence the <=
    // in both loops.
    const auto meanGray = [&](QRect area) {
        const QImage shown = box->grab().toImage();
        int sum = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                sum += qGray(shown.pixel(x, y));
        return sum / (area.width() * area.height());
    };
    // Mid-picture lies the page, mostly bare paper; above and below, black bars.
    ASSERT_TRUE(QTest::qWaitFor([&] { return meanGray({180, 120, 40, 60}) > 120; }));
    // 1280x720 scaled to a width of 400 is 225 high, which leaves 75 rows for the two bars. The
    // picture takes rows 37 to 261, and the checks cover 0 to 35 and 263 to 299, leaving a row of
    // slack for rounding on either side.
    EXPECT_EQ(meanGray({0, 0, 400, 36}), 0);
    EXPECT_EQ(meanGray({0, 263, 400, 37}), 0);

    ASSERT_EQ(CloseDevice(), 0);
    // The view must be gone as soon as CloseDevice returns, without an event loop run in between,
    // while the caller's box lives on.
    EXPECT_TRUE(box->findChildren<QWidget*>().isEmpty());
}

TEST_F(CInterface, ManualFrameCropsThePhoto) {
    ASSERT_EQ(useCameras("preview"), 1);
    const auto box = previewBox(400, 300); // 1280x720 shows as 400x225 from y 37
    ASSERT_EQ(SetCutType(2), 0);
    ASSERT_EQ(OpenDevice(0, 1280, 720, box.get(), 1), 0);
    // Repeats a harmless move until the library accepts it, with Qt's events handled between
    // tries. The mouse calls that follow get only one attempt each.
    ASSERT_TRUE(QTest::qWaitFor([] { return PicBoxMouseMove(0, 0) == 0; }));
    ASSERT_EQ(PicBoxMouseDown(100, 37), 0);
    ASSERT_EQ(PicBoxMouseMove(250, 100), 0);
    ASSERT_EQ(PicBoxMouseUp(300, 149), 0);
    ASSERT_EQ(CaptureFromPreview(path("framed.jpg").c_str(), 0), 0);
    const JpegFacts facts = readJpegFacts(path("framed.jpg"));
    ASSERT_TRUE(facts.decoded);
    // The frame runs from x 100 to 300, half of the 400 shown, so half of 1280 is 640. Vertically
    // it covers 112 of 225 rows, which makes 358 of 720. The release point decides: stopping at
    // the last move, x 250, would give a width of 480.
    EXPECT_NEAR(facts.width, 640, 2);
    EXPECT_NEAR(facts.height, 720 * 112 / 225, 2);
}

TEST_F(CInterface, SettingsWindowIsOneActsLiveAndClosesWithTheDevice) {
    ASSERT_EQ(useCameras("preview"), 1);
    const auto box = previewBox(320, 240);
    ASSERT_EQ(OpenDevice(0, 640, 480, box.get(), 1), 0);
    ASSERT_EQ(CaptureFromPreview(path("plain.jpg").c_str(), 0), 0);

    // Hidden windows are passed over, so one that is closed but not yet deleted does not count as
    // open.
    const auto settingsWindows = [] {
        QList<QWidget*> found;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle().startsWith("Camera settings"))
                found.append(w);
        return found;
    };
    ASSERT_EQ(ShowCameraSettingWindow(), 0);
    ASSERT_EQ(ShowCameraSettingWindow(), 0);
    ASSERT_EQ(settingsWindows().size(), 1);
    QSlider* brightness = settingsWindows()[0]->findChild<QSlider*>();
    ASSERT_NE(brightness, nullptr);
    brightness->setValue(brightness->maximum());
    // Taken straight after the slider moves, with no wait, so the setting has to reach the camera
    // at once. The margin of 30 levels keeps small differences between two frames from passing for
    // brightness.
    ASSERT_EQ(CaptureFromPreview(path("bright.jpg").c_str(), 0), 0);
    EXPECT_GT(readJpegFacts(path("bright.jpg")).meanLevel,
              readJpegFacts(path("plain.jpg")).meanLevel + 30);
    EXPECT_EQ(ManualFocus(), 0);

    ASSERT_EQ(CloseDevice(), 0);
    EXPECT_TRUE(settingsWindows().isEmpty());
}

TEST_F(CInterface, MergeJoinsTheQueuedPicturesAndAlwaysEmptiesTheQueue) {
    ASSERT_EQ(useCameras("preview"), 1);
    ASSERT_EQ(OpenDevice(0, 640, 480, nullptr, 1), 0);
    ASSERT_EQ(CaptureFromPreview(path("front.jpg").c_str(), 0), 0);
    ASSERT_EQ(CaptureFromPreview(path("back.jpg").c_str(), 0), 0);
    // Set after both source photos were taken, so finding these values in the merged file shows
    // that they come from the settings at merge time and not from the sources.
    ASSERT_EQ(SetJpgQuality(55), 0);
    ASSERT_EQ(SetDPI(200, 100), 0);
    // Queues front before back on every call and relies on finding the queue empty; leftovers
    // would change the size of the result.
    const auto mergePair = [&](const char* out, int direction) {
        AddImagePath(path("front.jpg").c_str());
        AddImagePath(path("back.jpg").c_str());
        return MergeImages(path(out).c_str(), direction, 10);
    };

    AddImagePath(path("missing.jpg").c_str());
    EXPECT_NE(MergeImages(path("failed.jpg").c_str(), 1, 10), 0);
    EXPECT_FALSE(QFile::exists(dir.filePath("failed.jpg")));

    ASSERT_EQ(mergePair("level.jpg", 1), 0); // the missing picture is no longer queued
    JpegFacts facts = readJpegFacts(path("level.jpg"));
    ASSERT_TRUE(facts.decoded);
    EXPECT_EQ(facts.width, 640 * 2 + 10);
    EXPECT_EQ(facts.height, 480);
    EXPECT_EQ(facts.densityX, 200);
    EXPECT_EQ(facts.densityY, 100);
    EXPECT_EQ(facts.luminanceTable[0], luminanceEntryFor(55, 0));

    EXPECT_NE(mergePair("sideways.jpg", 2), 0); // no such direction: queue dropped too
    // Had the refused merge kept its two pictures, four would now be stacked and the height would
    // be 4 * 480 + 3 * 10 = 1950 instead of 970.
    ASSERT_EQ(mergePair("vertical.jpg", 0), 0);
    facts = readJpegFacts(path("vertical.jpg"));
    EXPECT_EQ(facts.width, 640);
    EXPECT_EQ(facts.height, 480 * 2 + 10);
}

// A photograph or merged picture that does not fit on the disk, or meets a
// read-only one, fails and leaves no file, whole or partial, behind.
TEST_F(CInterface, PhotosOntoAFullOrReadOnlyDiskFailAndLeaveNothing) {
    ASSERT_EQ(useCameras("preview"), 1);
    ASSERT_EQ(OpenDevice(0, 640, 480, nullptr, 1), 0);
    // The sources are written to the ordinary folder beforehand, so a failure in the loop can only
    // come from writing the result.
    ASSERT_EQ(CaptureFromPreview(path("front.jpg").c_str(), 0), 0);
    ASSERT_EQ(CaptureFromPreview(path("back.jpg").c_str(), 0), 0);

    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "full");
        const QString folder = dir.filePath(readOnly ? "read-only" : "full");
        SmallDisk disk(folder);
        SKIP_WITHOUT_SMALL_DISK(disk);
        ASSERT_TRUE(readOnly ? disk.makeReadOnly() : disk.fill());
        const std::string photo = (folder + "/photo.jpg").toStdString();
        const std::string merged = (folder + "/mergedok.jpg").toStdString();

        EXPECT_NE(CaptureFromPreview(photo.c_str(), 0), 0);
        AddImagePath(path("front.jpg").c_str());
        AddImagePath(path("back.jpg").c_str());
        EXPECT_NE(MergeImages(merged.c_str(), 1, 10), 0);

        // Hidden files are listed too, so a temporary file left under a dot name would be noticed.
        // On the full disk only the file that fills it may remain.
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(left, readOnly ? QStringList() : QStringList{".filler"});
    }
}
