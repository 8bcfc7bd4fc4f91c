/*
 * Builds the previous, play/pause and next buttons plus the extras a size calls for, and keeps
 * them in step with the hub. The constructor makes the widgets, arranges them by size, connects
 * the signals and runs refresh() once; parts a size lacks stay null, so the refresh code tests for
 * them. Clicks and volume drags go straight to the hub's core, shuffle and repeat to the player,
 * and the handlers here redraw nothing. What the buttons show comes back through the change
 * signals, which lead to refresh() or refreshQueueControls().
 */
#include "transport/VarnelTransport.h"

#include "playback/NowPlayingHub.h"
#include "playback/PlayerModel.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexTheme.h"
#include "transport/PlayPauseButton.h"
#include "transport/TransportNavButton.h"
#include "transport/VarnelSeekBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace varnel {
namespace {

// Filled by position in metricsOf(), so the field order matters: {22, 44, 18, 26} means nav glyph
// 22, circle 44, play glyph 18 and a gap of 26 between buttons.
struct SizeMetrics {
    double navGlyph;
    double circle;
    double playGlyph;
    int spacing;
};

SizeMetrics metricsOf(VarnelTransportSize size)
{
    switch (size) {
    case VarnelTransportSize::Page:
        return {22, 44, 18, 26};
    case VarnelTransportSize::Strip:
        return {10.5, 18, 10.5, 6};
    case VarnelTransportSize::Overlay:
        return {16, 30, 13, 14};
    }
    // Reached only by a value outside the three enumerators; it then gets the page metrics.
    return {22, 44, 18, 26};
}

constexpr double kShuffleRepeatGlyph = 15;
constexpr double kSpeakerGlyph = 10.5;
// Slider steps for the volume range 0 to 1, since QSlider holds integers: 0.25 is step 250, and
// one step is 0.001.
constexpr int kVolumeUnits = 1000;

QLabel* speakerGlyph(const QString& symbol, QWidget* parent)
{
    auto* label = new QLabel(parent);
    const qreal ratio = parent->devicePixelRatioF();
    QPixmap pixmap = QPixmap::fromImage(olvex::OlvexIcons::render(symbol, QSizeF(kSpeakerGlyph, kSpeakerGlyph),
                                                                  olvex::OlvexTheme::textSecondary(parent), ratio));
    // QLabel takes a pixmap's logical size as its pixels divided by this ratio, so the glyph keeps
    // its intended size on a high-density screen.
    pixmap.setDevicePixelRatio(ratio);
    label->setPixmap(pixmap);
    return label;
}

} // namespace

