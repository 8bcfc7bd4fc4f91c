/*
 * Shows the playback position of the hub's core on a slider, with elapsed and total times below
 * and optional markers above. refresh() pulls position, duration and seekability from the core
 * into the widgets. While the user drags, the scrub value replaces the core's position in the
 * elapsed text and the thumb is left alone; only the release sends a seek. The slider counts in
 * milliseconds, while the core, the markers and the scrub value are in seconds.
 */
#include "transport/VarnelSeekBar.h"

#include "platform/NumberText.h"
#include "playback/NowPlayingHub.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProxyStyle>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace varnel {
namespace {

constexpr double kTimeFontSize = 10.5;
constexpr int kMarkerRowHeight = 5;

// Makes a left click on the groove set the value at once instead of paging toward it.
class JumpToClickStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returnData) const override
    {
        // The slider sets its value directly for the buttons named here; every other hint goes to
        // the base style.
        if (hint == QStyle::SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

// Capsules 2 × 5 in the accent colour at m / duration of the width; positions not clamped.
class VarnelSeekBar::MarkerRow final : public QWidget {
public:
    MarkerRow(VarnelSeekBar& bar)
        : QWidget(&bar)
        , m_bar(bar)
    {
        setFixedHeight(kMarkerRowHeight);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const double duration = m_bar.m_hub.core().durationSeconds();
        // Written as a negation so that a NaN duration is turned away along with zero and negative
        // ones, before the division below.
        if (!(duration > 0))
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(olvex::OlvexTheme::accent(this));
        for (const double marker : m_bar.m_markers) {
            // A marker at 30 s of 120 s in a row 400 wide lands at x = 100; the capsule then spans
            // 99 to 101, centred on it.
            const double x = marker / duration * width();
            painter.drawRoundedRect(QRectF(x - 1, 0, 2, kMarkerRowHeight), 1, 1);
        }
    }

private:
    VarnelSeekBar& m_bar;
};

SeekSlider::SeekSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    auto* style = new JumpToClickStyle();
    // setStyle() doesn't take ownership, so the slider is made the parent to have the style
    // deleted with it.
    style->setParent(this);
    setStyle(style);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_MacSmallSize);
}

int VarnelSeekBar::toSliderUnits(double seconds)
{
    if (!std::isfinite(seconds))
        return 0;
    // Seconds become whole milliseconds: 90.5 gives 90500. The clamp comes before the cast because
    // converting a double outside the range of int is undefined; negative times become 0.
    const double units = std::round(seconds * 1000);
    return static_cast<int>(std::clamp(units, 0.0, double(INT_MAX)));
}

VarnelSeekBar::VarnelSeekBar(NowPlayingHub& hub, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    m_markerRow = new MarkerRow(*this);
    column->addWidget(m_markerRow);
    m_slider = new SeekSlider(this);
    column->addWidget(m_slider);

    const QFont timeFont = olvex::withTabularDigits(olvex::olvexFont(kTimeFontSize));
    const QColor secondary = olvex::OlvexTheme::textSecondary(this);
    auto* times = new QHBoxLayout();
    times->setContentsMargins(0, 0, 0, 0);
    m_elapsed = olvex::plainLabel(QStringLiteral("0:00"), timeFont, secondary, this);
    m_total = olvex::plainLabel(QStringLiteral("0:00"), timeFont, secondary, this);
    times->addWidget(m_elapsed);
    times->addStretch(1);
    times->addWidget(m_total);
    column->addLayout(times);

    QPalette tinted = m_slider->palette();
    const QColor tint = olvex::signatureAccent(olvex::OlvexTheme::signature()).color(this);
    tinted.setColor(QPalette::Highlight, tint);
    m_slider->setPalette(tinted);

    connect(m_slider, &QSlider::sliderPressed, this, &VarnelSeekBar::beginScrub);
    connect(m_slider, &QSlider::sliderReleased, this, &VarnelSeekBar::endScrub);
    connect(m_slider, &QSlider::valueChanged, this, &VarnelSeekBar::scrubMoved);
    refresh();
}

void VarnelSeekBar::setMarkers(std::vector<double> markers)
{
    if (markers == m_markers)
        return;
    m_markers = std::move(markers);
    refresh();
}

bool VarnelSeekBar::showsMarkers() const
{
    // Without a positive duration a marker has no place on the bar, so the row stays hidden even
    // when markers are set.
    return !m_markers.empty() && m_hub.core().durationSeconds() > 0;
}

QString VarnelSeekBar::elapsedText() const { return m_elapsed->text(); }
QString VarnelSeekBar::totalText() const { return m_total->text(); }

void VarnelSeekBar::refresh()
{
    const NowPlayingHubCore& core = m_hub.core();
    const double duration = core.durationSeconds();
    const double shown = m_isScrubbing ? m_scrubValue : core.positionSeconds();
    {
        // Changing the maximum or the value here would otherwise emit valueChanged, which is meant
        // to reach scrubMoved() from the user's drag.
        const QSignalBlocker quiet(m_slider);
        // The maximum is at least 1000 units, so a zero or unknown duration still leaves the
        // slider a range to draw.
        m_slider->setMaximum(std::max(toSliderUnits(1.0), toSliderUnits(duration)));
        if (!m_isScrubbing)
            m_slider->setValue(toSliderUnits(shown));
    }
    m_slider->setEnabled(core.canSeek());
    m_elapsed->setText(formatDuration(shown));
    m_total->setText(formatDuration(duration));
    const bool markers = showsMarkers();
    // isVisibleTo() asks whether the row would show if this bar did, so the comparison also holds
    // before the bar is on screen.
    if (m_markerRow->isVisibleTo(this) != markers)
        m_markerRow->setVisible(markers);
    // Marker positions depend on the duration, which may have changed while the row stayed
    // visible.
    if (markers)
        m_markerRow->update();
}

void VarnelSeekBar::beginScrub()
{
    // The press has already put the thumb where the pointer is (a click on the groove jumps).
    m_scrubValue = m_slider->value() / 1000.0;
    m_isScrubbing = true;
    m_elapsed->setText(formatDuration(m_scrubValue));
}

void VarnelSeekBar::scrubMoved(int value)
{
    // A click on the groove moves the value before the press is reported, so that change is
    // dropped here and beginScrub() reads the result from the slider.
    if (!m_isScrubbing)
        return;
    m_scrubValue = value / 1000.0;
    m_elapsed->setText(formatDuration(m_scrubValue));
}

void VarnelSeekBar::endScrub()
{
    if (!m_isScrubbing)
        return;
    // Cleared before the seek, so that refresh() shows the core's position again and no longer the
    // scrub value.
    m_isScrubbing = false;
    // Whichever source is active now is sought.
    m_hub.core().seek(m_scrubValue);
    refresh();
}

} // namespace varnel
