// The C interface: each operation checks its arguments, turns them into the
// session's terms and its answer into a status (0 success). No exception
// crosses into the caller.
#include "pixolancer.h"
#include "session/session.h"

#include <QString>
#include <QWidget>
#include <cstring>
#include <exception>

using pixolancer::CutType;
using pixolancer::PictureOptions;
using pixolancer::Resolution;

namespace {

constexpr int kOk = 0;
constexpr int kFailed = -1;
// GetDeviceName takes no buffer size, so every caller must provide at least this many bytes.
constexpr int kNameBuffer = 100;

pixolancer::Session& session() {
    static pixolancer::Session instance;
    return instance;
}

// Passes the work's own int through, which lets counts and statuses share one wrapper, and answers
// kFailed for a standard exception.
template <typename Work> int guarded(Work&& work) {
    try {
        return work();
    } catch (const std::exception&) {
        return kFailed;
    }
}

int status(bool done) {
    return done ? kOk : kFailed;
}

// Copies `name` in the locale's 8-bit encoding, cut between characters to fit
// `size` bytes with its terminating NUL.
void copyName(const QString& name, char* out, int size) {
    QString fitted = name;
    QByteArray bytes = fitted.toLocal8Bit();
    // Drops one UTF-16 unit per turn and encodes again, because a character may take several
    // bytes. With 100 bytes, a plain ASCII name of 120 letters ends at 99 plus the NUL. The
    // comparison is >= to keep room for that NUL; size must be at least 1, or the loop would never
    // end.
    while (bytes.size() >= size) {
        fitted.chop(1);
        if (!fitted.isEmpty() && fitted.back().isHighSurrogate())
            fitted.chop(1); // half of a pair is no character
        bytes = fitted.toLocal8Bit();
    }
    std::memcpy(out, bytes.constData(), static_cast<size_t>(bytes.size()));
    out[bytes.size()] = '\0';
}

int resolutionEntry(int i, int* width, int* height, bool still) {
    // On failure neither output is written. The entry is found by its position alone: no device is
    // named here, so the session decides whose list it is.
    if (!width || !height)
        return kFailed;
    const auto found = session().resolution(i, still);
    if (!found)
        return kFailed;
    *width = found->width;
    *height = found->height;
    return kOk;
}

// The void pointer must come from a QWidget*, as static_cast does not check it. The last argument
// tells OpenDeviceEx (true) from OpenDevice (false).
int openDevice(int device, int width, int height, void* window, bool still) {
    return status(
        session().open(device, Resolution{width, height}, static_cast<QWidget*>(window), still));
}

// The edit runs inside change() and is a plain function pointer, so its lambdas can capture
// nothing; the values travel as a and b. Options with one value leave b at 0.
int changeOption(void (*edit)(PictureOptions&, int, int), int a, int b = 0) {
    session().options().change([&](PictureOptions& o) { edit(o, a, b); });
    return kOk;
}

bool validPath(const char* path) {
    return path && *path;
}

} // namespace

