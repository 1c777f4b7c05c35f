/*
 * Paints what the slot delivers: its queued calls run showPendingFrame, which collects settled
 * pages, the waiting frame and the lost state, and requests a repaint only when the picture or
 * that state changed. An event filter on the parent box keeps geometry and the watch switch in
 * step, and resizeEvent passes the new size to the slot.
 */
#include "live_view.h"

#include "view/frame_slot.h"
#include "view/letterbox.h"

#include <QEvent>
#include <QImage>
#include <QPainter>

namespace pixolancer {

LiveView::LiveView(QWidget* box, std::shared_ptr<FrameSlot> slot)
    : QWidget(box), slot_(std::move(slot)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(box->rect());
    box->installEventFilter(this);
    // Qt holds back a hidden widget's resize event until it is shown, so the size is passed on
    // here.
    slot_->setBoxSize({width(), height()});
    followWatchProperty();
    slot_->attach(this);
    show();
}

LiveView::~LiveView() {
    // The slot is shared and may outlive the view; after this it queues no more calls to it.
    slot_->attach(nullptr);
}

void LiveView::followWatchProperty() {
    slot_->setWatching(parentWidget()->property(kWatchProperty).toBool());
}

void LiveView::showPendingFrame() {
    if (const int settled = slot_->takeSettledPages()) {
        QWidget* box = parentWidget();
        // Adds to the running count: 3 with 2 newly settled pages becomes 5.
        box->setProperty(kSettledProperty, box->property(kSettledProperty).toInt() + settled);
    }
    const bool fresh = slot_->take(front_);
    const bool lost = slot_->lost();
    if (fresh || lost != lost_) {
        lost_ = lost;
        update();
    }
}

void LiveView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // With WA_OpaquePaintEvent Qt does not clear the background, so every pixel must be painted
    // here.
    painter.fillRect(rect(), Qt::black);
    if (!front_.empty()) {
        const QImage picture(front_.data, front_.cols, front_.rows,
                             static_cast<qsizetype>(front_.step), QImage::Format_BGR888);
        // Fitted again, since the frame may have been scaled for an earlier box size.
        const cv::Rect target = letterbox(front_.size(), {width(), height()});
        painter.drawImage(QRect(target.x, target.y, target.width, target.height), picture);
    }
    if (lost_) {
        painter.fillRect(rect(), QColor(0, 0, 0, 160));
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPointSizeF(font.pointSizeF() * 1.6);
        painter.setFont(font);
        painter.drawText(rect(), Qt::AlignCenter, tr(kLostNotice));
    }
}

void LiveView::resizeEvent(QResizeEvent* event) {
    slot_->setBoxSize({width(), height()});
    QWidget::resizeEvent(event);
}

bool LiveView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    if (watched == parent() && event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == kWatchProperty)
        followWatchProperty();
    return QWidget::eventFilter(watched, event);
}

} // namespace pixolancer
