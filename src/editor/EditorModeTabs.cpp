/*
 * Shows one checkable button per mode and keeps the checked one in step with the model. A click
 * writes the mode into the model, whose changed signal leads back to refresh, as any other change
 * of the model does. The tabs are created in kAll order, and refresh relies on that to pair a
 * tab's index with its mode.
 */
#include "editor/EditorModeTabs.h"

#include "editor/EditorModel.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexTheme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace varnel {
namespace {

// One tab: the mode's symbol and title, the whole rectangle clickable; checked while selected.
class ModeTab : public QAbstractButton {
public:
    ModeTab(EditorMode mode, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(EditorModeTabs::title(mode));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_symbol = EditorModeTabs::symbol(mode);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(labelFont());
        return {16 + 6 + metrics.horizontalAdvance(text()) + 16, metrics.height() + 16};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 8, 8);
            painter.fillPath(shape, olvex::OlvexTheme::accentFill(this));
        }
        const QColor ink = isChecked() ? olvex::OlvexSemantic::onAccent.color(this) : olvex::OlvexTheme::textPrimary(this);
        const QFont font = labelFont();
        const QFontMetrics metrics(font);
        const int textWidth = metrics.horizontalAdvance(text());
        // Centres symbol, gap and text as one group: with a width of 100 and a text of 40, left is
        // 20, the symbol spans 20 to 34 and the text starts at 40.
        const qreal left = (width() - (14 + 6 + textWidth)) / 2.0;
        olvex::OlvexIcons::paint(painter, QRectF(left, height() / 2.0 - 7, 14, 14), m_symbol, ink);
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(QRectF(left + 20, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    // Shared by sizeHint and paintEvent, so the text is measured in the weight it is drawn in.
    QFont labelFont() const { return olvex::OlvexTheme::font(12, isChecked() ? QFont::DemiBold : QFont::Normal); }

    QString m_symbol;
};

} // namespace

EditorModeTabs::EditorModeTabs(EditorModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setMaximumWidth(kMaxWidth);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    for (EditorMode mode : EditorModes::kAll) {
        auto* tab = new ModeTab(mode, this);
        // The button has already toggled itself when clicked arrives, and setMode emits nothing
        // for an unchanged mode, so only the direct refresh restores the tick.
        connect(tab, &QAbstractButton::clicked, this, [this, mode] {
            m_model.setMode(mode);
            refresh(); // a click on the selected tab must not untick it
        });
        row->addWidget(tab);
        m_tabs << tab;
    }
    connect(&m_model, &EditorModel::changed, this, &EditorModeTabs::refresh);
    // The model signals changes only, so the starting mode has to be read here.
    refresh();
}

QString EditorModeTabs::title(EditorMode mode)
{
    return EditorModes::rawValue(mode);
}

QString EditorModeTabs::symbol(EditorMode mode)
{
    switch (mode) {
    case EditorMode::Audio: return olvex::OlvexSymbol("waveform");
    case EditorMode::Video: return olvex::OlvexSymbol("film");
    case EditorMode::Trim: return olvex::OlvexSymbol("timeline.selection");
    case EditorMode::Split: return olvex::OlvexSymbol("scissors");
    case EditorMode::Crop: return olvex::OlvexSymbol("crop");
    case EditorMode::Join: return olvex::OlvexSymbol("square.stack.3d.down.right");
    }
    return {};
}

void EditorModeTabs::refresh()
{
    for (qsizetype at = 0; at < m_tabs.size(); ++at) {
        // setChecked doesn't emit clicked, so this never leads back into setMode.
        m_tabs[at]->setChecked(EditorModes::kAll[size_t(at)] == m_model.mode());
        // The checked tab's heavier font changes its size hint, which the layout must ask for
        // again.
        m_tabs[at]->updateGeometry();
    }
}

void EditorModeTabs::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath bar;
    bar.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(bar, olvex::OlvexTheme::chrome(this));
}

} // namespace varnel
