/*
 * Plays the capture library from values that a test sets on the object, and notes each call as
 * text before answering it. Resolution queries depend on order: a count call selects the device
 * whose list the later entry calls read. Captures and merges write real JPEG files, so the station
 * finds photos on disk as it would with a camera. The mutex guards the call list and the adding of
 * pending still paths, but not the scripted values, which are best set before other threads call
 * in.
 */
#include "fake_capture_library.h"

#include <QImage>
#include <QSaveFile>

bool writeTestJpeg(const QString& path, int width, int height, Qt::GlobalColor colour) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place at commit(). If a step before that
    // fails, nothing new appears at the path.
    return file.open(QIODevice::WriteOnly) && image.save(&file, "JPG") && file.flush() &&
           file.commit();
}

QStringList FakeCaptureLibrary::calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

QStringList FakeCaptureLibrary::callsStartingWith(const QString& prefix) const {
    QStringList matching;
    // Walks a copy made under the lock. The match is on plain text, so "GetResolution" also finds
    // "GetResolutionCount(0)"; add the bracket to tell them apart.
    for (const QString& call : calls())
        if (call.startsWith(prefix))
            matching << call;
    return matching;
}

void FakeCaptureLibrary::clearCalls() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

void FakeCaptureLibrary::record(const QString& call) {
    std::lock_guard lock(m_mutex);
    m_calls << call;
}

int FakeCaptureLibrary::GetDeviceCount() {
    record("GetDeviceCount()");
    // An override of 0 counts as an answer too. One above the list's size announces devices whose
    // names then can't be read.
    return deviceCountOverride >= 0 ? deviceCountOverride : int(devices.size());
}

int FakeCaptureLibrary::GetDeviceName(int device, char* name) {
    record(QString("GetDeviceName(%1)").arg(device));
    if (device < 0 || device >= devices.size() || devices[device].nameStatus != 0)
        return -1;
    // At most 99 bytes plus the terminator are written, so the caller's buffer needs room for 100.
    const QByteArray bytes = devices[device].name.toLocal8Bit().left(99);
    std::copy(bytes.begin(), bytes.end(), name);
    name[bytes.size()] = '\0';
    return 0;
}

int FakeCaptureLibrary::IsStillPinDevice(int device) {
    record(QString("IsStillPinDevice(%1)").arg(device));
    // 0 means yes here; an unknown device answers 1, like one without a still pin.
    return device >= 0 && device < devices.size() && devices[device].stillPin ? 0 : 1;
}

int FakeCaptureLibrary::SetStillPhotoCallBack(StillPhotoCallback callback) {
    record("SetStillPhotoCallBack()");
    stillCallback = callback;
    return 0;
}

int FakeCaptureLibrary::GetStillResolutionCount(int device) {
    record(QString("GetStillResolutionCount(%1)").arg(device));
    // Kept even when the device is out of range; getEntry then refuses every entry. Both count
    // methods share this field, so the latest count decides.
    m_countedDevice = device;
    return device >= 0 && device < devices.size() ? int(devices[device].resolutions.size()) : 0;
}

int FakeCaptureLibrary::GetResolutionCount(int device) {
    record(QString("GetResolutionCount(%1)").arg(device));
    m_countedDevice = device;
    return device >= 0 && device < devices.size() ? int(devices[device].resolutions.size()) : 0;
}

int FakeCaptureLibrary::getEntry(int i, int* width, int* height) {
    if (m_countedDevice < 0 || m_countedDevice >= devices.size())
        return -1;
    const auto& list = devices[m_countedDevice].resolutions;
    // On -1 width and height are left untouched.
    if (i < 0 || i >= list.size() || list[i].status != 0)
        return -1;
    *width = list[i].width;
    *height = list[i].height;
    return 0;
}

int FakeCaptureLibrary::GetStillResolution(int i, int* width, int* height) {
    record(QString("GetStillResolution(%1)").arg(i));
    return getEntry(i, width, height);
}

int FakeCaptureLibrary::GetResolution(int i, int* width, int* height) {
    record(QString("GetResolution(%1)").arg(i));
    return getEntry(i, width, height);
}

