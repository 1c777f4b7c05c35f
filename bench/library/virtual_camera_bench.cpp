// What the virtual document camera costs at its largest resolution, each step
// against a reference measured in the same run:
//   scene render (once per size)  vs  filling a fresh frame of that size
//   full-frame grab (per photo)   vs  copying a frame into a kept buffer
//   photograph written            vs  encoding the same frame alone
//   preview frame (per tick)      vs  copying a frame of preview size
// Run by hand: virtual_camera_bench
#include "devices/document_scene.h"
#include "devices/virtual/document_picture.h"
#include "devices/virtual/virtual_camera_list.h"
#include "jpeg/jpeg_codec.h"
#include "session/option_store.h"
#include "session/photo_writer.h"

#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <functional>

using namespace pixolancer;

namespace {

class NullSink final : public FrameSink {
public:
    void previewFrame(const cv::Mat&) override {}
    void deviceLost() override {}
};

// Best of `rounds` runs of `work`, in milliseconds.
double best(int rounds, const std::function<void()>& work) {
    double fastest = 1e300;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        fastest = std::min(fastest, ms);
    }
    return fastest;
}

void report(const char* what, double ms, const char* reference, double referenceMs) {
    std::printf("%-24s %9.3f ms   %-30s %9.3f ms   ratio %5.2f\n", what, ms, reference, referenceMs,
                ms / referenceMs);
}

} // namespace

int main() {
    const Resolution largest{4208, 3120};
    const cv::Size full(largest.width, largest.height), preview(640, 475);

    const double fresh = best(3, [&] {
        cv::Mat frame(full, CV_8UC3);
        frame.setTo(cv::Scalar(1, 2, 3));
    });
    const double render = best(3, [&] {
        cv::Mat frame;
        renderScene(documentCameraScene(full), frame);
    });
    report("scene render 4208x3120", render, "fresh frame filled", fresh);

    cv::Mat source(full, CV_8UC3, cv::Scalar(9, 9, 9)), kept;
    source.copyTo(kept);
    const double copy = best(5, [&] { source.copyTo(kept); });

    auto camera = std::move(virtualCameras("preview").front());
    NullSink sink;
    camera->start(largest, {640, 480}, &sink);
    cv::Mat grabbed;
    camera->grabFullFrame(grabbed, std::chrono::seconds(5)); // renders and caches the scene
    const double grab =
        best(5, [&] { camera->grabFullFrame(grabbed, std::chrono::milliseconds(2000)); });
    report("full-frame grab", grab, "copy into a kept buffer", copy);

    QTemporaryDir dir;
    const std::string path = dir.filePath("photo.jpg").toStdString();
    JpegWriter writer;
    const ImageView view{grabbed.data, grabbed.cols, grabbed.rows, grabbed.step, PixelOrder::Bgr};
    const double encode = best(3, [&] { writer.writeFile(path, view, {75, 209, 209}); });
    PhotoWriter photos;
    OptionStore options;
    const double photo = best(3, [&] { photos.take(*camera, options.snapshot(), path); });
    report("photograph written", photo, "JPEG written alone", encode);
    camera->stop();

    DocumentPicture picture;
    cv::Mat frame, smallSource(preview, CV_8UC3, cv::Scalar(9, 9, 9)), smallKept;
    picture.draw(preview, 0, frame);
    std::uint64_t tick = 1;
    const double tickMs = best(20, [&] { picture.draw(preview, tick++, frame); });
    const double smallCopy = best(20, [&] { smallSource.copyTo(smallKept); });
    report("preview frame 640x475", tickMs, "copy of a preview-size frame", smallCopy);
    return 0;
}
