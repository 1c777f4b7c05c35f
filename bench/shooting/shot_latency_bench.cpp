// One preview-mode shot of a 4208 x 3120 frame at quality 40, from the press
// of "Shooting" to the photograph published with its thumbnail in the
// gallery, on the real capture library with a virtual camera; next to its
// floor, measured in the same run: a bare libjpeg-turbo encode of the same
// frame plus a bare 1/8-scale decode of the result (the thumbnail is made
// from the file).
// Usage: shot_latency_bench [shots=15]
#include "app/CTestPixolancerDlg.h"
#include "app/shared_state.h"
#include "capture/capture_library.h"
#include "gallery/thumbnail.h"
#include "settings/capture_register.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kQuality = 40;
const QString kResolution = QStringLiteral("4208*3120");

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Lets the preview run, as between two presses of the button.
void idle(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// libjpeg-turbo with nothing around it; every buffer is kept between rounds.
class BareCodec {
public:
    BareCodec() {
        m_compress.err = jpeg_std_error(&m_compressErrors);
        jpeg_create_compress(&m_compress);
        m_decompress.err = jpeg_std_error(&m_decompressErrors);
        jpeg_create_decompress(&m_decompress);
    }
    ~BareCodec() {
        jpeg_destroy_compress(&m_compress);
        jpeg_destroy_decompress(&m_decompress);
        std::free(m_encoded);
    }

    // The frame, decoded whole from a photograph of the station.
    bool loadFrame(const QByteArray& jpeg) {
        jpeg_mem_src(&m_decompress, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                     jpeg.size());
        jpeg_read_header(&m_decompress, TRUE);
        m_decompress.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&m_decompress);
        m_width = int(m_decompress.output_width);
        m_height = int(m_decompress.output_height);
        m_frame.resize(size_t(m_width) * m_height * 3);
        while (m_decompress.output_scanline < m_decompress.output_height) {
            JSAMPROW row = m_frame.data() + size_t(m_decompress.output_scanline) * m_width * 3;
            jpeg_read_scanlines(&m_decompress, &row, 1);
        }
        jpeg_finish_decompress(&m_decompress);
        m_encodedCapacity = m_frame.size(); // more than any quality-40 picture needs
        m_encoded = static_cast<unsigned char*>(std::malloc(m_encodedCapacity));
        return m_width > 0;
    }
    int width() const { return m_width; }
    int height() const { return m_height; }

    size_t encode() {
        unsigned char* out = m_encoded;
        unsigned long size = m_encodedCapacity;
        jpeg_mem_dest(&m_compress, &out, &size);
        m_compress.image_width = JDIMENSION(m_width);
        m_compress.image_height = JDIMENSION(m_height);
        m_compress.input_components = 3;
        m_compress.in_color_space = JCS_EXT_BGR;
        jpeg_set_defaults(&m_compress);
        jpeg_set_quality(&m_compress, kQuality, TRUE);
        jpeg_start_compress(&m_compress, TRUE);
        while (m_compress.next_scanline < m_compress.image_height) {
            JSAMPROW row = m_frame.data() + size_t(m_compress.next_scanline) * m_width * 3;
            jpeg_write_scanlines(&m_compress, &row, 1);
        }
        jpeg_finish_compress(&m_compress);
        if (out != m_encoded) { // grown by libjpeg: keep the larger buffer
            std::free(m_encoded);
            m_encoded = out;
            m_encodedCapacity = size;
        }
        return m_encodedSize = size;
    }

    void decodeEighth() {
        jpeg_mem_src(&m_decompress, m_encoded, m_encodedSize);
        jpeg_read_header(&m_decompress, TRUE);
        m_decompress.scale_num = 1;
        m_decompress.scale_denom = 8;
        m_decompress.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&m_decompress);
        const size_t stride = size_t(m_decompress.output_width) * 3;
        m_small.resize(stride * m_decompress.output_height);
        while (m_decompress.output_scanline < m_decompress.output_height) {
            JSAMPROW row = m_small.data() + m_decompress.output_scanline * stride;
            jpeg_read_scanlines(&m_decompress, &row, 1);
        }
        jpeg_finish_decompress(&m_decompress);
    }

