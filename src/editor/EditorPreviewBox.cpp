/*
 * Builds the preview panel and keeps it in step with the preview, the model and the filmstrip.
 * Their change signals lead to refresh(), which works out the whole panel afresh from the current
 * phase, mode and choices and ends in refreshTime(); ticks of the elapsed time go straight to
 * refreshTime(), so they touch just the time text and the still picture. The static helpers turn a
 * mode, a phase or a frame count into plain values without reading any widget. The widgets are
 * reached through Parts, which the constructor must fill before the first refresh().
 */
#include "editor/EditorPreviewBox.h"

#include "editor/EditorFilmstrip.h"
#include "editor/EditorLaunchSwitches.h"
#include "editor/EditorModel.h"
#include "editor/EditorShapeOutline.h"
#include "editor/EditorTimeText.h"
#include "editor/EditorVideoView.h"
#include "mediaedit/EditOptions.h"
#include "mediaedit/EditRules.h"
#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexTheme.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace varnel {
namespace {

using Phase = EditorPreview::Phase;

constexpr double kAreaRadius = 12;
// The bar counts in whole numbers, so a fraction is spread over this many steps: 0.256 becomes
// 256.
constexpr int kProgressSteps = 1000;
constexpr double kPlaceholderSymbol = 34;
constexpr double kButtonSymbol = 18;

const QString kPreparingText = QStringLiteral("Getting the preview ready…");
// The leading line break puts this sentence on a line of its own and leaves room for a percentage
// at the end of the first one.
const QString kFirstTimeText = QStringLiteral("\nFirst time only — Now Playing uses the same copy.");

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

// The black 16:9 area: its children fill the largest 16:9 rectangle that fits, clipped to
// rounded corners.
class PreviewArea final : public QWidget {
public:
    using QWidget::QWidget;

    // Works out the centred 16:9 box in whole pixels. A widget of 640 by 400 gives a box of 640 by
    // 360 that starts at y = 20, and the strips left over are not painted.
    QRect content() const
    {
        const QSize fitted = QSize(16, 9).scaled(size(), Qt::KeepAspectRatio);
        return {QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted};
    }
    QSize sizeHint() const override { return {640, 360}; }
    bool hasHeightForWidth() const override { return true; }
    // Whole-number division cuts the fraction: a width of 500 gives 281. A layout may still hand
    // out another shape, which content() then deals with.
    int heightForWidth(int width) const override { return width * 9 / 16; }

protected:
    // The children are placed nowhere else, so one added later keeps its own geometry until the
    // next resize.
    void resizeEvent(QResizeEvent*) override
    {
        const QRect box = content();
        // children() also returns objects that are not widgets, hence the cast.
        for (QObject* child : children())
            if (auto* widget = qobject_cast<QWidget*>(child))
                widget->setGeometry(box);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(box), kAreaRadius, kAreaRadius);
        // A mask cuts off the child widgets too, which painting rounded corners in paintEvent()
        // would not do, as children are drawn over their parent. The region needs whole-pixel
        // points, so the curve is turned into a polygon first.
        setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(content(), Qt::black);
    }
};

// A secondary kit button whose label is a symbol.
class SymbolButton final : public olvex::OlvexButton {
public:
    explicit SymbolButton(QWidget* parent)
        : OlvexButton(QString(), olvex::OlvexButtonStyle::secondary, parent)
    {
    }
    // A repaint is enough, with no new layout: sizeHint() doesn't depend on the symbol, so
    // switching between play and pause doesn't shift the row.
    void setSymbol(const QString& symbol)
    {
        m_symbol = symbol;
        update();
    }
    const QString& symbol() const { return m_symbol; }
    // The base class has an empty label to measure, so the width is worked out from the symbol and
    // its padding; the height stays that of the other kit buttons.
    QSize sizeHint() const override
    {
        const QSize base = OlvexButton::sizeHint();
        return {int(std::ceil(kButtonSymbol + 2 * kPaddingX)), base.height()};
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The base class draws the button first with its empty label; the symbol has to come after
        // it to lie on top.
        OlvexButton::paintEvent(event);
        QPainter painter(this);
        // A low button shrinks the symbol so that the vertical padding is kept. With a side of 18
        // in a button of 50 by 30, the box below starts at (16, 6).
        const double side = std::min(kButtonSymbol, height() - 2 * kPaddingY);
        const QRectF symbolBox(QPointF(width() - side, height() - side) / 2, QSizeF(side, side));
        olvex::OlvexIcons::paint(painter, symbolBox, m_symbol,
                                 olvex::buttonPalette(olvex::OlvexButtonStyle::secondary, this).foreground);
    }

private:
    QString m_symbol;
};

