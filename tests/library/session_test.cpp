#include "devices/virtual/virtual_camera_list.h"
#include "session/session.h"
#include "test_application.h"
#include "view/live_view.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <new>
#include <utility>

using namespace pixolancer;

namespace {

// A virtual camera that can be unplugged while it streams, and whose full
// frames can be held back, as a slow camera's are.
class UnpluggableCamera final : public CaptureDevice {
public:
    UnpluggableCamera() : inner_(std::move(virtualCameras("preview").front())) {}

    void unplug() {
        inner_->stop();
        sink_->deviceLost();
    }
    void holdFrames(bool hold) {
        {
            std::lock_guard lock(mutex_);
            held_ = hold;
        }
        released_.notify_all();
    }
    bool grabbing() {
        std::lock_guard lock(mutex_);
        return grabbing_;
    }

    std::string name() const override { return inner_->name(); }
    bool hasStillPin() const override { return inner_->hasStillPin(); }
    std::vector<Resolution> previewResolutions() const override {
        return inner_->previewResolutions();
    }
    std::vector<Resolution> stillResolutions() const override { return inner_->stillResolutions(); }
    // How the next start goes wrong, once.
    enum class StartFault { None, Refuse, ThrowOnceStreaming };
    StartFault fault = StartFault::None;
    bool streaming() const { return streaming_; }

    bool start(Resolution resolution, cv::Size preview, FrameSink* sink) override {
        const StartFault now = std::exchange(fault, StartFault::None);
        if (now == StartFault::Refuse)
            return false;
        sink_ = sink;
        streaming_ = inner_->start(resolution, preview, sink);
        if (now == StartFault::ThrowOnceStreaming)
            throw std::bad_alloc();
        return streaming_;
    }
    void stop() override {
        inner_->stop();
        streaming_ = false;
    }
    bool grabFullFrame(cv::Mat& bgr, std::chrono::milliseconds timeout) override {
        {
            std::unique_lock lock(mutex_);
            grabbing_ = true;
            released_.wait(lock, [&] { return !held_; });
            grabbing_ = false;
        }
        return inner_->grabFullFrame(bgr, timeout);
    }

private:
    std::unique_ptr<CaptureDevice> inner_;
    FrameSink* sink_ = nullptr;
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    bool grabbing_ = false;
    bool streaming_ = false;
};

// Waits for work that should be done at once; a generous bound only keeps a
// failing test from hanging.
template <typename T> bool finishes(std::future<T>& work) {
    return work.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

class SessionTest : public ::testing::Test {
protected:
    SessionTest()
        : application_(testApplication()), session_([this] {
              std::vector<std::unique_ptr<CaptureDevice>> devices;
              auto camera = std::make_unique<UnpluggableCamera>();
              camera_ = camera.get();
              devices.push_back(std::move(camera));
              return devices;
          }) {
        box_.resize(400, 300);
        box_.show();
    }

    // The mouse reaches the picture once a frame has been shown.
    void openAndWaitForPicture(Resolution resolution) {
        ASSERT_TRUE(session_.open(0, resolution, &box_, false));
        ASSERT_TRUE(QTest::qWaitFor([&] { return session_.mouseMove({0, 0}); }));
    }

    std::string photoPath(const char* name) const { return dir_.filePath(name).toStdString(); }

    QApplication& application_;
    QTemporaryDir dir_;
    QWidget box_;
    UnpluggableCamera* camera_ = nullptr;
    Session session_;
};

} // namespace

TEST_F(SessionTest, LostCameraSaysSoAndTakesNoPhotos) {
    ASSERT_EQ(session_.deviceCount(), 1);
    ASSERT_TRUE(session_.open(0, {640, 480}, &box_, false));
    ASSERT_TRUE(session_.captureFromPreview(photoPath("before.jpg")));

    const auto centre = [&] { return box_.grab().toImage().pixel(200, 150); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return qGray(centre()) > 100; })); // the page
    camera_->unplug();
    ASSERT_TRUE(QTest::qWaitFor([&] { return qGray(centre()) < 100; })); // dimmed, with the notice

    EXPECT_FALSE(session_.captureFromPreview(photoPath("after.jpg")));
    EXPECT_FALSE(session_.captureFromStill(photoPath("still.jpg")));
    EXPECT_FALSE(QFile::exists(dir_.filePath("after.jpg")));
    EXPECT_TRUE(session_.close());
    EXPECT_FALSE(session_.isOpen());
}

