/*
 * Runs virtual cameras against a RecordingSink and checks what comes out of them: frame sizes,
 * pixels, and when the frames stop. The streaming tests share one order: start() with a resolution
 * and a preview box, wait on the sink or grab a full frame, then stop() and compare. Cameras come
 * from virtualCameras() and a string of kinds, except one that is built directly round a picture
 * that fails on purpose. The remaining tests need no stream and check the camera list, picture
 * loading, the focus blur and the preview size.
 */
#include "devices/virtual/camera_look.h"
#include "devices/virtual/document_picture.h"
#include "devices/virtual/picture_file_loading.h"
#include "devices/virtual/virtual_camera.h"
#include "devices/virtual/virtual_camera_list.h"
#include "recording_sink.h"
#include "support/oversized_picture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <thread>

using namespace pixolancer;

namespace {

// Compared as a whole vector, so the order counts as well as the sizes.
const std::vector<Resolution> kDocumentResolutions = {
    {1280, 720}, {2592, 1944}, {640, 480}, {4208, 3120}, {1920, 1080}};

// Moves the first camera out of the list, and the rest are destroyed with it. An empty list gives
// null.
std::unique_ptr<CaptureDevice> documentCamera(const char* kind) {
    auto cameras = virtualCameras(kind);
    return cameras.empty() ? nullptr : std::move(cameras.front());
}

// Mean absolute Laplacian: 0 for a flat picture, higher the more fine edges there are. The number
// means something only next to that of the same picture.
double sharpness(const cv::Mat& bgr) {
    cv::Mat gray, edges;
    cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
    // A float result keeps the negative side of each edge, which an 8-bit one would cut to 0
    // before abs() sees it.
    cv::Laplacian(gray, edges, CV_32F);
    return cv::mean(cv::abs(edges))[0];
}

// A picture whose drawing runs out of memory from its `failingDraw`th frame on.
class FailingPicture final : public VirtualPicture {
public:
    explicit FailingPicture(int failingDraw) : failingDraw_(failingDraw) {}
    void draw(cv::Size size, std::uint64_t, cv::Mat& bgr) override {
        // Counts first, then compares: with failingDraw 3, draws 1 and 2 give a grey frame and
        // draw 3 and later ones throw.
        if (++draws_ >= failingDraw_)
            throw std::bad_alloc();
        bgr.create(size, CV_8UC3);
        bgr.setTo(cv::Scalar::all(128));
    }

private:
    const int failingDraw_;
    std::atomic<int> draws_{0};
};

} // namespace

TEST(VirtualCamera, AFrameThatCannotBeDrawnEndsTheStreamAsALostCamera) {
    VirtualCamera camera("Failing", false, {{320, 240}}, std::make_unique<FailingPicture>(3));
    RecordingSink sink;
    ASSERT_TRUE(camera.start({320, 240}, {320, 240}, &sink));
    ASSERT_TRUE(sink.waitForLoss());
    // Draws 1 and 2 succeed and draw 3 throws, so two frames arrive. The count is read after the
    // loss, because before it a frame could still be on its way.
    EXPECT_EQ(sink.frames(), 2);
    camera.stop();
}

TEST(VirtualCameraList, KindsGiveCamerasInTheirOrder) {
    QTemporaryDir dir;
    const QString picture = dir.filePath("Receipt scan.png");
    QImage(333, 222, QImage::Format_RGB32).save(picture);
    // Five entries for three cameras: the space after the first comma must not become part of the
    // path while the one inside the file name must stay, the empty entry is passed over, and the
    // missing file is dropped.
    const std::string kinds = "still, " + picture.toStdString() + ",preview,," +
                              dir.filePath("missing.png").toStdString();

    const auto cameras = virtualCameras(kinds);
    ASSERT_EQ(cameras.size(), 3u); // the missing picture gives no camera
    EXPECT_EQ(cameras[0]->name(), "Virtual document camera (still)");
    EXPECT_TRUE(cameras[0]->hasStillPin());
    EXPECT_EQ(cameras[0]->stillResolutions(), kDocumentResolutions);
    EXPECT_EQ(cameras[0]->previewResolutions(), kDocumentResolutions);

    EXPECT_EQ(cameras[1]->name(), "Receipt scan.png");
    EXPECT_FALSE(cameras[1]->hasStillPin());
    // A picture camera offers one resolution, the size of its picture.
    EXPECT_EQ(cameras[1]->previewResolutions(), (std::vector<Resolution>{{333, 222}}));

    EXPECT_EQ(cameras[2]->name(), "Virtual document camera");
    EXPECT_FALSE(cameras[2]->hasStillPin());
    EXPECT_EQ(cameras[2]->previewResolutions(), kDocumentResolutions);
}

