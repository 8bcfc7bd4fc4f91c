/*
 * Lays out the picture panel and keeps it in step with the session. Moving a slider or clicking a
 * value or "Reset" calls the session, and the session's change signal leads to refresh, which sets
 * the controls again from the session's values. Signals are blocked while refresh moves the
 * sliders, so showing a value never writes it back. The panel keeps no copy of the settings beyond
 * what its widgets display.
 */
#include "video/VideoPicturePanel.h"

#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexTheme.h"
#include "video/SignedPercent.h"
#include "video/VideoControlsSession.h"
#include "video/VideoOptionMenus.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace varnel {
namespace {

// The volume slider counts thousandths: 0…1500 is 0…1.5, fine enough to move continuously.
constexpr int kVolumeScale = 1000;

QFont valueFont()
{
    // Digits of equal width keep a value from jittering while its slider moves.
    return olvex::withTabularDigits(olvex::OlvexTheme::font(10.5, QFont::Normal));
}

// Builds a row with the title on the left and `value` pushed to the right edge. Its widgets get
// their parent once the row is added to a layout installed on the panel.
QHBoxLayout* header(const QString& title, QWidget* value)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* label = new QLabel(title);
    label->setFont(olvex::OlvexTheme::font(11, QFont::Medium));
    row->addWidget(label);
    row->addSpacing(6);
    row->addStretch();
    row->addWidget(value);
    return row;
}

QSlider* smallSlider(int minimum, int maximum)
{
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(minimum, maximum);
    slider->setAttribute(Qt::WA_MacSmallSize);
    slider->setSingleStep(1);
    return slider;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    // Buttons draw their text with ButtonText and labels with WindowText; setting both lets one
    // helper serve either. The other colours of the palette stay as they were.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

} // namespace

VideoPicturePanel::VideoPicturePanel(VideoControlsSession& session, QWidget* parent)
    : QWidget(parent, Qt::Popup)
    , m_session(session)
{
    setObjectName(QStringLiteral("video-picture-panel"));
    setAttribute(Qt::WA_NoMouseReplay);
    setFixedWidth(kWidth);
    // Installed on the panel first, because addAdjustment fetches it again through layout() and
    // casts it to QVBoxLayout.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);

    auto* volumeGroup = new QVBoxLayout;
    volumeGroup->setSpacing(3);
    m_volumeValue = new QLabel;
    m_volumeValue->setFont(valueFont());
    setTextColor(m_volumeValue, olvex::OlvexTheme::textSecondary(this));
    volumeGroup->addLayout(header(QStringLiteral("Volume"), m_volumeValue));
    m_volume = smallSlider(0, int(1.5 * kVolumeScale));
    m_volume->setObjectName(QStringLiteral("video-volume"));
    volumeGroup->addWidget(m_volume);
    column->addLayout(volumeGroup);
    // The slider's whole number goes back to a fraction: 570 becomes 0.57.
    connect(m_volume, &QSlider::valueChanged, this,
            [this](int value) { m_session.setVideoVolume(double(value) / kVolumeScale); });

    m_brightnessValue = addAdjustment(QStringLiteral("Brightness"), m_brightness, &VideoControlsSession::setBrightness);
    m_contrastValue = addAdjustment(QStringLiteral("Contrast"), m_contrast, &VideoControlsSession::setContrast);
    m_saturationValue = addAdjustment(QStringLiteral("Saturation"), m_saturation, &VideoControlsSession::setSaturation);

    auto* footer = new QHBoxLayout;
    auto* hint = new QLabel(QStringLiteral("Click a value to centre it"));
    hint->setFont(valueFont());
    setTextColor(hint, olvex::OlvexTheme::textSecondary(this));
    footer->addWidget(hint);
    footer->addStretch();
    m_reset = new olvex::OlvexButton(QStringLiteral("Reset"), olvex::OlvexButtonStyle::tertiary);
    connect(m_reset, &QAbstractButton::clicked, this, [this] { m_session.resetPictureAdjustments(); });
    footer->addWidget(m_reset);
    column->addLayout(footer);

    connect(&m_session, &VideoControlsSession::changed, this, &VideoPicturePanel::refresh);
    // Last, since refresh uses every slider, value and button made above.
    refresh();
}

