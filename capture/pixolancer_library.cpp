/*
 * Adapts the capture library's flat C functions to the CaptureLibrary interface, so that callers
 * depend on an object and not on global functions. Each method hands its arguments on unchanged
 * and returns the function's status as it came; nothing is checked, cached or translated here. The
 * object holds no data, so whatever a call leaves behind lives on the library's side and is common
 * to all users.
 */
#include "capture/capture_library.h"

#include <pixolancer.h>

namespace {

class PixolancerLibrary final : public CaptureLibrary {
public:
    // The leading :: is essential: inside the class the plain name finds the method itself, which
    // would then call itself without end.
    int GetDeviceCount() override { return ::GetDeviceCount(); }
    int GetDeviceName(int device, char* name) override { return ::GetDeviceName(device, name); }
    int IsStillPinDevice(int device) override { return ::IsStillPinDevice(device); }
    int SetStillPhotoCallBack(StillPhotoCallback callback) override {
        return ::SetStillPhotoCallBack(callback);
    }
    int GetStillResolutionCount(int device) override { return ::GetStillResolutionCount(device); }
    int GetResolutionCount(int device) override { return ::GetResolutionCount(device); }
    int GetStillResolution(int i, int* width, int* height) override {
        return ::GetStillResolution(i, width, height);
    }
    int GetResolution(int i, int* width, int* height) override {
        return ::GetResolution(i, width, height);
    }
    // The window reaches the C side as a void pointer made from exactly a QWidget*, which is the
    // type openDevice casts it back to; a pointer of another type must not be passed in its place.
    int OpenDevice(int device, int width, int height, QWidget* window, int flags) override {
        return ::OpenDevice(device, width, height, window, flags);
    }
    int OpenDeviceEx(int device, int width, int height, QWidget* window, int flags) override {
        return ::OpenDeviceEx(device, width, height, window, flags);
    }
    int CloseDevice() override { return ::CloseDevice(); }
    int CaptureFromPreview(const char* path, int flags) override {
        return ::CaptureFromPreview(path, flags);
    }
    int CaptureFromStill(const char* path, int flags) override {
        return ::CaptureFromStill(path, flags);
    }
    int AddImagePath(const char* path) override { return ::AddImagePath(path); }
    int MergeImages(const char* path, int direction, int gap) override {
        return ::MergeImages(path, direction, gap);
    }
    int SetCutType(int type) override { return ::SetCutType(type); }
    int SetDelBgColor(int on) override { return ::SetDelBgColor(on); }
    int SetDelBlackEdge(int on) override { return ::SetDelBlackEdge(on); }
    int SetIsCompressedImage(int on) override { return ::SetIsCompressedImage(on); }
    int SetDPI(int x, int y) override { return ::SetDPI(x, y); }
    int SetJpgQuality(int quality) override { return ::SetJpgQuality(quality); }
    int SetRotateAngle(int step) override { return ::SetRotateAngle(step); }
    int ManualFocus() override { return ::ManualFocus(); }
    int ShowCameraSettingWindow() override { return ::ShowCameraSettingWindow(); }
    int PicBoxMouseDown(int x, int y) override { return ::PicBoxMouseDown(x, y); }
    int PicBoxMouseMove(int x, int y) override { return ::PicBoxMouseMove(x, y); }
    int PicBoxMouseUp(int x, int y) override { return ::PicBoxMouseUp(x, y); }
};

} // namespace

CaptureLibrary& pixolancerLibrary() {
    // Built on the first call and shared by every later one.
    static PixolancerLibrary library;
    return library;
}
