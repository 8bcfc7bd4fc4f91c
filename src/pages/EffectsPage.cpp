/*
 * Edits the player's sound effects and its sleep timer from four cards. Each effect control copies
 * the player's settings, changes its own part and stores the whole back; the timer buttons call
 * the player directly. In the other direction refresh, run once at the end of construction and
 * then on each transportChanged, writes the player's state into the controls. It does so without
 * letting them signal, since a signal would be taken for a user's edit and stored again.
 */
#include "pages/EffectsPage.h"

#include "pages/VerticalGainSlider.h"
#include "platform/NumberText.h"
#include "playback/PlayerModel.h"
#include "sharedui/OlvexBackdrop.h"
#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexCard.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace varnel {
namespace {

// The opacity of a block whose effect is switched off.
constexpr double kDimmed = 0.45;
constexpr int kBandRowHeight = 170;
constexpr int kMaxColumnWidth = 860;
constexpr double kSmall = 10.5;

// Tabular digits share one width, so a value does not shift sideways while it changes.
QFont smallDigits(QFont::Weight weight = QFont::Normal)
{
    return olvex::withTabularDigits(olvex::olvexFont(kSmall, weight));
}

// The card's title label: the symbol then the text, in the card's headline look.
QWidget* cardTitle(const QString& symbol, const QString& text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* glyph = new QLabel(row);
    QPixmap pixmap = QPixmap::fromImage(olvex::OlvexIcons::render(symbol, QSizeF(14, 14), olvex::OlvexTheme::textPrimary(parent), 2));
    // A ratio of 2 makes Qt show the pixmap at half its pixel size, so 28 pixels take up 14 units
    // and stay sharp on a dense display.
    pixmap.setDevicePixelRatio(2);
    glyph->setPixmap(pixmap);
    layout->addWidget(glyph);
    layout->addWidget(olvex::plainLabel(text, olvex::textStyleFont(olvex::OlvexTextStyle::headline), olvex::OlvexTheme::textPrimary(parent), row));
    layout->addStretch(1);
    return row;
}

olvex::OlvexCard* card(const QString& symbol, const QString& title, QWidget* parent)
{
    // The card gets an empty title of its own; the row with symbol and text goes in as its first
    // content instead.
    auto* card = new olvex::OlvexCard(QString(), parent);
    card->contentLayout()->addWidget(cardTitle(symbol, title, card));
    return card;
}

// Changes the look only: the controls inside stay enabled and can still be edited while dimmed.
void setDimmed(QWidget* widget, bool dimmed)
{
    // The effect is made on first use and then reused, because refresh calls this every time. The
    // widget owns it, and setting another one would delete it.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(dimmed ? kDimmed : 1.0);
}

QSlider* smallSlider(int minimum, int maximum, QWidget* parent)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(minimum, maximum);
    // A click in the groove or a page key then moves by one tick, where Qt's default is 10.
    slider->setPageStep(1);
    slider->setAttribute(Qt::WA_MacSmallSize);
    return slider;
}

// Skips needless layout and painting, as refresh runs on each transport change and most texts are
// then the same.
void setTextIfChanged(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

void setSliderQuietly(QSlider* slider, int value)
{
    // A slider the user is dragging is left alone, or a refresh in mid-drag could pull the handle
    // from under the pointer.
    if (slider->isSliderDown() || slider->value() == value)
        return;
    // Without the blocker, valueChanged would store the rounded tick back as if the user had
    // chosen it.
    const QSignalBlocker quiet(slider);
    slider->setValue(value);
}

} // namespace

EffectsPage::EffectsPage(PlayerModel& player, QWidget* parent)
    : QWidget(parent)
    , m_player(player)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    // Made without a parent; setWidget below hands it to the scroll area, which then owns it.
    auto* canvas = new QWidget();
    canvas->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* columnWidget = new QWidget(canvas);
    // In a wide window the column stops growing here and is centred instead.
    columnWidget->setMaximumWidth(kMaxColumnWidth);
    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(16);
    column->addWidget(buildEqualizerCard());
    auto* pair = new QHBoxLayout();
    pair->setSpacing(16);
    // Top alignment lets the shorter of the two cards keep its own height.
    pair->addWidget(buildSpeedPitchCard(), 1, Qt::AlignTop);
    pair->addWidget(buildAmbienceCard(), 1, Qt::AlignTop);
    column->addLayout(pair);
    column->addWidget(buildSleepCard());
    column->addStretch(1);
    centring->addWidget(columnWidget, 1, Qt::AlignHCenter);
    scroll->setWidget(canvas);

    connect(&player, &TransportSource::transportChanged, this, &EffectsPage::refresh);
    // The controls hold only their defaults until this first pass.
    refresh();
}

