// Cost of the gallery's thumbnails, against references measured in the same run:
//   1. one thumbnail of a 4208 x 3120 page photograph next to a bare
//      libjpeg-turbo decode of the same file at 1/8 (the floor), and next to
//      vipsthumbnail --size 140 as a whole process;
//   2. a gallery of 1,000 thumbnails kept as the gallery keeps them: memory
//      added to the process, and the first against the last.
// Usage: thumbnail_bench [repeats=15] [gallery size=1000]
#include "bench/measurement.h"
#include "bench/page_photograph.h"
#include "gallery/thumbnail.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <jpeglib.h>
#include <malloc.h>
#include <random>
#include <unistd.h>

namespace {

using bench::Clock;
using bench::median;
using bench::millisecondsSince;
using bench::residentMegabytes;
using bench::writePagePhotograph;

// Heap in use, unaffected by memory that an earlier measurement freed and
// this one reuses without growing the process.
double heapInUseMegabytes() {
    const struct mallinfo2 heap = mallinfo2();
    return double(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
}

// The floor: what any thumbnail of this file costs at least, a plain libjpeg
// decode at 1/8 of the bytes read whole, into memory kept between runs.
struct BareDecode {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> pixels;

    void read(const std::string& path) { pixolancer::readWholeFile(path, bytes); }
    void decode() {
        jpeg_decompress_struct info{};
        jpeg_error_mgr errors{};
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, bytes.data(), bytes.size());
        jpeg_read_header(&info, TRUE);
        info.scale_num = 1;
        info.scale_denom = 8;
        jpeg_start_decompress(&info);
        const std::size_t stride = std::size_t(info.output_width) * info.output_components;
        pixels.resize(stride * info.output_height);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = pixels.data() + info.output_scanline * stride;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
    }
};

void measureOneThumbnail(const QString& photo, int repeats) {
    const std::string path = photo.toStdString();
    BareDecode bare;
    std::vector<double> thumbnail, floor, decodeOnly;
    CreateThumbnail(photo, 140); // first use of the thread's scratch memory
    bare.read(path);
    bare.decode();
    for (int i = 0; i < repeats; ++i) {
        auto start = Clock::now();
        const QImage canvas = CreateThumbnail(photo, 140);
        thumbnail.push_back(millisecondsSince(start));

        start = Clock::now();
        bare.read(path);
        const auto decodeStart = Clock::now();
        bare.decode();
        floor.push_back(millisecondsSince(start));
        decodeOnly.push_back(millisecondsSince(decodeStart));
    }
    const double ours = median(thumbnail);
    std::printf("one thumbnail, median of %d:\n", repeats);
    std::printf("  CreateThumbnail                      %7.2f ms\n", ours);
    std::printf("  floor: read + libjpeg 1/8 decode     %7.2f ms   ratio %.2f (goal <= 1.20)\n",
                median(floor), ours / median(floor));
    std::printf("  libjpeg 1/8 decode from memory only  %7.2f ms   ratio %.2f\n",
                median(decodeOnly), ours / median(decodeOnly));

    const QString vips = QStandardPaths::findExecutable("vipsthumbnail");
    if (vips.isEmpty()) {
        std::printf("  vipsthumbnail: not installed, skipped (Debian package libvips-tools)\n");
        return;
    }
    QTemporaryDir out;
    std::vector<double> process;
    const int runs = std::max(3, repeats / 3);
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const int status =
            QProcess::execute(vips, {photo, "--size", "140", "-o", out.filePath("vips.jpg")});
        process.push_back(millisecondsSince(start));
        if (status != 0) {
            std::printf("  vipsthumbnail failed (exit %d)\n", status);
            return;
        }
    }
    std::printf("  vipsthumbnail --size 140 (process)   %7.2f ms   ratio %.2f, median of %d\n",
                median(process), ours / median(process), runs);
}

// How a gallery keeps its thumbnails. The station's own list can be added here.
struct GalleryKeeping {
    const char* name;
    std::function<void(const QImage&)> add;
    std::function<void()> clear;
};

// The machine is shared, so a thumbnail's time alone says little about the
// 1,000th against the first: the first and the last ten are each timed next
// to the floor, and compared as multiples of it.
void measureGallery(const QString& photo, int count, const GalleryKeeping& keeping) {
    const std::string path = photo.toStdString();
    BareDecode floor;
    floor.read(path);
    floor.decode(); // its memory is not the gallery's
    const int edgeRuns = std::min(10, count);
    std::vector<double> first, last, firstFloor, lastFloor;
    const double residentBefore = residentMegabytes();
    const double heapBefore = heapInUseMegabytes();
    for (int i = 0; i < count; ++i) {
        auto start = Clock::now();
        keeping.add(CreateThumbnail(photo, 140));
        const double thumbnail = millisecondsSince(start);
        const bool early = i < edgeRuns;
        if (early || i >= count - edgeRuns) {
            start = Clock::now();
            floor.read(path);
            floor.decode();
            (early ? firstFloor : lastFloor).push_back(millisecondsSince(start));
            (early ? first : last).push_back(thumbnail);
        }
    }
    const double resident = residentMegabytes() - residentBefore;
    const double heap = heapInUseMegabytes() - heapBefore;
    const double firstRatio = median(first) / median(firstFloor);
    const double lastRatio = median(last) / median(lastFloor);
    std::printf("%d thumbnails kept as %s:\n", count, keeping.name);
    std::printf("  resident memory added %7.1f MB (goal <= 80); heap in use added %7.1f MB, "
                "%.1f KB a thumbnail\n",
                resident, heap, heap * 1024.0 / count);
    std::printf("  very first %7.2f ms (the run's first also pays for the scratch memory)\n",
                first.front());
    std::printf("  first %d: median %7.2f ms = %.2f x floor; last %d: median %7.2f ms = %.2f x "
                "floor; last/first %.2f\n",
                edgeRuns, median(first), firstRatio, edgeRuns, median(last), lastRatio,
                lastRatio / firstRatio);
    keeping.clear();
    malloc_trim(0); // so that the next measurement starts from a trimmed process
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv); // QPixmap needs it
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const int gallerySize = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;

    QTemporaryDir folder;
    const QString photo = folder.filePath("page.jpg");
    QElapsedTimer made;
    made.start();
    writePagePhotograph(photo.toStdString(), 4208, 3120);
    std::printf("photograph: 4208 x 3120, quality 90, %.1f MB, made in %lld ms\n\n",
                QFileInfo(photo).size() / (1024.0 * 1024.0), made.elapsed());

    // The gallery first, so that its memory includes the scratch memory that
    // the first thumbnail on this thread allocates.
    QList<QImage> images;
    QList<QPixmap> pixmaps;
    const GalleryKeeping keepings[] = {
        {"QImage (RGB888)", [&](const QImage& i) { images.append(i); }, [&] { images.clear(); }},
        {"QPixmap without format conversion (the gallery list's way)",
         [&](const QImage& i) { pixmaps.append(QPixmap::fromImage(i, Qt::NoFormatConversion)); },
         [&] { pixmaps.clear(); }},
        {"QPixmap converted to the screen's format",
         [&](const QImage& i) { pixmaps.append(QPixmap::fromImage(i)); }, [&] { pixmaps.clear(); }},
    };
    for (const GalleryKeeping& keeping : keepings) {
        measureGallery(photo, gallerySize, keeping);
    }
    std::printf("\n");
    measureOneThumbnail(photo, repeats);
    return 0;
}
