// The live picture, as a child of the station's preview box that fills it:
// the newest frame, letterboxed on black, or a notice once the camera is gone.
// Mouse events pass through to the window below.
//
// Hands-free shooting speaks through two dynamic properties of the box (see
// pixolancer.h): the owner switches the stillness watch on and off with
// kWatchProperty, and the view counts every page that has come to lie still
// in kSettledProperty, so the owner sees a QEvent::DynamicPropertyChange.
#pragma once

#include "pixolancer.h"

#include <QWidget>
#include <memory>
#include <opencv2/core.hpp>

namespace pixolancer {

class FrameSlot;

class LiveView final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kLostNotice = "Camera disconnected";
    static constexpr const char* kWatchProperty = PXL_WATCH_STILLNESS_PROPERTY;
    static constexpr const char* kSettledProperty = PXL_STILL_PAGES_PROPERTY;

    LiveView(QWidget* box, std::shared_ptr<FrameSlot> slot);
    ~LiveView() override;

    // Queued from the capture thread by the slot.
    void showPendingFrame();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followWatchProperty();

    const std::shared_ptr<FrameSlot> slot_;
    cv::Mat front_;
    bool lost_ = false;
};

} // namespace pixolancer
