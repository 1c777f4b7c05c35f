// Dialog templates kept as data in res/: every control with its id, kind,
// style, text and rectangle in dialog units, in tab order.
#pragma once

#include <QFont>
#include <QIcon>
#include <QList>
#include <QRect>
#include <QSet>
#include <QString>

struct ControlTemplate {
    int id = -1;  // -1: a control without identifier
    QString kind; // static, button, combobox, listview, edit, trackbar
    QSet<QString> style;
    QString text;
    QRect rect; // dialog units
    bool has(const QString& flag) const { return style.contains(flag); }
};

struct DialogTemplate {
    int id = 0;
    QString caption;
    QSize size; // dialog units
    QFont font;
    QSet<QString> style;
    QSet<QString> exStyle;
    QList<ControlTemplate> controls;
};

DialogTemplate loadDialogTemplate(int id);
QString loadString(int id);
QIcon loadIcon(int id);

// Dialog units to pixels from the dialog font's metrics, as Windows converts
// them: a horizontal unit is a quarter of the average character width, a
// vertical unit an eighth of the character height.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    int baseX() const { return m_baseX; }
    int baseY() const { return m_baseY; }
    QRect toPixels(const QRect& dialogUnits) const;
    QSize toPixels(const QSize& dialogUnits) const;

private:
    int m_baseX;
    int m_baseY;
};