extern "C" {

int GetDeviceCount(void) {
    return guarded([] { return session().deviceCount(); });
}

int GetDeviceName(int device, char* name) {
    return guarded([&] {
        if (!name)
            return kFailed;
        const auto found = session().deviceName(device);
        if (!found)
            return kFailed;
        copyName(QString::fromStdString(*found), name, kNameBuffer);
        return kOk;
    });
}

int IsStillPinDevice(int device) {
    return guarded([&] {
        const auto still = session().hasStillPin(device);
        if (!still)
            return kFailed;
        // Here 0 means yes and 1 means no, with -1 when the session has no answer, so the result
        // must not be read as a C truth value.
        return *still ? 0 : 1;
    });
}

int SetStillPhotoCallBack(PxlStillPhotoCallback callback) {
    session().setStillCallback(callback);
    return kOk;
}

int GetStillResolutionCount(int device) {
    return guarded([&] { return session().resolutionCount(device, true); });
}

int GetResolutionCount(int device) {
    return guarded([&] { return session().resolutionCount(device, false); });
}

int GetStillResolution(int i, int* width, int* height) {
    return guarded([&] { return resolutionEntry(i, width, height, true); });
}

int GetResolution(int i, int* width, int* height) {
    return guarded([&] { return resolutionEntry(i, width, height, false); });
}

int OpenDevice(int device, int width, int height, void* window, int /*flags*/) {
    return guarded([&] { return openDevice(device, width, height, window, false); });
}

int OpenDeviceEx(int device, int width, int height, void* window, int /*flags*/) {
    return guarded([&] { return openDevice(device, width, height, window, true); });
}

int CloseDevice(void) {
    return guarded([] { return status(session().close()); });
}

int CaptureFromPreview(const char* path, int /*flags*/) {
    // The check runs first, so a null or empty path never reaches the session.
    return guarded([&] { return status(validPath(path) && session().captureFromPreview(path)); });
}

int CaptureFromStill(const char* path, int /*flags*/) {
    return guarded([&] { return status(validPath(path) && session().captureFromStill(path)); });
}

int AddImagePath(const char* path) {
    return guarded([&] {
        if (!validPath(path))
            return kFailed;
        session().addMergePicture(path);
        return kOk;
    });
}

int MergeImages(const char* path, int direction, int gap) {
    // Unlike in the captures, a null path is not refused here: it becomes an empty string, and the
    // session decides.
    return guarded(
        [&] { return status(session().mergePictures(path ? path : "", direction, gap)); });
}

int SetCutType(int type) {
    // Checked before the cast, since an out-of-range number would become a CutType with no name.
    if (type < 0 || type > 2)
        return kFailed;
    return changeOption([](PictureOptions& o, int t, int) { o.cutType = static_cast<CutType>(t); },
                        type);
}

int SetDelBgColor(int on) {
    return changeOption([](PictureOptions& o, int v, int) { o.removeBackground = v != 0; }, on);
}

int SetDelBlackEdge(int on) {
    return changeOption([](PictureOptions& o, int v, int) { o.removeBlackEdge = v != 0; }, on);
}

int SetIsCompressedImage(int on) {
    return changeOption([](PictureOptions& o, int v, int) { o.compressed = v != 0; }, on);
}

int SetDPI(int x, int y) {
    // JFIF keeps the density in 16 bits.
    if (x < 1 || y < 1 || x > 65535 || y > 65535)
        return kFailed;
    // Both densities are set in one edit and only after both pass, so a bad y leaves x as it was:
    // SetDPI(300, 0) changes nothing.
    return changeOption(
        [](PictureOptions& o, int dx, int dy) {
            o.dpiX = dx;
            o.dpiY = dy;
        },
        x, y);
}

int SetJpgQuality(int quality) {
    if (quality < 1 || quality > 100)
        return kFailed;
    return changeOption([](PictureOptions& o, int q, int) { o.quality = q; }, quality);
}

int SetRotateAngle(int step) {
    // A step from 0 to 3, not degrees: 90 is refused.
    if (step < 0 || step > 3)
        return kFailed;
    session().setRotation(step);
    return kOk;
}

int ManualFocus(void) {
    return guarded([] { return status(session().focus()); });
}

int ShowCameraSettingWindow(void) {
    return guarded([] { return status(session().showCameraSettings()); });
}

int PicBoxMouseDown(int x, int y) {
    // The point goes on as it comes; negative or too large values are the session's to judge.
    return guarded([&] { return status(session().mouseDown({x, y})); });
}

int PicBoxMouseMove(int x, int y) {
    return guarded([&] { return status(session().mouseMove({x, y})); });
}

int PicBoxMouseUp(int x, int y) {
    return guarded([&] { return status(session().mouseUp({x, y})); });
}

} // extern "C"