// --- texts ----------------------------------------------------------------------------

QString EffectsPage::gainText(double gainDb)
{
    // Only an exact zero goes without a sign. 3 gives "+3", -6 gives "-6", and 2.5 gives "+2" by
    // the rounding below.
    if (gainDb == 0)
        return QStringLiteral("0");
    // "%+.0f": to_chars rounds exact halves to even, as printf does.
    QString text = machineNumber(gainDb, 0);
    if (!text.startsWith(QLatin1Char('-')))
        text.prepend(QLatin1Char('+'));
    return text;
}

QString EffectsPage::bandLabel(double frequencyHz)
{
    // Truncates instead of rounding: 16000 gives "16k", 2500 gives "2k" and 31.5 gives "31".
    if (frequencyHz >= 1000)
        return QString::number(static_cast<long long>(std::trunc(frequencyHz / 1000))) + QLatin1Char('k');
    return QString::number(static_cast<long long>(std::trunc(frequencyHz)));
}

QString EffectsPage::speedText(double speed)
{
    // 1.25 gives "1.25×".
    return machineNumber(speed, 2) + QChar(0x00D7);
}

QString EffectsPage::pitchText(double cents)
{
    // Converting NaN or infinity to an integer is undefined, so those count as 0. Truncation goes
    // towards zero: 250 cents give "+2 st", -150 give "-1 st" and 50 give "0 st". The minus sign
    // comes from the number itself.
    const long long semitones = std::isfinite(cents) ? static_cast<long long>(std::trunc(cents / 100)) : 0;
    if (semitones == 0)
        return QStringLiteral("0 st");
    return (semitones > 0 ? QStringLiteral("+") : QString()) + QString::number(semitones) + QStringLiteral(" st");
}

QString EffectsPage::amountText(double mix)
{
    // The same guard as in pitchText; 37.9 gives "37%".
    const long long whole = std::isfinite(mix) ? static_cast<long long>(std::trunc(mix)) : 0;
    return QString::number(whole) + QLatin1Char('%');
}

const QStringList& EffectsPage::spaceNames()
{
    // Built on the first call and then kept. The order is that of reverbSpaces(), so a position in
    // this list can serve as reverbSpaceIndex.
    static const QStringList names = [] {
        QStringList list;
        for (const EffectsSettings::ReverbSpace& space : EffectsSettings::reverbSpaces())
            list << space.name;
        return list;
    }();
    return names;
}

// --- cards ----------------------------------------------------------------------------

