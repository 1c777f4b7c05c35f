// A real camera on a V4L2 capture node: a preview-mode device whose
// photographs are its newest frame at full size.
#pragma once

#include "capture_stream.h"
#include "devices/capture_device.h"
#include "frame_conversion.h"
#include "frame_modes.h"
#include "newest_frame.h"
#include "video_node.h"
#include "video_node_calls.h"

#include <memory>
#include <mutex>
#include <vector>

namespace pixolancer {

class V4l2Camera final : public CaptureDevice {
public:
    // `calls` must outlive the camera.
    V4l2Camera(VideoNodeCalls& calls, VideoNodeIdentity node, std::vector<FrameMode> modes);
    ~V4l2Camera() override;

    std::string name() const override { return node_.card; }
    bool hasStillPin() const override { return false; }
    std::vector<Resolution> previewResolutions() const override;
    std::vector<Resolution> stillResolutions() const override { return {}; }

    bool start(Resolution resolution, cv::Size previewSize, FrameSink* sink) override;
    void stop() override;
    bool grabFullFrame(cv::Mat& bgr, std::chrono::milliseconds timeout) override;
    void prepareFullFrames() override;

    // One-shot autofocus where the camera has it, else a short spell of
    // continuous autofocus; nothing for a camera without focus controls.
    void focus() override;
    std::vector<CameraControl> controls() override;
    bool setControl(std::uint32_t id, int value) override;

private:
    // Runs `call` on the open stream's node, or on the node opened briefly.
    bool onNode(const std::function<void(int fd)>& call);

    VideoNodeCalls& calls_;
    VideoNodeIdentity node_;
    std::vector<FrameMode> modes_;
    NewestFrame newest_; // outlives the stream that fills it
    std::unique_ptr<CaptureStream> stream_;

    std::mutex grabMutex_; // one photograph at a time
    FrameMode started_;    // the mode of the stream, or of the last one
    FrameConverter fullSize_;
    NewestFrame::Frame grabbed_;
};

} // namespace pixolancer