// Picture files a camera cannot show give no camera, and say why.
TEST(VirtualCameraList, PictureFilesThatCannotBeUsedGiveNoCamera) {
    QTemporaryDir dir;
    // Returns the full path. The file is closed when the lambda ends, so its bytes are on disk
    // before the loader opens it.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // A folder with a picture's extension, so the name alone cannot decide.
    QDir(dir.path()).mkdir("folder.png");
    struct Case {
        QString path;
        const char* problem;
    };
    // The two large cases test the pixel count, not the sides: 40000 x 40000 is 1600 megapixels,
    // and 65000 x 1600 is 104, just over the limit.
    const std::vector<Case> cases = {
        {dir.filePath("missing.png"), "no such picture file"},
        {dir.filePath("folder.png"), "not a regular file"},
        {"/dev/null", "not a regular file"},
        {write("notes.png", "not a picture at all"), "not a picture that can be read"},
        {write("empty.jpg", {}), "not a picture that can be read"},
        {write("cut.jpg", jpegStatingSize(16, 16).left(200)), "not a picture that can be read"},
        {write("huge.jpg", jpegStatingSize(40000, 40000)),
         "picture too large (more than 100 megapixels)"},
        {write("sliver.jpg", jpegStatingSize(65000, 1600)),
         "picture too large (more than 100 megapixels)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // A failed load gives a reason and no pixels, and the same path used as a camera kind
        // gives no camera.
        EXPECT_EQ(loadPictureFile(c.path).problem, c.problem);
        EXPECT_TRUE(loadPictureFile(c.path).bgr.empty());
        EXPECT_TRUE(virtualCameras(c.path.toStdString()).empty());
    }
    // The counterpart of cut.jpg: the same bytes left whole do load, so the cut is what makes that
    // case fail.
    const PictureFile good = loadPictureFile(write("good.jpg", jpegStatingSize(16, 16)));
    EXPECT_TRUE(good.problem.isEmpty());
    EXPECT_EQ(good.bgr.size(), cv::Size(16, 16));
}

TEST(VirtualCamera, StreamsPreviewFramesThatKeepChanging) {
    auto camera = documentCamera("preview");
    RecordingSink sink;
    ASSERT_TRUE(camera->start({1920, 1080}, {400, 300}, &sink));
    EXPECT_FALSE(camera->start({1920, 1080}, {400, 300}, &sink)); // busy
    ASSERT_TRUE(sink.waitFor(1));
    const cv::Mat first = sink.last();
    ASSERT_TRUE(sink.waitFor(3));
    camera->stop();
    // Read once stop() has returned, then compared again three frame periods later, long enough
    // for a stream still running to add a frame.
    const int frames = sink.frames();

    // The width is the limit, as 400/1920 is less than 300/1080: the height becomes 1080 * 400 /
    // 1920 = 225.
    EXPECT_EQ(first.size(), cv::Size(400, 225)); // the resolution's shape, inside the box
    EXPECT_GT(cv::norm(first, sink.last(), cv::NORM_L1), 0);
    std::this_thread::sleep_for(VirtualCamera::kFramePeriod * 3);
    EXPECT_EQ(sink.frames(), frames); // nothing after stop()
}

TEST(VirtualCamera, GrabsFullFramesOnlyWhileStreaming) {
    auto camera = documentCamera("still");
    RecordingSink sink;
    cv::Mat frame;
    EXPECT_FALSE(camera->grabFullFrame(frame, std::chrono::milliseconds(100)));
    // The refused start must not leave the camera busy, since the next start has to succeed.
    EXPECT_FALSE(camera->start({1000, 1000}, {400, 300}, &sink)); // not one of its resolutions
    ASSERT_TRUE(camera->start({2592, 1944}, {400, 300}, &sink));
    ASSERT_TRUE(camera->grabFullFrame(frame, std::chrono::milliseconds(2000)));
    // The grabbed frame has the full resolution, whatever the preview box.
    EXPECT_EQ(frame.size(), cv::Size(2592, 1944));
    EXPECT_EQ(frame.type(), CV_8UC3);
    camera->stop();
    EXPECT_FALSE(camera->grabFullFrame(frame, std::chrono::milliseconds(100)));
}

TEST(VirtualCamera, PictureCameraShowsThePicture) {
    QTemporaryDir dir;
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    const QString path = dir.filePath("green.png");
    image.save(path);
    auto cameras = virtualCameras(path.toStdString());
    ASSERT_EQ(cameras.size(), 1u);
    RecordingSink sink;
    ASSERT_TRUE(cameras[0]->start({300, 200}, {150, 150}, &sink));
    cv::Mat frame;
    ASSERT_TRUE(cameras[0]->grabFullFrame(frame, std::chrono::milliseconds(2000)));
    ASSERT_TRUE(sink.waitFor(1));
    cameras[0]->stop();
    EXPECT_EQ(frame.size(), cv::Size(300, 200));
    // Row 100, column 150 is the middle. OpenCV holds blue first, so QColor(10, 200, 30) reads
    // back as (30, 200, 10).
    EXPECT_EQ(frame.at<cv::Vec3b>(100, 150), cv::Vec3b(30, 200, 10));
    EXPECT_EQ(sink.last().size(), cv::Size(150, 100));
}

TEST(VirtualCamera, ControlsActOnTheFrames) {
    auto camera = documentCamera("preview");
    std::vector<CameraControl> controls = camera->controls();
    // Looks in `controls` by reference, so it finds the new values once the list is read again at
    // the end. Ask it only for names that are in the list.
    const auto find = [&](const std::string& name) {
        return *std::find_if(controls.begin(), controls.end(),
                             [&](const CameraControl& c) { return c.name == name; });
    };
    const CameraControl brightness = find("Brightness");
    EXPECT_EQ(brightness.kind, CameraControl::Kind::Integer);
    EXPECT_EQ(find("Contrast").kind, CameraControl::Kind::Integer);
    EXPECT_EQ(find("Monochrome").kind, CameraControl::Kind::Boolean);
    EXPECT_EQ(find("White balance").kind, CameraControl::Kind::Menu);

    RecordingSink sink;
    ASSERT_TRUE(camera->start({640, 480}, {640, 480}, &sink));
    cv::Mat plain, brighter;
    ASSERT_TRUE(camera->grabFullFrame(plain, std::chrono::milliseconds(2000)));
    EXPECT_FALSE(camera->setControl(brightness.id, brightness.maximum + 1));
    ASSERT_TRUE(camera->setControl(brightness.id, 60));
    ASSERT_TRUE(camera->grabFullFrame(brighter, std::chrono::milliseconds(2000)));
    camera->stop();
    // Preview frames change by themselves, so a small rise would prove little; the mean of green
    // has to go up by more than 30 levels.
    EXPECT_GT(cv::mean(brighter)[1], cv::mean(plain)[1] + 30);
    controls = camera->controls();
    EXPECT_EQ(find("Brightness").value, 60);
}

TEST(CameraLook, FocusBlursThenSettlesSharp) {
    DocumentPicture picture;
    cv::Mat sharp, frame, scratch;
    picture.draw({640, 480}, 0, sharp);
    CameraLook look;
    // Each moment is handed to apply() as a time counted from here, so the test runs through more
    // than a second of focusing without waiting.
    const auto start = CameraLook::Clock::now();
    look.startFocus(start);
    const double focused = sharpness(sharp);
    struct Moment {
        int ms;
        bool blurred;
    };
    for (const Moment m :
         {Moment{100, true}, Moment{200, true}, Moment{600, true}, Moment{1100, false}}) {
        // apply() works on the frame in place, so each moment starts from a fresh sharp copy;
        // otherwise the blurs would add up.
        sharp.copyTo(frame);
        look.apply(frame, scratch, start + std::chrono::milliseconds(m.ms));
        if (m.blurred)
            EXPECT_LT(sharpness(frame), focused * 0.8) << m.ms << " ms";
        else
            EXPECT_EQ(cv::norm(frame, sharp, cv::NORM_INF), 0) << m.ms << " ms";
    }
}

// The first case is limited by the width (640 * 720 / 1280 = 360), the second by the height (300 *
// 640 / 480 = 400). The third would fit three times over but keeps its size: a preview is not
// enlarged.
TEST(VirtualCamera, PreviewSizeKeepsTheResolutionsShape) {
    struct Case {
        Resolution resolution;
        cv::Size box, expected;
    };
    for (const Case& c :
         {Case{{1280, 720}, {640, 480}, {640, 360}}, Case{{640, 480}, {1000, 300}, {400, 300}},
          Case{{320, 240}, {1000, 1000}, {320, 240}}}) {
        EXPECT_EQ(previewSizeWithin(c.resolution, c.box), c.expected);
    }
}