QWidget* EffectsPage::buildEqualizerCard()
{
    olvex::OlvexCard* box = card(olvex::OlvexSymbol("slider.vertical.3"), QStringLiteral("Equalizer"), this);
    QVBoxLayout* content = box->contentLayout();

    auto* header = new QHBoxLayout();
    header->setSpacing(12);
    m_eqSwitch = new QCheckBox(QStringLiteral("Equalizer"), box);
    m_eqSwitch->setFont(olvex::olvexFont(13, QFont::DemiBold));
    connect(m_eqSwitch, &QCheckBox::toggled, this, [this](bool on) {
        // The pattern of the effect handlers: start from the player's present settings so that the
        // other effects keep their values, change one part, store.
        EffectsSettings settings = current();
        settings.eqEnabled = on;
        store(settings);
    });
    header->addWidget(m_eqSwitch);
    header->addStretch(1);

    m_preset = new QToolButton(box);
    // A click opens the menu at once, with no separate action on the button itself.
    m_preset->setPopupMode(QToolButton::InstantPopup);
    m_preset->setAutoRaise(true);
    m_preset->setFont(olvex::olvexFont(12, QFont::Medium));
    m_preset->setCursor(Qt::PointingHandCursor);
    m_preset->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; }")
                                .arg(olvex::OlvexTheme::accent(this).name(QColor::HexArgb)));
    auto* presets = new QMenu(m_preset);
    for (const EffectsSettings::Preset& preset : EffectsSettings::presets()) {
        // Copied so that the handler, which runs long after this loop, holds its own gains.
        const std::vector<double> gains = preset.gainsDb;
        // QAction would read "&" as a mnemonic; no preset name holds one.
        presets->addAction(preset.name, this, [this, gains] {
            EffectsSettings settings = current();
            settings.eqGains = gains;
            // Picking a preset also switches the equalizer on, so the choice can be heard. Reset
            // below flattens the gains and leaves the switch as it is.
            settings.eqEnabled = true;
            store(settings);
        });
    }
    m_preset->setMenu(presets);
    header->addWidget(m_preset);

    auto* reset = new olvex::OlvexButton(QStringLiteral("Reset"), olvex::OlvexButtonStyle::tertiary, box);
    connect(reset, &QAbstractButton::clicked, this, [this] {
        EffectsSettings settings = current();
        // Sets the length as well as the values: exactly kBandCount zeros, whatever was there
        // before.
        settings.eqGains.assign(EffectsSettings::kBandCount, 0.0);
        store(settings);
    });
    header->addWidget(reset);
    m_eqReset = reset;
    content->addLayout(header);

    m_bandRow = new QWidget(box);
    m_bandRow->setFixedHeight(kBandRowHeight);
    auto* bands = new QHBoxLayout(m_bandRow);
    bands->setContentsMargins(0, 0, 0, 0);
    bands->setSpacing(0);
    // Supplies the frequencies for the labels, so it must hold at least kBandCount bands; the loop
    // indexes it without a check.
    const std::vector<EQBandPlan> plan = EQBandPlan::tenBand();
    for (int band = 0; band < EffectsSettings::kBandCount; ++band) {
        auto* columnWidget = new QWidget(m_bandRow);
        auto* column = new QVBoxLayout(columnWidget);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(5);
        QLabel* gain = olvex::plainLabel(QStringLiteral("0"), smallDigits(), olvex::OlvexTheme::textSecondary(this), columnWidget);
        gain->setAlignment(Qt::AlignHCenter);
        column->addWidget(gain);
        auto* slider = new VerticalGainSlider(-kGainRange, kGainRange, columnWidget);
        slider->setAccessibleName(QStringLiteral("%1 Hz").arg(bandLabel(plan[static_cast<size_t>(band)].frequency)));
        connect(slider, &VerticalGainSlider::valueEdited, this, [this, band](double value) {
            EffectsSettings settings = current();
            // Relies on eqGains having an entry for each band, as the gains that Reset writes do.
            settings.eqGains[static_cast<size_t>(band)] = value;
            store(settings);
        });
        column->addWidget(slider, 1);
        QLabel* label = olvex::plainLabel(bandLabel(plan[static_cast<size_t>(band)].frequency), smallDigits(QFont::Medium),
                                          olvex::OlvexTheme::textSecondary(this), columnWidget);
        label->setAlignment(Qt::AlignHCenter);
        column->addWidget(label);
        bands->addWidget(columnWidget, 1);
        // Kept by band number, so that refresh can match sliders and labels to the gains by index.
        m_bands[static_cast<size_t>(band)] = slider;
        m_gainLabels[static_cast<size_t>(band)] = gain;
    }
    content->addWidget(m_bandRow);
    return box;
}

