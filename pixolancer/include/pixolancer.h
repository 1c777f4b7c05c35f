/*
 * Pixolancer capture library: the C interface the station is built against.
 *
 * Every operation returns a 32-bit status; 0 is success. Paths are
 * NUL-terminated strings in the locale's 8-bit encoding. The window handed
 * to OpenDevice/OpenDeviceEx is a pointer to the QWidget the live picture
 * is shown in; the library adds a child view that fills it.
 *
 * Hands-free shooting goes through two dynamic properties of that widget,
 * not through an operation of its own. While the caller sets
 * "pixolancerWatchStillness" to true, the library watches the live picture,
 * and each time a new page has come to lie still there (about 0.8 s without
 * movement, a page present, a picture other than the one last photographed)
 * it adds one to the integer property "pixolancerStillPages" on the GUI
 * thread, so the widget receives a QEvent::DynamicPropertyChange. While the
 * picture settles, the page outline in the live picture turns amber.
 */
#ifndef PIXOLANCER_H
#define PIXOLANCER_H

/* The two properties of the preview widget named above. */
#define PXL_WATCH_STILLNESS_PROPERTY "pixolancerWatchStillness"
#define PXL_STILL_PAGES_PROPERTY "pixolancerStillPages"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define PXL_API __attribute__((visibility("default")))
#else
#define PXL_API
#endif

/* Called once per finished still photo, with the JPEG's path; returns 0. */
typedef int (*PxlStillPhotoCallback)(const char* path);

/* Devices and resolutions. GetDeviceName fills a buffer of 100 bytes. */
PXL_API int GetDeviceCount(void);
PXL_API int GetDeviceName(int device, char* name);
PXL_API int IsStillPinDevice(int device); /* 0: the device has a still pin */
PXL_API int SetStillPhotoCallBack(PxlStillPhotoCallback callback);
PXL_API int GetStillResolutionCount(int device);
PXL_API int GetResolutionCount(int device);
/* Entry i of the device whose resolutions were counted last. */
PXL_API int GetStillResolution(int i, int* width, int* height);
PXL_API int GetResolution(int i, int* width, int* height);

/* Opening, closing and taking photographs. */
PXL_API int OpenDevice(int device, int width, int height, void* window, int flags);
PXL_API int OpenDeviceEx(int device, int width, int height, void* window, int flags);
PXL_API int CloseDevice(void);
PXL_API int CaptureFromPreview(const char* path, int flags);
PXL_API int CaptureFromStill(const char* path, int flags);

/* Two-sided merge: queue pictures, front first, then merge them into one file. */
PXL_API int AddImagePath(const char* path);
PXL_API int MergeImages(const char* path, int direction, int gap);

/* Picture options; kept across CloseDevice and OpenDevice. */
PXL_API int SetCutType(int type); /* 0 whole picture, 1 automatic, 2 manual */
PXL_API int SetDelBgColor(int on);
PXL_API int SetDelBlackEdge(int on);
PXL_API int SetIsCompressedImage(int on);
PXL_API int SetDPI(int x, int y);
PXL_API int SetJpgQuality(int quality); /* 1 to 100 */
PXL_API int SetRotateAngle(int step);   /* quarter turns clockwise, 0 to 3 */
PXL_API int ManualFocus(void);
PXL_API int ShowCameraSettingWindow(void);

/* Manual crop frame, in pixels from the preview box's top-left corner. */
PXL_API int PicBoxMouseDown(int x, int y);
PXL_API int PicBoxMouseMove(int x, int y);
PXL_API int PicBoxMouseUp(int x, int y);

#ifdef __cplusplus
}
#endif

#endif /* PIXOLANCER_H */
