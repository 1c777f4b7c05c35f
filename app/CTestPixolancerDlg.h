// The station's one window: every control, the handlers the message map
// routes to, and start-up and shut-down. Handlers are defined in the folder
// of the subsystem that owns them (capture/, shooting/, gallery/).
#pragma once

#include "app/message_map.h"

#include <QBasicTimer>
#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <atomic>
#include <memory>

class CaptureLibrary;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class PhotoTrigger;
class AutoShooting;

class CTestPixolancerDlg : public QDialog {
    Q_OBJECT

public:
    explicit CTestPixolancerDlg(CaptureLibrary& library, QWidget* parent = nullptr);
    ~CTestPixolancerDlg() override;

    CaptureLibrary& library() const { return m_library; }
    // The control with the template id, or nullptr.
    QWidget* GetDlgItem(int id) const;
    bool IsDlgButtonChecked(int id) const;
    void CheckDlgButton(int id, bool checked);

    // Start-up and shut-down (app/). Start-up gives false when the dialog
    // was ended meanwhile (a termination signal during a device message).
    bool OnInitDialog();
    void OnDestroy();

    // Window messages of the dialog itself (app/).
    void OnSysCommand(int command);
    void OnPaint();
    void OnQueryDragIcon();
    void OnSetCursor();
    void OnSize();

    // Device and resolution selection (capture/).
    int FillDeviceList();
    int FillResolutionList();
    int OpenSelectedDevice();
    void OnCbnSelchangeDevice();
    void OnCbnSelchangeResolution();

    // Picture options (capture/).
    void OnBnClickedNoCrop();
    void OnBnClickedAutoCrop();
    void OnBnClickedManualCrop();
    void OnBnClickedAutoCutting();
    void OnBnClickedDelBgColor();
    void OnBnClickedDelBlackEdge();
    void OnNMCustomdrawQuality();
    void OnBnClickedCompression();
    void OnBnClickedRotateLeft();
    void OnBnClickedRotateRight();
    void OnBnClickedFocus();
    void OnBnClickedHardwareSetup();
    void OnEnChangeDpi();

    // Mouse over the preview box, in dialog client coordinates (capture/).
    void OnMouseMove(Qt::MouseButtons buttons, QPoint point);
    void OnLButtonDown(Qt::MouseButtons buttons, QPoint point);
    void OnLButtonUp(Qt::MouseButtons buttons, QPoint point);

    // Shooting, merge, trigger, completion and submit (shooting/).
    // True when the photograph was taken or, for a still pin, is under way.
    bool OnShoot();
    void OnBnClickedImageMerge();
    void OnBnClickedLevel();
    void OnBnClickedVertical();
    void OnTimer(int id);
    void OnBnClickedSubmit();
    void SetTimer(int id, int milliseconds);
    void KillTimer(int id);
    // Whether timer 1 still waits for a still photo.
    bool StillShotAwaited() const { return m_timer1.isActive(); }
    AutoShooting& autoShooting() const { return *m_autoShooting; }

    // Gallery (gallery/).
    void AddImageToGallery(QString path);
    void OnNMDblclkListImages(int item);
    void OnBnClickedSelectAll();
    void OnBnClickedDelete();

    // Controls bound by id, as the template names them.
    QIcon m_hIcon;
    QComboBox* m_cbDevice = nullptr;
    QComboBox* m_cbResolution = nullptr;
    QListWidget* m_listImages = nullptr;
    QList<QPixmap> m_imageList; // gallery thumbnails, in row order
    QLineEdit* m_editDpi = nullptr;
    QLabel* m_staticShooting = nullptr;
    QPushButton* m_btnShoot = nullptr;
    QSlider* m_sliderQuality = nullptr;
    QLabel* m_staticQuality = nullptr;

    // Ends the dialog as OK (Enter, "Submit", a finished remote shot).
    void OnOK() { accept(); }
    void OnCancel() { reject(); }

    // Routes a window message or notification through the message map.
    void route(Message message, int control, const MessageArgs& args = {});

protected:
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void connectMessageMap();

    CaptureLibrary& m_library;
    QHash<int, QWidget*> m_controls;
    QBasicTimer m_timer1;
    bool m_destroyed = false;
    std::unique_ptr<PhotoTrigger> m_photoTrigger;
    std::unique_ptr<AutoShooting> m_autoShooting;
};
