// The document cameras' picture: a page on a desk (see document_scene.h),
// rendered once per size, with a frame counter ticking on the desk beside the
// page so that every frame differs while crops of the page stay comparable.
#pragma once

#include "devices/document_scene.h"
#include "devices/virtual/size_cache.h"
#include "devices/virtual/virtual_camera.h"

namespace pixolancer {

// Resolutions of the two document cameras, in the order they list them.
std::vector<Resolution> documentCameraResolutions();

// The scene the document cameras film at `frame` size.
SceneSpec documentCameraScene(cv::Size frame);

// Where the page's corners lie in a frame of `resolution` (see PageCorners).
PageCorners documentCameraCorners(Resolution resolution);

// The frame counter the virtual cameras show on the desk, at frame `tick`.
void drawTicker(cv::Mat& bgr, std::uint64_t tick);

class DocumentPicture final : public VirtualPicture {
public:
    void draw(cv::Size size, std::uint64_t tick, cv::Mat& bgr) override;
    void prepare(cv::Size size) override { scene(size); }

private:
    cv::Mat scene(cv::Size size);

    SizeCache<cv::Mat> scenes_{3};
};

} // namespace pixolancer
