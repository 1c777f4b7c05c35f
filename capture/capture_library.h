// The station's one way to the capture library. The real library sits
// behind PixolancerLibrary; tests put a scripted fake in its place.
#pragma once

class QWidget;

using StillPhotoCallback = int (*)(const char* path);

class CaptureLibrary {
public:
    virtual ~CaptureLibrary() = default;

    virtual int GetDeviceCount() = 0;
    virtual int GetDeviceName(int device, char* name) = 0; // 100-byte buffer
    virtual int IsStillPinDevice(int device) = 0;
    virtual int SetStillPhotoCallBack(StillPhotoCallback callback) = 0;
    virtual int GetStillResolutionCount(int device) = 0;
    virtual int GetResolutionCount(int device) = 0;
    virtual int GetStillResolution(int i, int* width, int* height) = 0;
    virtual int GetResolution(int i, int* width, int* height) = 0;
    virtual int OpenDevice(int device, int width, int height, QWidget* window, int flags) = 0;
    virtual int OpenDeviceEx(int device, int width, int height, QWidget* window, int flags) = 0;
    virtual int CloseDevice() = 0;
    virtual int CaptureFromPreview(const char* path, int flags) = 0;
    virtual int CaptureFromStill(const char* path, int flags) = 0;
    virtual int AddImagePath(const char* path) = 0;
    virtual int MergeImages(const char* path, int direction, int gap) = 0;
    virtual int SetCutType(int type) = 0;
    virtual int SetDelBgColor(int on) = 0;
    virtual int SetDelBlackEdge(int on) = 0;
    virtual int SetIsCompressedImage(int on) = 0;
    virtual int SetDPI(int x, int y) = 0;
    virtual int SetJpgQuality(int quality) = 0;
    virtual int SetRotateAngle(int step) = 0;
    virtual int ManualFocus() = 0;
    virtual int ShowCameraSettingWindow() = 0;
    virtual int PicBoxMouseDown(int x, int y) = 0;
    virtual int PicBoxMouseMove(int x, int y) = 0;
    virtual int PicBoxMouseUp(int x, int y) = 0;
};

// Dynamic properties of the preview box through which the library's
// stillness watch speaks: the station sets the first to switch it on; the
// library adds one to the second for each new page that lies still.
inline constexpr const char* kWatchStillnessProperty = "pixolancerWatchStillness";
inline constexpr const char* kStillPagesProperty = "pixolancerStillPages";

// The library the station was built with.
CaptureLibrary& pixolancerLibrary();