private:
    jpeg_compress_struct m_compress{};
    jpeg_decompress_struct m_decompress{};
    jpeg_error_mgr m_compressErrors{};
    jpeg_error_mgr m_decompressErrors{};
    std::vector<unsigned char> m_frame;
    std::vector<unsigned char> m_small;
    unsigned char* m_encoded = nullptr;
    unsigned long m_encodedCapacity = 0;
    size_t m_encodedSize = 0;
    int m_width = 0;
    int m_height = 0;
};

} // namespace

int main(int argc, char** argv) {
    const int shots = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    qunsetenv("XDG_DOCUMENTS_DIR");
    qputenv("PIXOLANCER_VIRTUAL_CAMERAS", "preview");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    CTestPixolancerDlg dialog(pixolancerLibrary());
    dialog.OnInitDialog();
    dialog.show();
    const int resolution = dialog.m_cbResolution->findText(kResolution);
    if (resolution < 0 || !g_bDeviceOpen) {
        std::fprintf(stderr, "no virtual camera with %s\n", qPrintable(kResolution));
        return 1;
    }
    if (dialog.m_cbResolution->currentIndex() != resolution) {
        dialog.m_cbResolution->setCurrentIndex(resolution);
        dialog.route(Message::SelChange, 1005);
    }
    if (dialog.m_sliderQuality->value() != kQuality) {
        std::fprintf(stderr, "quality is %d, not %d\n", dialog.m_sliderQuality->value(), kQuality);
        return 1;
    }
    idle(2000); // first frames; the camera prepares its full-size picture

    // A first shot, not counted: the library's first capture sets up its
    // buffers, and its photograph gives the floor its frame.
    dialog.m_btnShoot->click();
    BareCodec codec;
    if (g_arrGalleryFiles.isEmpty() || !codec.loadFrame(readAll(g_arrGalleryFiles.last()))) {
        std::fprintf(stderr, "the first shot gave no photograph\n");
        return 1;
    }
    const QString photo = g_arrGalleryFiles.last();

    // Rounds of: the shot, its floor, and the parts of the shot alone, so that
    // all see the same load on a shared machine.
    std::vector<double> shotTimes, floorTimes, captureTimes, registerTimes, thumbnailTimes;
    size_t encodedSize = 0;
    for (int i = 0; i < shots; ++i) {
        idle(200);
        const qsizetype before = g_arrGalleryFiles.size();
        auto start = Clock::now();
        dialog.m_btnShoot->click();
        shotTimes.push_back(millisecondsSince(start));
        if (g_arrGalleryFiles.size() != before + 1 || dialog.m_imageList.size() != before + 1) {
            std::fprintf(stderr, "shot %d was not published\n", i + 1);
            return 1;
        }

        start = Clock::now();
        encodedSize = codec.encode();
        codec.decodeEighth();
        floorTimes.push_back(millisecondsSince(start));

        idle(200);
        const QByteArray path = (home.path() + QString("/alone%1.jpg").arg(i)).toLocal8Bit();
        start = Clock::now();
        dialog.library().CaptureFromPreview(path.constData(), 0);
        captureTimes.push_back(millisecondsSince(start));

        start = Clock::now();
        AddToRegister(home.path() + QString("/Documents/Image/entry%1.jpg").arg(i));
        registerTimes.push_back(millisecondsSince(start));

        start = Clock::now();
        const QImage thumbnail = CreateThumbnail(photo, g_nThumbSize);
        thumbnailTimes.push_back(millisecondsSince(start));
    }

    const double shot = median(shotTimes);
    const double capture = median(captureTimes);
    const double floor = median(floorTimes);
    std::printf("frame %d x %d, quality %d, %zu bytes encoded\n", codec.width(), codec.height(),
                kQuality, encodedSize);
    std::printf("shot, press to published with thumbnail, median of %d: %.1f ms\n", shots, shot);
    std::printf("  of which CaptureFromPreview alone (median):          %.1f ms\n", capture);
    std::printf("  of which the register entry alone (median):          %.1f ms\n",
                median(registerTimes));
    std::printf("  of which the thumbnail alone (median):               %.1f ms\n",
                median(thumbnailTimes));
    std::printf("floor: bare encode + 1/8 decode (median):              %.1f ms\n", floor);
    std::printf("ratio shot / floor: %.2f (goal <= 1.3)\n", shot / floor);
    dialog.reject();
    return 0;
}