// An open that fails at the camera's start leaves nothing behind: no stream
// writing into what the session gave it, no live view, nothing open.
TEST_F(SessionTest, FailedStartIsUndoneWhole) {
    using Fault = UnpluggableCamera::StartFault;
    ASSERT_EQ(session_.deviceCount(), 1);
    for (const Fault fault : {Fault::Refuse, Fault::ThrowOnceStreaming}) {
        SCOPED_TRACE(int(fault));
        camera_->fault = fault;
        if (fault == Fault::Refuse)
            EXPECT_FALSE(session_.open(0, {640, 480}, &box_, false));
        else
            EXPECT_THROW(session_.open(0, {640, 480}, &box_, false), std::bad_alloc);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(camera_->streaming());
        EXPECT_FALSE(session_.isOpen());
        EXPECT_TRUE(box_.findChildren<QWidget*>().isEmpty());
        EXPECT_FALSE(session_.captureFromPreview(photoPath("refused.jpg")));
    }
    ASSERT_TRUE(session_.open(0, {640, 480}, &box_, false));
    EXPECT_TRUE(session_.captureFromPreview(photoPath("after.jpg")));
    EXPECT_TRUE(session_.close());
}

TEST_F(SessionTest, DraggedFrameIsKeptAsSharesOfThePicture) {
    session_.options().change([](PictureOptions& o) { o.cutType = CutType::Manual; });
    openAndWaitForPicture({1280, 720}); // shown 400x225 at y 37 in the 400x300 box

    ASSERT_TRUE(session_.mouseDown({100, 10})); // on the bar: clamped to the top edge
    ASSERT_TRUE(session_.mouseMove({200, 100}));
    ASSERT_TRUE(session_.mouseUp({300, 149}));
    auto frame = session_.options().snapshot().manualFrame;
    ASSERT_TRUE(frame);
    EXPECT_NEAR(frame->x, 0.25, 1e-9);
    EXPECT_NEAR(frame->y, 0.0, 1e-9);
    EXPECT_NEAR(frame->width, 0.5, 1e-9);
    EXPECT_NEAR(frame->height, 112.0 / 225, 1e-9);

    // A click is no frame: the one dragged stays.
    session_.mouseDown({50, 50});
    session_.mouseUp({50, 50});
    EXPECT_EQ(session_.options().snapshot().manualFrame, frame);

    // Turning the picture turns the frame with it.
    session_.setRotation(1);
    const cv::Rect2d turned = *session_.options().snapshot().manualFrame;
    EXPECT_NEAR(turned.x, 1.0 - 112.0 / 225, 1e-9);
    EXPECT_NEAR(turned.y, 0.25, 1e-9);
    EXPECT_NEAR(turned.width, 112.0 / 225, 1e-9);
    EXPECT_NEAR(turned.height, 0.5, 1e-9);
}

TEST_F(SessionTest, DraggingOutsideManualCropLeavesNoFrame) {
    openAndWaitForPicture({640, 480});
    session_.mouseDown({10, 10});
    session_.mouseUp({300, 200});
    EXPECT_FALSE(session_.options().snapshot().manualFrame);
}

TEST_F(SessionTest, MouseNeedsAnOpenDevice) {
    EXPECT_FALSE(session_.mouseDown({10, 10}));
    EXPECT_FALSE(session_.focus());
}