// One line of text, shortened in the middle when it doesn't fit; text() stays whole.
class MiddleElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;
    // A minimum width of zero lets a layout make the label narrower than its text, which
    // paintEvent() then shortens.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // Draws the text itself instead of calling QLabel, so the shortened form exists just on screen
    // and is worked out anew from the width at each paint.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, width());
        painter.drawText(rect(), int(alignment()) | Qt::TextSingleLine, shown);
    }
};

QFont systemFont(int pixels, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

void setTextColor(QLabel* label, const QColor& color)
{
    // Works on a copy of the label's palette, so the other colour roles stay as they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

// The widgets of the panel as plain pointers. Qt's parent links own them, so Parts deletes none of
// them, and it goes away before the QWidget base deletes the children.
struct EditorPreviewBox::Parts {
    PreviewArea* area = nullptr;
    EditorVideoView* video = nullptr;
    EditorShapeOutline* outline = nullptr;
    QWidget* placeholder = nullptr;
    QProgressBar* progress = nullptr;
    QLabel* symbol = nullptr;
    // The name of the symbol whose picture the symbol label now holds; refresh() compares against
    // it to avoid drawing the same picture again.
    QString shownSymbol;
    QLabel* text = nullptr;
    SymbolButton* play = nullptr;
    QLabel* time = nullptr;
    MiddleElidedLabel* name = nullptr;
};

// Keeps references to the preview, the model and the strip, so all three must outlive the box.
EditorPreviewBox::EditorPreviewBox(EditorPreview& preview, EditorModel& model, EditorFilmstrip& strip, QWidget* parent)
    : QWidget(parent)
    , m_preview(preview)
    , m_model(model)
    , m_strip(strip)
    , m_snapshotRun(isEditorSnapshotRun())
    , m_parts(std::make_unique<Parts>())
{
    Parts& parts = *m_parts;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    parts.area = new PreviewArea(this);
    parts.area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Later siblings are stacked above earlier ones, so this order puts the outline over the video
    // and the placeholder over both.
    parts.video = new EditorVideoView(preview.player(), parts.area);
    parts.outline = new EditorShapeOutline(parts.area);
    parts.placeholder = new QWidget(parts.area);
    auto* stack = new QVBoxLayout(parts.placeholder);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(8);
    // This stretch and the one after the text share the spare height, which keeps the
    // placeholder's content in the middle.
    stack->addStretch();
    parts.progress = new QProgressBar(parts.placeholder);
    parts.progress->setFixedWidth(200);
    parts.progress->setTextVisible(false);
    stack->addWidget(parts.progress, 0, Qt::AlignHCenter);
    parts.symbol = new QLabel(parts.placeholder);
    stack->addWidget(parts.symbol, 0, Qt::AlignHCenter);
    parts.text = new QLabel(parts.placeholder);
    parts.text->setFont(systemFont(12, QFont::Normal));
    setTextColor(parts.text, olvex::OlvexTheme::textSecondary(this));
    parts.text->setAlignment(Qt::AlignHCenter);
    parts.text->setWordWrap(true);
    stack->addWidget(parts.text);
    stack->addStretch();
    column->addWidget(parts.area, 1);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    parts.play = new SymbolButton(this);
    connect(parts.play, &QAbstractButton::clicked, this, &EditorPreviewBox::togglePlay);
    row->addWidget(parts.play, 0, Qt::AlignVCenter);
    parts.time = new QLabel(this);
    parts.time->setFont(olvex::OlvexTheme::monoFont(10.5));
    setTextColor(parts.time, olvex::OlvexTheme::textSecondary(this));
    row->addWidget(parts.time, 0, Qt::AlignVCenter);
    row->addStretch(1);
    parts.name = new MiddleElidedLabel(this);
    parts.name->setFont(systemFont(11, QFont::Normal));
    setTextColor(parts.name, olvex::OlvexTheme::textTertiary(this));
    parts.name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // With the width hint ignored, a long file name can't force the panel wider; the label takes
    // the room it gets and shortens the name.
    parts.name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(parts.name, 1, Qt::AlignVCenter);
    column->addLayout(row);

    connect(&preview, &EditorPreview::changed, this, &EditorPreviewBox::refresh);
    connect(&preview, &EditorPreview::elapsedChanged, this, &EditorPreviewBox::refreshTime);
    connect(&model, &EditorModel::changed, this, &EditorPreviewBox::refresh);
    // New strip frames matter in a snapshot run: refresh() ends in refreshTime(), which picks the
    // still from them.
    connect(&strip, &EditorFilmstrip::changed, this, &EditorPreviewBox::refresh);
    // Comes last because refresh() uses nearly every pointer in Parts without checking it.
    refresh();
}

// Defined here because the header just declares Parts, and the unique_ptr needs the full type to
// delete it.
EditorPreviewBox::~EditorPreviewBox() = default;

void EditorPreviewBox::setSnapshotRun(bool snapshotRun)
{
    m_snapshotRun = snapshotRun;
    // Applies the switch at once: refreshTime(), called from there, sets a still or takes the old
    // one away.
    refresh();
}

// No value means there is no target shape to outline. Crop takes its shape from the crop choice,
// where the original shape needs none; Video and Join share the output frame choice, and the other
// modes have no target.
std::optional<double> EditorPreviewBox::outlineTarget(EditorMode mode, const EditorChoices& choices)
{
    switch (mode) {
    case EditorMode::Crop:
        if (choices.shape == CropShape::Original)
            return std::nullopt;
        return cropAspect(choices.shape, 1.0);
    case EditorMode::Video:
    case EditorMode::Join:
        return EditRules::frameAspect(choices.frame);
    case EditorMode::Audio:
    case EditorMode::Trim:
    case EditorMode::Split:
        return std::nullopt;
    }
    // Reached just for a value outside the enum. The switch has no default, so a compiler that
    // checks enums can point out a newly added mode.
    return std::nullopt;
}

bool EditorPreviewBox::outlineAddsSpace(EditorMode mode, const EditorChoices& choices)
{
    // Crop has a flag of its own, while the other modes read the frame mode. The answer may be
    // true even where outlineTarget() gives no shape, as in Trim with added space.
    return mode == EditorMode::Crop ? choices.addSpace : choices.frameMode == EditFrameMode::Space;
}

EditorTurn EditorPreviewBox::outlineTurn(EditorMode mode, const EditorChoices& choices)
{
    // The turn stays in the choices when the user leaves Crop, so it is masked here for the other
    // modes.
    return mode == EditorMode::Crop ? choices.turn : EditorTurn::None;
}

QString EditorPreviewBox::placeholderSymbol(const Phase& phase)
{
    switch (phase.kind) {
    case Phase::Kind::preparing:
        return olvex::OlvexSymbol("film");
    case Phase::Kind::unavailable:
        return olvex::OlvexSymbol("eye.slash");
    case Phase::Kind::empty:
        return olvex::OlvexSymbol("film.stack");
    case Phase::Kind::ready:
        return olvex::OlvexSymbol("waveform");
    }
    return {};
}

QString EditorPreviewBox::placeholderText(const Phase& phase)
{
    switch (phase.kind) {
    case Phase::Kind::preparing:
        // A negative progress means the amount isn't known, and the percentage is left out. The
        // cast cuts instead of rounding, so 0.999 still reads 99 %.
        if (phase.progress >= 0)
            return kPreparingText + QStringLiteral(" %1 %").arg(int(phase.progress * 100)) + kFirstTimeText;
        return kPreparingText + kFirstTimeText;
    case Phase::Kind::unavailable:
        return phase.message;
    case Phase::Kind::empty:
        return QStringLiteral("Drop audio or video files — or a whole folder");
    case Phase::Kind::ready:
        return QStringLiteral("Audio — press Play to listen.");
    }
    return {};
}

// Spreads the frames evenly over the clip: with 10 frames and 60 seconds, 30 seconds gives index
// 5. At 60 seconds the sum is 10, which the last line brings back to 9.
std::optional<qsizetype> EditorPreviewBox::snapshotFrameIndex(qsizetype count, double duration, double elapsed)
{
    if (count < 1)
        return std::nullopt;
    // The floor of 0.1 keeps an unknown or zero length from causing a division by zero.
    const double position = double(count) * (elapsed / std::max(0.1, duration));
    if (!std::isfinite(position) || position <= 0)
        return 0;
    // The cap is applied while the number is still a double, because converting one that is too
    // large for the integer type is undefined.
    return std::min<qsizetype>(qsizetype(std::min(position, double(count))), count - 1);
}

QImage EditorPreviewBox::snapshotFrame(const QList<QImage>& frames, double duration, double elapsed)
{
    const auto index = snapshotFrameIndex(frames.size(), duration, elapsed);
    // This tests whether there is an index, not whether it is non-zero, so frame 0 counts. Without
    // frames the result is a null image.
    return index ? frames.at(*index) : QImage();
}

void EditorPreviewBox::refresh()
{
    Parts& parts = *m_parts;
    const std::optional<QString> current = m_model.current();
    const EditorClipInfo info = m_model.currentInfo();
    const Phase& phase = m_preview.phase();
    const bool hasSize = info.size.width != 0 || info.size.height != 0;
    // A clip that is ready but has no size, such as audio, goes to the placeholder, which then
    // shows the waveform.
    const bool showPicture = hasSize && phase.kind == Phase::Kind::ready;

    parts.area->setAccessibleName(current ? QStringLiteral("Preview of ") + fileName(*current)
                                          : QStringLiteral("No clip"));
    parts.video->setVisible(showPicture);
    parts.outline->setVisible(showPicture);
    parts.placeholder->setVisible(!showPicture);
    if (showPicture) {
        const EditorMode mode = m_model.mode();
        const EditorChoices& choices = m_model.choices();
        // Passed on at each refresh with a picture, so the view follows whichever player the
        // preview returns now.
        parts.video->setPlayer(m_preview.player());
        parts.outline->setOutline({QSizeF(info.size.width, info.size.height), outlineTarget(mode, choices),
                                   outlineAddsSpace(mode, choices), outlineTurn(mode, choices)});
    } else {
        const bool preparing = phase.kind == Phase::Kind::preparing;
        parts.progress->setVisible(preparing);
        if (preparing && phase.progress >= 0) {
            // The range goes first: the bar may still be in its busy state of 0 to 0, where a step
            // count would have no scale.
            parts.progress->setRange(0, kProgressSteps);
            parts.progress->setValue(int(std::lround(std::min(phase.progress, 1.0) * kProgressSteps)));
        } else if (preparing) {
            parts.progress->setRange(0, 0); // a busy indicator
        }
        const QString symbol = placeholderSymbol(phase);
        // Refreshes come with many kinds of change, so the symbol is rendered just when its name
        // differs from the one shown.
        if (symbol != parts.shownSymbol) {
            parts.shownSymbol = symbol;
            const QImage image = olvex::OlvexIcons::render(symbol, QSizeF(kPlaceholderSymbol, kPlaceholderSymbol),
                                                           olvex::OlvexTheme::accent(this), devicePixelRatioF());
            parts.symbol->setPixmap(QPixmap::fromImage(image));
        }
        parts.text->setText(placeholderText(phase));
    }

    // Depends on the phase alone, not on showPicture, so audio without a picture can be played
    // too.
    parts.play->setVisible(phase.kind == Phase::Kind::ready);
    const bool playing = m_preview.isPlaying();
    parts.play->setSymbol(playing ? olvex::OlvexSymbol("pause.fill") : olvex::OlvexSymbol("play.fill"));
    parts.play->setAccessibleName(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    parts.name->setVisible(current.has_value());
    parts.name->setText(current ? fileName(*current) : QString());
    refreshTime();
}

void EditorPreviewBox::refreshTime()
{
    Parts& parts = *m_parts;
    const double duration = m_model.currentInfo().duration;
    parts.time->setText(editorTimeText(m_preview.elapsed()) + QStringLiteral(" / ")
                        + editorTimeText(duration));
    // In a snapshot run the still follows the elapsed time. Otherwise a still left from before is
    // cleared once, and ordinary ticks don't call setStill() at all.
    if (m_snapshotRun && !m_strip.frames().isEmpty())
        parts.video->setStill(snapshotFrame(m_strip.frames(), duration, m_preview.elapsed()));
    else if (parts.video->still())
        parts.video->setStill(std::nullopt);
}

// Leaves the button as it is; its symbol and accessible name are set in refresh() from
// isPlaying().
void EditorPreviewBox::togglePlay()
{
    // The player's own rate: one started elsewhere pauses before isPlaying has caught up.
    media::Player& player = m_preview.player();
    if (player.rate() != 0)
        player.pause();
    else
        player.play();
}

// The pointers handed out from here on stay owned by the box's widget tree and are valid just
// while the box lives.
QWidget* EditorPreviewBox::previewArea() const { return m_parts->area; }
EditorVideoView* EditorPreviewBox::videoView() const { return m_parts->video; }
EditorShapeOutline* EditorPreviewBox::outline() const { return m_parts->outline; }
QWidget* EditorPreviewBox::placeholder() const { return m_parts->placeholder; }
QWidget* EditorPreviewBox::playButton() const { return m_parts->play; }
QLabel* EditorPreviewBox::timeLabel() const { return m_parts->time; }
QLabel* EditorPreviewBox::fileNameLabel() const { return m_parts->name; }
QLabel* EditorPreviewBox::placeholderTextLabel() const { return m_parts->text; }
QProgressBar* EditorPreviewBox::progressBar() const { return m_parts->progress; }
const QString& EditorPreviewBox::shownSymbol() const { return m_parts->shownSymbol; }

} // namespace varnel