// Adds one titled group for an adjustment: hands the new slider out through `slider` and returns
// the button that shows the value. `set` is the session setter that both of them call.
QPushButton* VideoPicturePanel::addAdjustment(const QString& title, QSlider*& slider,
                                              void (VideoControlsSession::*set)(double))
{
    auto* group = new QVBoxLayout;
    group->setSpacing(3);
    auto* value = new QPushButton;
    value->setFlat(true);
    value->setFont(valueFont());
    value->setToolTip(QStringLiteral("Click to centre"));
    value->setCursor(Qt::PointingHandCursor);
    value->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; background: transparent; }"));
    group->addLayout(header(title, value));
    slider = smallSlider(-100, 100);
    // The lower-case title is the object name, such as "brightness", so a changed title changes
    // the name too.
    slider->setObjectName(title.toLower());
    group->addWidget(slider);
    static_cast<QVBoxLayout*>(layout())->addLayout(group);
    connect(slider, &QSlider::valueChanged, this, [this, set](int moved) { (m_session.*set)(moved); });
    // Centring writes 0 to the session and leaves the slider alone; it follows through refresh.
    connect(value, &QPushButton::clicked, this, [this, set] { (m_session.*set)(0); });
    return value;
}

void VideoPicturePanel::refresh()
{
    // Without the block, setValue would send the rounded position back to the session: 0.5704 sits
    // at 570 and would return as 0.57.
    const QSignalBlocker volumeBlock(m_volume);
    m_volume->setValue(int(std::lround(m_session.videoVolume() * kVolumeScale)));
    m_volumeValue->setText(VideoOptionMenus::volumeText(m_session.videoVolume()));

    const struct {
        QSlider* slider;
        QPushButton* value;
        double current;
    } adjustments[] = {{m_brightness, m_brightnessValue, m_session.brightness()},
                       {m_contrast, m_contrastValue, m_session.contrast()},
                       {m_saturation, m_saturationValue, m_session.saturation()}};
    for (const auto& adjustment : adjustments) {
        // The slider takes whole numbers while the session holds a double: 12.4 is shown at 12 and
        // must not be written back as 12. The text uses the exact value.
        const QSignalBlocker block(adjustment.slider);
        adjustment.slider->setValue(int(std::lround(adjustment.current)));
        adjustment.value->setText(signedPercent(adjustment.current));
        setTextColor(adjustment.value, adjustment.current != 0 ? olvex::OlvexTheme::accent(this)
                                                               : olvex::OlvexTheme::textSecondary(this));
    }
    m_reset->setEnabled(m_session.hasPictureAdjustments());
}

void VideoPicturePanel::popUpBelow(QWidget* anchor)
{
    // The size must be settled first, since the placement below reckons with width() and height().
    adjustSize();
    // Centred under the anchor with a gap of 4: an anchor 40 wide and a panel 280 wide give an x
    // of -120 from the anchor's left edge.
    QPoint topLeft = anchor->mapToGlobal(QPoint(anchor->width() / 2 - width() / 2, anchor->height() + 4));
    if (QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        if (topLeft.y() + height() > area.bottom()) // no room below: above the anchor
            topLeft.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - height() - 4);
        // std::clamp needs its bounds in order. On a screen narrower than the panel the upper
        // bound is raised to the left edge, and the panel starts there.
        topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - width())));
    }
    move(topLeft);
    show();
}

void VideoPicturePanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Sent for every way of hiding, a click outside included, so the opener needs no other signal
    // to learn of it.
    emit closed();
}

} // namespace varnel