QWidget* EffectsPage::buildSpeedPitchCard()
{
    // "&" would turn into a mnemonic in a title Qt interprets; the label shows it plainly.
    olvex::OlvexCard* box = card(olvex::OlvexSymbol("speedometer"), QStringLiteral("Speed & Pitch"), this);
    QVBoxLayout* content = box->contentLayout();
    content->setSpacing(14);
    const QColor secondary = olvex::OlvexTheme::textSecondary(this);

    // Lays out one titled slider with its value and caption. valueText is a reference to the
    // member pointer, which is filled in here for refresh to write to later.
    const auto block = [&](const QString& title, QSlider* slider, QLabel*& valueText, const QString& caption) {
        auto* column = new QVBoxLayout();
        column->setSpacing(4);
        auto* row = new QHBoxLayout();
        row->addWidget(olvex::plainLabel(title, olvex::olvexFont(12, QFont::Medium), olvex::OlvexTheme::textPrimary(this), box));
        row->addStretch(1);
        valueText = olvex::plainLabel(QString(), smallDigits(), secondary, box);
        row->addWidget(valueText);
        column->addLayout(row);
        column->addWidget(slider);
        column->addWidget(olvex::plainLabel(caption, smallDigits(), secondary, box));
        content->addLayout(column);
    };
    m_speed = smallSlider(10, 40, box);
    m_speed->setAccessibleName(QStringLiteral("Speed"));
    block(QStringLiteral("Speed"), m_speed, m_speedText, QStringLiteral("Without the chipmunk — pitch stays put."));
    // Connected after the range is set: a new slider stands at 0, so a range starting at 10 moves
    // it and emits valueChanged, which would otherwise be stored as a speed.
    connect(m_speed, &QSlider::valueChanged, this, [this](int value) {
        EffectsSettings settings = current();
        // QSlider holds whole numbers only, so a tick is a fraction of the speed. The divisor is
        // made a double to avoid integer division; refresh multiplies by it to get the tick back.
        settings.speed = value / double(kSpeedDivisor);
        store(settings);
    });
    m_pitch = smallSlider(-12, 12, box);
    m_pitch->setAccessibleName(QStringLiteral("Pitch"));
    block(QStringLiteral("Pitch"), m_pitch, m_pitchText, QStringLiteral("Semitones, ±1 octave — tempo untouched."));
    connect(m_pitch, &QSlider::valueChanged, this, [this](int value) {
        EffectsSettings settings = current();
        // A tick stands for kPitchStep cents, and refresh divides by the same step.
        settings.pitchCents = value * double(kPitchStep);
        store(settings);
    });

    auto* reset = new olvex::OlvexButton(QStringLiteral("Reset"), olvex::OlvexButtonStyle::tertiary, box);
    connect(reset, &QAbstractButton::clicked, this, [this] {
        EffectsSettings settings = current();
        // Both values go back in a single store, so the player never sees one reset without the
        // other.
        settings.speed = 1;
        settings.pitchCents = 0;
        store(settings);
    });
    content->addWidget(reset, 0, Qt::AlignLeft);
    m_speedPitchReset = reset;
    return box;
}

QWidget* EffectsPage::buildAmbienceCard()
{
    olvex::OlvexCard* box = card(olvex::OlvexSymbol("building.columns"), QStringLiteral("Ambience"), this);
    QVBoxLayout* content = box->contentLayout();
    content->setSpacing(14);
    m_reverb = new QCheckBox(QStringLiteral("Reverb"), box);
    m_reverb->setFont(olvex::olvexFont(12, QFont::Medium));
    connect(m_reverb, &QCheckBox::toggled, this, [this](bool on) {
        EffectsSettings settings = current();
        settings.reverbEnabled = on;
        store(settings);
    });
    content->addWidget(m_reverb);

    m_space = new QComboBox(box);
    // Filled before the connection below, because the first item added to an empty combo box
    // becomes current and emits currentIndexChanged.
    m_space->addItems(spaceNames());
    m_space->setAccessibleName(QStringLiteral("Space"));
    connect(m_space, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Qt reports -1 when no item is current, and that is not an index to store.
        if (index < 0)
            return;
        EffectsSettings settings = current();
        settings.reverbSpaceIndex = index;
        store(settings);
    });
    content->addWidget(m_space, 0, Qt::AlignLeft);

    // One widget around title, value and slider, so that refresh can dim them together.
    m_amountBlock = new QWidget(box);
    auto* column = new QVBoxLayout(m_amountBlock);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout();
    row->addWidget(olvex::plainLabel(QStringLiteral("Amount"), olvex::olvexFont(12, QFont::Medium), olvex::OlvexTheme::textPrimary(this), m_amountBlock));
    row->addStretch(1);
    m_amountText = olvex::plainLabel(QString(), smallDigits(), olvex::OlvexTheme::textSecondary(this), m_amountBlock);
    row->addWidget(m_amountText);
    column->addLayout(row);
    // The slider counts steps of kMixStep percent, so its last tick stands for 100% when the step
    // divides 100 evenly.
    m_mix = smallSlider(0, 100 / kMixStep, m_amountBlock);
    m_mix->setAccessibleName(QStringLiteral("Amount"));
    connect(m_mix, &QSlider::valueChanged, this, [this](int value) {
        EffectsSettings settings = current();
        settings.reverbMix = value * double(kMixStep);
        store(settings);
    });
    column->addWidget(m_mix);
    content->addWidget(m_amountBlock);
    return box;
}

