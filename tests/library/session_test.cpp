#include "devices/virtual/virtual_camera_list.h"
#include "session/session.h"
#include "test_application.h"

#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <new>
#include <utility>

using namespace pixolancer;

namespace {

// A virtual camera that can be unplugged while it streams.
class UnpluggableCamera final : public CaptureDevice {
public:
    UnpluggableCamera() : inner_(std::move(virtualCameras("preview").front())) {}

    void unplug() {
        inner_->stop();
        sink_->deviceLost();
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
        return inner_->grabFullFrame(bgr, timeout);
    }

private:
    std::unique_ptr<CaptureDevice> inner_;
    FrameSink* sink_ = nullptr;
    bool streaming_ = false;
};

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