int FakeCaptureLibrary::OpenDevice(int device, int width, int height, QWidget*, int flags) {
    record(QString("OpenDevice(%1,%2,%3,%4)").arg(device).arg(width).arg(height).arg(flags));
    // Runs before the answer is given, so also for an open that will be refused.
    if (onOpenDevice)
        onOpenDevice();
    return device >= 0 && device < devices.size() ? devices[device].openStatus : -1;
}

int FakeCaptureLibrary::OpenDeviceEx(int device, int width, int height, QWidget*, int flags) {
    record(QString("OpenDeviceEx(%1,%2,%3,%4)").arg(device).arg(width).arg(height).arg(flags));
    if (onOpenDevice)
        onOpenDevice();
    return device >= 0 && device < devices.size() ? devices[device].openStatus : -1;
}

int FakeCaptureLibrary::CloseDevice() {
    record("CloseDevice()");
    return 0;
}

int FakeCaptureLibrary::CaptureFromPreview(const char* path, int flags) {
    const QString file = QString::fromLocal8Bit(path);
    record(QString("CaptureFromPreview(%1,%2)").arg(file).arg(flags));
    // A scripted failure writes nothing. With captureWritesFile off, the call answers 0 although
    // no file exists.
    if (captureStatus == 0 && captureWritesFile && !writeTestJpeg(file))
        return -1;
    return captureStatus;
}

int FakeCaptureLibrary::CaptureFromStill(const char* path, int flags) {
    const QString file = QString::fromLocal8Bit(path);
    record(QString("CaptureFromStill(%1,%2)").arg(file).arg(flags));
    if (stillCaptureStatus != 0)
        return stillCaptureStatus;
    {
        // The lock ends with this block, before the hook runs. The hook can then call calls()
        // without deadlock, and already finds its path pending.
        std::lock_guard lock(m_mutex);
        pendingStillPaths << file;
    }
    if (onCaptureFromStill)
        onCaptureFromStill(file);
    return 0;
}

int FakeCaptureLibrary::AddImagePath(const char* path) {
    record(QString("AddImagePath(%1)").arg(QString::fromLocal8Bit(path)));
    return 0;
}

int FakeCaptureLibrary::MergeImages(const char* path, int direction, int gap) {
    const QString file = QString::fromLocal8Bit(path);
    record(QString("MergeImages(%1,%2,%3)").arg(file).arg(direction).arg(gap));
    // 128 by 48 is two default test photos side by side, whatever the direction.
    if (mergeStatus == 0)
        writeTestJpeg(file, 128, 48);
    return mergeStatus;
}

// #name turns the method's name into the start of the recorded text, so SetDPI(300, 300) is noted
// as "SetDPI(300,300)".
#define FAKE_OPTION_1(name)                                                                        \
    int FakeCaptureLibrary::name(int a) {                                                          \
        record(QString(#name "(%1)").arg(a));                                                      \
        return 0;                                                                                  \
    }
#define FAKE_OPTION_2(name)                                                                        \
    int FakeCaptureLibrary::name(int a, int b) {                                                   \
        record(QString(#name "(%1,%2)").arg(a).arg(b));                                            \
        return 0;                                                                                  \
    }

FAKE_OPTION_1(SetCutType)
FAKE_OPTION_1(SetDelBgColor)
FAKE_OPTION_1(SetDelBlackEdge)
FAKE_OPTION_1(SetIsCompressedImage)
FAKE_OPTION_2(SetDPI)
FAKE_OPTION_1(SetJpgQuality)
FAKE_OPTION_1(SetRotateAngle)
FAKE_OPTION_2(PicBoxMouseDown)
FAKE_OPTION_2(PicBoxMouseMove)
FAKE_OPTION_2(PicBoxMouseUp)

int FakeCaptureLibrary::ManualFocus() {
    record("ManualFocus()");
    return 0;
}

int FakeCaptureLibrary::ShowCameraSettingWindow() {
    record("ShowCameraSettingWindow()");
    return 0;
}
