// Mouse over the preview box, forwarded to the library for the manual crop
// frame, in coordinates relative to the box (its right and bottom edges included).
#include "app/CTestPixolancerDlg.h"
#include "capture/capture_library.h"

namespace {

// The point relative to the box's top-left corner, or false outside it.
bool toPreviewBox(const QWidget* box, QPoint point, QPoint* inBox) {
    const QRect r = box->geometry();
    const int right = r.x() + r.width(); // Windows rectangles end one past the last pixel
    const int bottom = r.y() + r.height();
    if (point.x() < r.x() || point.x() > right || point.y() < r.y() || point.y() > bottom)
        return false;
    *inBox = point - r.topLeft();
    return true;
}

} // namespace

void CTestPixolancerDlg::OnMouseMove(Qt::MouseButtons, QPoint point) {
    QPoint p;
    if (toPreviewBox(GetDlgItem(1002), point, &p))
        m_library.PicBoxMouseMove(p.x(), p.y());
}

void CTestPixolancerDlg::OnLButtonDown(Qt::MouseButtons, QPoint point) {
    QPoint p;
    if (toPreviewBox(GetDlgItem(1002), point, &p))
        m_library.PicBoxMouseDown(p.x(), p.y());
}

void CTestPixolancerDlg::OnLButtonUp(Qt::MouseButtons, QPoint point) {
    QPoint p;
    if (toPreviewBox(GetDlgItem(1002), point, &p))
        m_library.PicBoxMouseUp(p.x(), p.y());
}