QWidget* EffectsPage::buildSleepCard()
{
    olvex::OlvexCard* box = card(olvex::OlvexSymbol("moon.zzz"), QStringLiteral("Sleep Timer"), this);
    // Two pages, and the order they are added in matters: refresh selects 0 for idle and 1 for
    // running.
    m_sleepStates = new QStackedWidget(box);

    auto* idle = new QWidget(m_sleepStates);
    auto* idleRow = new QHBoxLayout(idle);
    idleRow->setContentsMargins(0, 0, 0, 0);
    idleRow->setSpacing(10);
    idleRow->addWidget(olvex::plainLabel(QStringLiteral("Fade out and pause after"), olvex::olvexFont(12, QFont::Medium),
                                         olvex::OlvexTheme::textPrimary(this), idle));
    idleRow->addStretch(1);
    for (const int minutes : kSleepMinutes) {
        auto* button = new olvex::OlvexButton(QString::number(minutes) + QLatin1Char('m'), olvex::OlvexButtonStyle::secondary, idle);
        // The handler only starts the timer. The switch to the running page comes from refresh,
        // once the player reports an end time.
        connect(button, &QAbstractButton::clicked, this, [this, minutes] { m_player.startSleepTimer(minutes); });
        idleRow->addWidget(button);
        m_sleepButtons << button;
    }
    m_sleepStates->addWidget(idle);

    auto* running = new QWidget(m_sleepStates);
    auto* runningRow = new QHBoxLayout(running);
    runningRow->setContentsMargins(0, 0, 0, 0);
    runningRow->setSpacing(10);
    auto* moon = new QLabel(running);
    QPixmap pixmap = QPixmap::fromImage(olvex::OlvexIcons::render(olvex::OlvexSymbol("moon.zzz.fill"), QSizeF(12, 12), olvex::OlvexTheme::accent(this), 2));
    pixmap.setDevicePixelRatio(2);
    moon->setPixmap(pixmap);
    runningRow->addWidget(moon);
    m_sleepRunning = olvex::plainLabel(QString(), olvex::olvexFont(12, QFont::Medium), olvex::OlvexTheme::accent(this), running);
    runningRow->addWidget(m_sleepRunning);
    runningRow->addStretch(1);
    auto* cancel = new olvex::OlvexButton(QStringLiteral("Cancel"), olvex::OlvexButtonStyle::tertiary, running);
    connect(cancel, &QAbstractButton::clicked, this, [this] { m_player.cancelSleepTimer(); });
    runningRow->addWidget(cancel);
    m_sleepCancel = cancel;
    m_sleepStates->addWidget(running);

    box->contentLayout()->addWidget(m_sleepStates);
    return box;
}

// --- reading and writing ----------------------------------------------------------------

EffectsSettings EffectsPage::current() const
{
    // Returned by value, so a handler can change its copy freely; the player learns of it only
    // through store.
    return m_player.effects();
}

void EffectsPage::store(const EffectsSettings& settings)
{
    m_player.setEffects(settings);
}

