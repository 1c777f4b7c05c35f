// The live picture, as a child of the station's preview box that fills it:
// the newest frame, letterboxed on black, or a notice once the camera is gone.
// Mouse events pass through to the window below.
#pragma once

#include <QWidget>
#include <memory>
#include <opencv2/core.hpp>

namespace pixolancer {

class FrameSlot;

class LiveView final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kLostNotice = "Camera disconnected";

    LiveView(QWidget* box, std::shared_ptr<FrameSlot> slot);
    ~LiveView() override;

    // Queued from the capture thread by the slot.
    void showPendingFrame();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const std::shared_ptr<FrameSlot> slot_;
    cv::Mat front_;
    bool lost_ = false;
};

} // namespace pixolancer