TEST_F(SessionTest, PhotographBeingTakenLeavesTheLibraryFreeForTheGuiThread) {
    openAndWaitForPicture({1280, 720});
    camera_->holdFrames(true);
    ASSERT_TRUE(session_.captureFromStill(photoPath("first.jpg")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera_->grabbing(); }, 10000));

    // What a clerk does meanwhile: moves the mouse, focuses, clicks again.
    auto meanwhile = std::async(std::launch::async, [&] {
        return session_.mouseDown({10, 10}) && session_.mouseMove({50, 40}) &&
               session_.mouseUp({90, 80}) && session_.focus() &&
               session_.captureFromStill(photoPath("second.jpg")) && session_.isOpen();
    });
    ASSERT_TRUE(finishes(meanwhile));
    EXPECT_TRUE(meanwhile.get());
    EXPECT_TRUE(camera_->grabbing()); // the first shot is still waiting for its frame

    camera_->holdFrames(false);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return QFile::exists(dir_.filePath("first.jpg")) &&
                   QFile::exists(dir_.filePath("second.jpg"));
        },
        10000));
    EXPECT_TRUE(session_.close());
}

TEST_F(SessionTest, CloseWaitsForThePhotographBeingTaken) {
    openAndWaitForPicture({640, 480});
    camera_->holdFrames(true);
    auto photo = std::async(std::launch::async,
                            [&] { return session_.captureFromPreview(photoPath("late.jpg")); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera_->grabbing(); }, 10000));
    auto closed = std::async(std::launch::async, [&] { return session_.close(); });
    EXPECT_EQ(closed.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);

    camera_->holdFrames(false);
    ASSERT_TRUE(finishes(photo));
    ASSERT_TRUE(finishes(closed));
    EXPECT_TRUE(photo.get());
    EXPECT_TRUE(closed.get());
    EXPECT_FALSE(QImage(dir_.filePath("late.jpg")).isNull());
}

TEST_F(SessionTest, ShotsRightAfterOpeningGetTheCamerasPicture) {
    // Closed again while its buffers are still being made, then opened for good.
    ASSERT_TRUE(session_.open(0, {1920, 1080}, &box_, false));
    ASSERT_TRUE(session_.close());
    ASSERT_TRUE(session_.open(0, {1920, 1080}, &box_, false));
    ASSERT_TRUE(session_.captureFromPreview(photoPath("first.jpg")));

    const QImage photo(dir_.filePath("first.jpg"));
    ASSERT_EQ(photo.size(), QSize(1920, 1080));
    // The camera's page, not the blank frame the buffers were made with.
    const QImage grey = photo.convertToFormat(QImage::Format_Grayscale8);
    int darkest = 255, lightest = 0;
    for (int y = 0; y < grey.height(); y += 8) {
        for (int x = 0; x < grey.width(); x += 8) {
            darkest = std::min(darkest, qGray(grey.pixel(x, y)));
            lightest = std::max(lightest, qGray(grey.pixel(x, y)));
        }
    }
    EXPECT_GT(lightest - darkest, 80);
    EXPECT_TRUE(session_.close());
}

struct WatchedPage {
    const char* title;
    bool photographedAtOnce;
    int pagesSettled;
};

class SessionWatch : public SessionTest, public ::testing::WithParamInterface<WatchedPage> {};

// The document camera's page lies still from the start: it is reported once,
// unless a photograph of it was taken meanwhile, by whatever means.
TEST_P(SessionWatch, PageLyingStillIsReportedOnceUnlessPhotographed) {
    box_.setProperty(LiveView::kWatchProperty, true);
    ASSERT_TRUE(session_.open(0, {640, 480}, &box_, false));
    if (GetParam().photographedAtOnce)
        ASSERT_TRUE(session_.captureFromPreview(photoPath("clicked.jpg")));
    QTest::qWait(2500); // three times the settling time
    EXPECT_EQ(box_.property(LiveView::kSettledProperty).toInt(), GetParam().pagesSettled);
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionWatch,
                         ::testing::Values(WatchedPage{"left_to_the_watch", false, 1},
                                           WatchedPage{"photographed_at_once", true, 0}),
                         [](const auto& info) { return std::string(info.param.title); });
