// Cost of the gallery list in a real dialog (offscreen platform): photographs
// added one after another, each then checked and selected and the window
// repainted, as when shooting.
//   1. 1,000 photographs of 1920 x 1080: the memory the gallery adds to the
//      process, against the budget of 80 MB and the thumbnails' own pixel
//      bytes; the time of the first and of the last add (thumbnail
//      included), against one bare thumbnail of the same file.
//   2. the same with photographs of 64 x 48, whose thumbnails cost next to
//      nothing: whether the list's own share of an add grows with the list.
// Usage: gallery_list_bench [photographs=1000]
#include "app/CTestPixolancerDlg.h"
#include "app/shared_state.h"
#include "bench/measurement.h"
#include "bench/page_photograph.h"
#include "capture/device_messages.h"
#include "gallery/thumbnail.h"
#include "support/fake_capture_library.h"

#include <QApplication>
#include <QFileInfo>
#include <QListWidget>
#include <QPixmapCache>
#include <QTemporaryDir>
#include <cstdio>
#include <unistd.h>

namespace {

using bench::Clock;
using bench::median;
using bench::millisecondsSince;
using bench::residentMegabytes;

struct GalleryRun {
    QString source;                   // the photograph every add reads
    double residentGrowth = 0;        // MB
    std::vector<double> addTimes;     // ms, thumbnail included
    std::vector<double> repaintTimes; // ms
    double thumbnailMs = 0;           // one bare thumbnail of the same file
};

// Fills the gallery of a fresh dialog with `count` photographs of the size
// given, each a name of its own for one file on disk.
GalleryRun fillGallery(int count, QSize size) {
    FakeCaptureLibrary library;
    CTestPixolancerDlg dialog(library);
    dialog.OnInitDialog();
    dialog.show();
    QApplication::processEvents();

    GalleryRun run;
    run.source = g_strImageDir + QString("/source%1x%2.jpg").arg(size.width()).arg(size.height());
    if (!bench::writePagePhotograph(run.source.toStdString(), size.width(), size.height())) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(run.source));
        std::exit(1);
    }
    QStringList photos;
    for (int i = 0; i < count; ++i) {
        photos << QString("%1.%2.jpg").arg(run.source).arg(i);
        if (::link(qPrintable(run.source), qPrintable(photos.back())) != 0) {
            std::perror("link");
            std::exit(1);
        }
    }

    std::vector<double> thumbnailTimes;
    for (int i = 0; i < 15; ++i) {
        const auto start = Clock::now();
        const QImage thumbnail = CreateThumbnail(run.source, g_nThumbSize);
        thumbnailTimes.push_back(millisecondsSince(start));
    }
    run.thumbnailMs = median(thumbnailTimes);

    const double residentBefore = residentMegabytes();
    for (const QString& photo : photos) {
        auto start = Clock::now();
        dialog.AddImageToGallery(photo);
        run.addTimes.push_back(millisecondsSince(start));

        QListWidgetItem* row = dialog.m_listImages->item(dialog.m_listImages->count() - 1);
        row->setCheckState(Qt::Checked);
        row->setSelected(true);
        start = Clock::now();
        QApplication::processEvents();
        run.repaintTimes.push_back(millisecondsSince(start));
    }
    run.residentGrowth = residentMegabytes() - residentBefore;
    dialog.reject();
    return run;
}

// Single adds are at the mercy of whatever else runs on the machine: the
// fastest of a stretch shows the add's own cost best.
void printTimes(const GalleryRun& run) {
    const std::vector<double>& t = run.addTimes;
    const std::size_t stretch = std::min<std::size_t>(50, t.size() / 2);
    const std::vector<double> first(t.begin(), t.begin() + stretch);
    const std::vector<double> last(t.end() - stretch, t.end());
    const double fastestFirst = *std::min_element(first.begin(), first.end());
    const double fastestLast = *std::min_element(last.begin(), last.end());
    std::printf("  first add:      %.3f ms   add #%zu: %.3f ms   (last / first %.2f)\n", t.front(),
                t.size(), t.back(), t.back() / t.front());
    std::printf("  adds 1-%zu against the last %zu: median %.3f / %.3f ms (ratio %.2f), fastest "
                "%.3f / %.3f ms (ratio %.2f)\n",
                stretch, stretch, median(first), median(last), median(last) / median(first),
                fastestFirst, fastestLast, fastestLast / fastestFirst);
    std::printf("  bare thumbnail: %.3f ms   median add / thumbnail %.2f\n", run.thumbnailMs,
                median(t) / run.thumbnailMs);
    std::printf("  repaint after each add: median %.2f ms, last %.2f ms\n",
                median(run.repaintTimes), run.repaintTimes.back());
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Documents, the photo folder and the settings of a home of its own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    qunsetenv("XDG_DOCUMENTS_DIR");
    QApplication app(argc, argv);
    SetDeviceMessageHandler([](const QString&) {}); // no device here, and no box

    const GalleryRun large = fillGallery(count, QSize(1920, 1080));
    const double pixels = double(count) * g_nThumbSize * g_nThumbSize * 3 / (1024.0 * 1024.0);
    std::printf("gallery of %d photographs of 1920 x 1080 (JPEG %lld KB), thumbnails %d x %d\n",
                count, QFileInfo(large.source).size() / 1024, g_nThumbSize, g_nThumbSize);
    std::printf("  memory added:   %.1f MB (budget 80 MB: %.2f of it); thumbnails' pixels %.1f MB "
                "(ratio %.2f); of it Qt's shared pixmap cache, up to %d MB, holds the tinted "
                "icons of selected rows\n",
                large.residentGrowth, large.residentGrowth / 80.0, pixels,
                large.residentGrowth / pixels, QPixmapCache::cacheLimit() / 1024);
    printTimes(large);

    const GalleryRun small = fillGallery(count, QSize(64, 48));
    std::printf("gallery of %d photographs of 64 x 48: the list's own share of an add\n", count);
    printTimes(small);
    return 0;
}
