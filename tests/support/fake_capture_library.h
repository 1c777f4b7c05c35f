// A scriptable stand-in for the capture library: devices, names,
// still pins, resolution lists with unreadable entries, refused opens. It
// records every call, in order, as text such as "OpenDevice(0,1920,1080,1)".
#pragma once

#include "capture/capture_library.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>

struct FakeResolution {
    int width = 0;
    int height = 0;
    int status = 0; // non-zero: the entry cannot be read
};

struct FakeDevice {
    QString name;
    int nameStatus = 0;    // non-zero: the name cannot be read
    bool stillPin = false; // IsStillPinDevice answers 0
    QList<FakeResolution> resolutions;
    int openStatus = 0;
};

class FakeCaptureLibrary : public CaptureLibrary {
public:
    QList<FakeDevice> devices;
    int deviceCountOverride = -1; // >= 0: GetDeviceCount answers this
    int captureStatus = 0;        // CaptureFromPreview's answer; non-zero writes nothing
                                  // (and a file that cannot be written makes it fail)
    bool captureWritesFile = true;
    int mergeStatus = 0; // MergeImages' answer; non-zero writes nothing
    StillPhotoCallback stillCallback = nullptr;
    QStringList pendingStillPaths; // CaptureFromStill paths not yet delivered
    int stillCaptureStatus = 0;    // CaptureFromStill's answer; non-zero: nothing pending
    // Runs inside CaptureFromStill, with its path, after it was recorded.
    std::function<void(const QString& path)> onCaptureFromStill;
    // Runs inside OpenDevice and OpenDeviceEx.
    std::function<void()> onOpenDevice;

    // The calls made so far, and those that start with `prefix`.
    QStringList calls() const;
    QStringList callsStartingWith(const QString& prefix) const;
    void clearCalls();

    int GetDeviceCount() override;
    int GetDeviceName(int device, char* name) override;
    int IsStillPinDevice(int device) override;
    int SetStillPhotoCallBack(StillPhotoCallback callback) override;
    int GetStillResolutionCount(int device) override;
    int GetResolutionCount(int device) override;
    int GetStillResolution(int i, int* width, int* height) override;
    int GetResolution(int i, int* width, int* height) override;
    int OpenDevice(int device, int width, int height, QWidget* window, int flags) override;
    int OpenDeviceEx(int device, int width, int height, QWidget* window, int flags) override;
    int CloseDevice() override;
    int CaptureFromPreview(const char* path, int flags) override;
    int CaptureFromStill(const char* path, int flags) override;
    int AddImagePath(const char* path) override;
    int MergeImages(const char* path, int direction, int gap) override;
    int SetCutType(int type) override;
    int SetDelBgColor(int on) override;
    int SetDelBlackEdge(int on) override;
    int SetIsCompressedImage(int on) override;
    int SetDPI(int x, int y) override;
    int SetJpgQuality(int quality) override;
    int SetRotateAngle(int step) override;
    int ManualFocus() override;
    int ShowCameraSettingWindow() override;
    int PicBoxMouseDown(int x, int y) override;
    int PicBoxMouseMove(int x, int y) override;
    int PicBoxMouseUp(int x, int y) override;

private:
    void record(const QString& call);
    int getEntry(int i, int* width, int* height);

    mutable std::mutex m_mutex; // calls may come from the trigger thread too
    QStringList m_calls;
    int m_countedDevice = -1;
};

// Writes a small real JPEG at `path`, whole or not at all, as the library does.
bool writeTestJpeg(const QString& path, int width = 64, int height = 48,
                   Qt::GlobalColor colour = Qt::darkCyan);