VarnelTransport::VarnelTransport(VarnelTransportSize size, NowPlayingHub& hub, PlayerModel& player, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_hub(hub)
    , m_player(player)
{
    const SizeMetrics metrics = metricsOf(size);
    const bool page = size == VarnelTransportSize::Page;

    m_previous = new TransportNavButton(olvex::OlvexSymbol("backward.fill"), metrics.navGlyph, this);
    m_previous->setLabel(QStringLiteral("Previous"), QStringLiteral("Previous"));
    m_playPause = new PlayPauseButton(metrics.circle, metrics.playGlyph, page, this);
    m_next = new TransportNavButton(olvex::OlvexSymbol("forward.fill"), metrics.navGlyph, this);
    m_next->setLabel(QStringLiteral("Next"), QStringLiteral("Next"));
    // The lambdas ask the hub for its core at click time rather than holding on to a source, so a
    // click acts on whatever is active then.
    connect(m_previous, &QAbstractButton::clicked, this, [this] { m_hub.core().previous(); });
    connect(m_playPause, &QAbstractButton::clicked, this, [this] { m_hub.core().togglePlayPause(); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { m_hub.core().next(); });

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(metrics.spacing);
    // Shuffle and repeat are made together or not at all, and refreshQueueControls() relies on
    // that. The stretches at both ends keep the row centred.
    if (page) {
        m_shuffle = new TransportNavButton(olvex::OlvexSymbol("shuffle"), kShuffleRepeatGlyph, this);
        m_shuffle->setLabel(QStringLiteral("Shuffle"), QStringLiteral("Shuffle the queue (current track stays put)"));
        connect(m_shuffle, &QAbstractButton::clicked, this, [this] { m_player.shuffleQueue(); });
        // Gets no label here: its text depends on the repeat mode, and the refresh at the end of
        // the constructor sets it.
        m_repeat = new TransportNavButton(olvex::OlvexSymbol("repeat"), kShuffleRepeatGlyph, this);
        connect(m_repeat, &QAbstractButton::clicked, this, [this] { m_player.cycleRepeatMode(); });
        buttons->addStretch(1);
        buttons->addWidget(m_shuffle, 0, Qt::AlignVCenter);
    }
    buttons->addWidget(m_previous, 0, Qt::AlignVCenter);
    buttons->addWidget(m_playPause, 0, Qt::AlignVCenter);
    buttons->addWidget(m_next, 0, Qt::AlignVCenter);
    if (page) {
        buttons->addWidget(m_repeat, 0, Qt::AlignVCenter);
        buttons->addStretch(1);
    }

    // The button row is nested in a column for the page size but becomes this widget's own layout
    // for the other two. Either way it ends up owned by this widget.
    switch (size) {
    case VarnelTransportSize::Page: {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(18);
        m_seekBar = new VarnelSeekBar(hub, this);
        column->addWidget(m_seekBar);
        column->addLayout(buttons);
        column->addWidget(makeVolumeRow());
        m_space = new QShortcut(QKeySequence(Qt::Key_Space), this);
        // Window context lets Space work wherever the focus is in the window, not just on this
        // bar.
        m_space->setContext(Qt::WindowShortcut);
        connect(m_space, &QShortcut::activated, this, [this] { m_hub.core().togglePlayPause(); });
        break;
    }
    case VarnelTransportSize::Strip:
        setLayout(buttons);
        buttons->setContentsMargins(4, 0, 0, 0);
        break;
    case VarnelTransportSize::Overlay: {
        buttons->setSpacing(metrics.spacing);
        m_seekBar = new VarnelSeekBar(hub, this);
        buttons->addWidget(m_seekBar, 1, Qt::AlignVCenter);
        QWidget* volume = makeVolumeRow();
        volume->setFixedWidth(kOverlayVolumeWidth);
        buttons->addWidget(volume, 0, Qt::AlignVCenter);
        setLayout(buttons);
        break;
    }
    }

    connect(&hub, &NowPlayingHub::changed, this, &VarnelTransport::refresh);
    // The hub re-publishes the player's changes as its own; the player's own signal is needed
    // only for its queue's shuffle and repeat, which the hub shows whatever source it follows.
    connect(&player, &TransportSource::transportChanged, this, &VarnelTransport::refreshQueueControls);
    // The signals report later changes only, so the first state has to be read here.
    refresh();
}

// Also sets m_volume, which refresh() then keeps current. The constructor calls this at most once;
// a second row would take over the pointer and leave the first slider without updates.
QWidget* VarnelTransport::makeVolumeRow()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(speakerGlyph(olvex::OlvexSymbol("speaker.fill"), row));
    m_volume = new QSlider(Qt::Horizontal, row);
    m_volume->setRange(0, kVolumeUnits);
    m_volume->setFocusPolicy(Qt::NoFocus);
    m_volume->setAccessibleName(QStringLiteral("Volume"));
    layout->addWidget(m_volume, 1);
    layout->addWidget(speakerGlyph(olvex::OlvexSymbol("speaker.wave.3.fill"), row));
    // valueChanged fires for setValue() as well as for a drag, which is why refresh() blocks the
    // slider's signals.
    connect(m_volume, &QSlider::valueChanged, this, &VarnelTransport::volumeMoved);
    return row;
}

void VarnelTransport::setMarkers(std::vector<double> markers)
{
    // Tests the size and not m_seekBar, because the overlay has a seek bar too and must not get
    // markers.
    if (m_size == VarnelTransportSize::Page)
        m_seekBar->setMarkers(std::move(markers));
}

TransportCapabilities VarnelTransport::capabilities() const
{
    return TransportCapabilities::of(m_hub.core());
}

QString VarnelTransport::repeatToolTip(RepeatMode mode)
{
    switch (mode) {
    case RepeatMode::Off:
        return QStringLiteral("Repeat: off");
    case RepeatMode::All:
        return QStringLiteral("Repeat: all");
    case RepeatMode::One:
        return QStringLiteral("Repeat: one track");
    }
    return QStringLiteral("Repeat: off");
}

void VarnelTransport::refresh()
{
    const NowPlayingHubCore& core = m_hub.core();
    const TransportCapabilities caps = capabilities();
    m_previous->setEnabled(caps.canPrevious);
    m_next->setEnabled(caps.canNext);
    m_playPause->setPlaying(core.isPlaying());
    refreshQueueControls();
    if (m_seekBar)
        m_seekBar->refresh();
    // A held slider is left alone; otherwise a change announced during the drag would pull the
    // thumb from under the pointer.
    if (m_volume && !m_volume->isSliderDown()) {
        const double volume = core.volume();
        // std::clamp passes NaN through and rounding NaN gives no usable number, so NaN and both
        // infinities show as 0.
        const double clamped = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0.0;
        // Without the blocker the rounded slider value would be written back as a new volume:
        // 0.3337 becomes step 334, and volumeMoved() would set 0.334.
        const QSignalBlocker quiet(m_volume);
        m_volume->setValue(static_cast<int>(std::lround(clamped * kVolumeUnits)));
    }
}

void VarnelTransport::refreshQueueControls()
{
    // Testing one button covers both, as they exist together.
    if (!m_shuffle)
        return;
    const bool shown = capabilities().showsShuffleRepeat;
    m_shuffle->setVisible(shown);
    m_repeat->setVisible(shown);
    // Read from the player itself, not from the hub's active source, as the repeat mode belongs to
    // the player's queue.
    const RepeatMode mode = m_player.queue().repeatMode;
    // Off and All share one glyph and differ by tint: Off passes an invalid QColor, while All and
    // One pass the accent.
    m_repeat->setSymbol(mode == RepeatMode::One ? olvex::OlvexSymbol("repeat.1") : olvex::OlvexSymbol("repeat"));
    m_repeat->setTint(mode == RepeatMode::Off ? QColor() : olvex::OlvexTheme::accent(this));
    m_repeat->setLabel(QStringLiteral("Repeat"), repeatToolTip(mode));
}

void VarnelTransport::volumeMoved(int value)
{
    // The division must be in double: 250 / 1000 gives 0.25, where integer division would give 0
    // for every step below 1000.
    m_hub.core().setVolume(std::clamp(value / double(kVolumeUnits), 0.0, 1.0));
}

} // namespace varnel
