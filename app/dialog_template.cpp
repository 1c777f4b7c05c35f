/*
 * Turns JSON and image resources built into the program into dialog templates, strings and icons,
 * and scales dialog units to pixels. The loaders go through one JSON reader, which registers the
 * resources on first use; icons are looked up by file name instead. Template sizes stay in dialog
 * units until a DialogUnits made from a font converts them.
 */
#include "app/dialog_template.h"

#include <QFile>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// The resources live in a static library, whose initialiser the linker
// would drop unless something refers to it.
static void initResources() {
    Q_INIT_RESOURCE(resources);
}

namespace {

// A resource that cannot be opened ends the process through qFatal, but text that fails to parse
// gives an empty object, so callers then see zeros and empty strings.
QJsonObject readJson(const QString& resource) {
    // A function-local static, so registration runs once, before the first file is opened.
    static const bool loaded = (initResources(), true);
    Q_UNUSED(loaded);
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing resource %s", qPrintable(resource));
    return QJsonDocument::fromJson(file.readAll()).object();
}

QSet<QString> flags(const QJsonValue& value) {
    QSet<QString> set;
    for (const QJsonValue& v : value.toArray())
        set.insert(v.toString());
    return set;
}

// Expects x, y, width, height in that order; a missing element reads as 0.
QRect rect(const QJsonValue& value) {
    const QJsonArray a = value.toArray();
    return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
}

// Windows' MulDiv: a * b / c rounded to the nearest integer.
int mulDiv(int a, int b, int c) {
    // The product is taken in 64 bits so it cannot overflow an int. Adding half the divisor
    // rounds: 7 * 6 / 4 gives (42 + 2) / 4 = 11.
    return static_cast<int>((static_cast<long long>(a) * b + c / 2) / c);
}

} // namespace

DialogTemplate loadDialogTemplate(int id) {
    const QJsonObject json = readJson(QStringLiteral(":/res/dialog%1.json").arg(id));
    DialogTemplate t;
    t.id = json["id"].toInt();
    t.caption = json["caption"].toString();
    const QJsonArray size = json["size"].toArray();
    t.size = QSize(size[0].toInt(), size[1].toInt());
    const QJsonObject font = json["font"].toObject();
    // Where the Windows face is missing, the closest in width stand in for it.
    t.font.setFamilies({font["face"].toString(), QStringLiteral("Tahoma"),
                        QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    t.font.setStyleHint(QFont::SansSerif);
    t.font.setPointSize(font["points"].toInt());
    t.style = flags(json["style"]);
    t.exStyle = flags(json["exstyle"]);
    for (const QJsonValue& c : json["controls"].toArray()) {
        const QJsonObject o = c.toObject();
        // The values follow the field order of ControlTemplate, so reordering its fields breaks
        // this line.
        t.controls.append({o["id"].toInt(), o["class"].toString(), flags(o["style"]),
                           o["text"].toString(), rect(o["rect"])});
    }
    return t;
}

QString loadString(int id) {
    // An unknown id gives an empty string, not an error.
    return readJson(QStringLiteral(":/res/strings.json"))[QString::number(id)].toString();
}

QIcon loadIcon(int id) {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 256})
        icon.addFile(QStringLiteral(":/res/icon%1_%2.png").arg(id).arg(size), QSize(size, size));
    return icon;
}

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int alphabet = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Dividing 52 letters' width by 26 gives twice the average, which is then halved with
    // rounding: 390 pixels give 15, then 16 / 2 = 8.
    m_baseX = (alphabet / 26 + 1) / 2;
    m_baseY = metrics.height();
}

// Position and size are rounded separately, so edges can shift by a pixel: with a base of 7, x 1
// and width 2 end at 2 + 4 = 6, while 3 units convert to 5.
QRect DialogUnits::toPixels(const QRect& du) const {
    return QRect(mulDiv(du.x(), m_baseX, 4), mulDiv(du.y(), m_baseY, 8),
                 mulDiv(du.width(), m_baseX, 4), mulDiv(du.height(), m_baseY, 8));
}

QSize DialogUnits::toPixels(const QSize& du) const {
    return QSize(mulDiv(du.width(), m_baseX, 4), mulDiv(du.height(), m_baseY, 8));
}