void EffectsPage::refresh()
{
    const EffectsSettings& effects = m_player.effects();
    {
        // setChecked emits toggled when the state changes, and the handler would then store
        // settings in the middle of a refresh.
        const QSignalBlocker quiet(m_eqSwitch);
        m_eqSwitch->setChecked(effects.eqEnabled);
    }
    const std::optional<QString> preset = EffectsSettings::matchingPresetName(effects.eqGains);
    // Gains that match no preset, such as after moving a single band, are shown as "Custom".
    const QString presetText = preset.value_or(QStringLiteral("Custom"));
    if (m_preset->text() != presetText)
        m_preset->setText(presetText);
    // Reset is offered only when some band differs from zero; an empty list counts as flat.
    const bool flat = std::all_of(effects.eqGains.begin(), effects.eqGains.end(), [](double gain) { return gain == 0; });
    m_eqReset->setEnabled(!flat);
    setDimmed(m_bandRow, !effects.eqEnabled);
    // Bounded by both lengths, so a shorter gain list leaves the remaining sliders and labels as
    // they were.
    for (size_t band = 0; band < m_bands.size() && band < effects.eqGains.size(); ++band) {
        // Set without a blocker, so setValue must not raise valueEdited, or each refresh would
        // store the gains again.
        m_bands[band]->setValue(effects.eqGains[band]);
        setTextIfChanged(m_gainLabels[band], gainText(effects.eqGains[band]));
    }

    // Rounded, since a product such as 28.999999 would otherwise land one tick low. A speed beyond
    // the slider's range is clamped by QSlider, while the text beside it still shows the real
    // value.
    setSliderQuietly(m_speed, static_cast<int>(std::lround(effects.speed * kSpeedDivisor)));
    setTextIfChanged(m_speedText, speedText(effects.speed));
    // The accent colour marks a value that differs from the default; the pitch below is treated
    // the same way.
    olvex::setTextColor(m_speedText, effects.speed != 1 ? olvex::OlvexTheme::accent(this) : olvex::OlvexTheme::textSecondary(this));
    // Truncated towards zero, in the same direction as pitchText.
    setSliderQuietly(m_pitch, static_cast<int>(std::trunc(effects.pitchCents / kPitchStep)));
    setTextIfChanged(m_pitchText, pitchText(effects.pitchCents));
    olvex::setTextColor(m_pitchText, effects.pitchCents != 0 ? olvex::OlvexTheme::accent(this) : olvex::OlvexTheme::textSecondary(this));
    m_speedPitchReset->setEnabled(effects.speed != 1 || effects.pitchCents != 0);

    {
        const QSignalBlocker quiet(m_reverb);
        m_reverb->setChecked(effects.reverbEnabled);
    }
    {
        const QSignalBlocker quiet(m_space);
        // Blocked like the check boxes, because changing the index from code emits
        // currentIndexChanged too.
        m_space->setCurrentIndex(static_cast<int>(effects.reverbSpaceIndex));
    }
    // The handle goes to the nearest step, while the text gives the stored mix in whole percent,
    // so a mix between two steps is still shown as it is.
    setSliderQuietly(m_mix, static_cast<int>(std::lround(effects.reverbMix / kMixStep)));
    setTextIfChanged(m_amountText, amountText(effects.reverbMix));
    setDimmed(m_amountBlock, !effects.reverbEnabled);

    // A set end time is what marks the timer as running. With none, the old text stays in place on
    // the hidden page.
    const std::optional<QDateTime>& end = m_player.sleepTimerEnd();
    if (end) {
        // The one text that follows the user's locale: the clock time the timer ends at.
        setTextIfChanged(m_sleepRunning, QStringLiteral("Music fades out ") +
                                             QLocale().toString(end->toLocalTime().time(), QLocale::ShortFormat));
    }
    m_sleepStates->setCurrentIndex(end ? 1 : 0);
}

void EffectsPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    olvex::OlvexBackdrop::paint(painter, rect(), this);
}

bool EffectsPage::sleepTimerShowsRunning() const { return m_sleepStates->currentIndex() == 1; }
QString EffectsPage::sleepRunningText() const { return m_sleepRunning->text(); }
// `band` must lie between 0 and kBandCount - 1; the index is not checked.
QString EffectsPage::bandGainText(int band) const { return m_gainLabels[static_cast<size_t>(band)]->text(); }
QString EffectsPage::speedLabelText() const { return m_speedText->text(); }
QString EffectsPage::pitchLabelText() const { return m_pitchText->text(); }

} // namespace varnel
