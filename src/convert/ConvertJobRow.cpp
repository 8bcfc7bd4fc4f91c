/*
 * Shows one conversion job as a row of widgets that is built once and refreshed by setJob. The
 * constructor makes the four accessories hidden; setJob keeps a copy of the job, picks a symbol
 * and an accessory from its state, and shows at most one of them. The buttons only emit signals,
 * leaving the removing and revealing to the receiver. updateIcon reads m_job and m_symbol, so both
 * must be set before it runs.
 */
#include "convert/ConvertJobRow.h"

#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"
#include "sharedui/OlvexThickProgress.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace varnel {

namespace {

constexpr int kIconWidth = 18;
constexpr int kProgressWidth = 120;

QFont sized(const QWidget* widget, double points, QFont::Weight weight = QFont::Normal)
{
    // Starts from the widget's own font so that its family is kept; the floating-point setter
    // allows sizes such as 10.5.
    QFont font = widget->font();
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

} // namespace

ConvertJobRow::ConvertJobRow(QWidget* parent)
    : QWidget(parent)
    , m_icon(new QLabel(this))
    , m_nameLabel(new QLabel(this))
    , m_detail(new QLabel(this))
    , m_progress(new olvex::OlvexThickProgress(0, this))
    , m_spinner(new QProgressBar(this))
    , m_remove(new QToolButton(this))
    , m_reveal(new olvex::OlvexButton(QStringLiteral("Reveal"), olvex::OlvexButtonStyle::tertiary, this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 7, 10, 7);
    layout->setSpacing(10);
    m_icon->setFixedWidth(kIconWidth);
    m_icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_icon);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_nameLabel->setFont(sized(this, 12, QFont::Medium));
    m_detail->setFont(sized(this, 10.5));
    olvex::setTextColor(m_detail, olvex::OlvexTheme::textSecondary(this));
    texts->addWidget(m_nameLabel);
    texts->addWidget(m_detail);
    layout->addLayout(texts, 1);
    layout->addSpacing(8);

    m_progress->setFixedWidth(kProgressWidth);
    m_spinner->setRange(0, 0); // indeterminate: no estimate yet
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(40, 8);
    m_remove->setAutoRaise(true);
    // Drawn once at a fixed pixel ratio of 2, unlike the state icon, which updateIcon draws at the
    // widget's own ratio.
    m_remove->setIcon(QIcon(QPixmap::fromImage(olvex::OlvexIcons::render(
        olvex::OlvexSymbol("xmark.circle.fill"), QSizeF(14, 14), olvex::OlvexTheme::textSecondary(this), 2))));
    m_remove->setToolTip(QStringLiteral("Remove from the queue"));
    m_remove->setAccessibleName(QStringLiteral("Remove"));
    for (QWidget* accessory : {static_cast<QWidget*>(m_progress), static_cast<QWidget*>(m_spinner),
                               static_cast<QWidget*>(m_remove), static_cast<QWidget*>(m_reveal)}) {
        // A hidden widget takes no room in the layout, so the stretching text column gets the
        // space of the accessories not shown.
        accessory->hide();
        layout->addWidget(accessory, 0, Qt::AlignVCenter);
    }
    // The lambda reads m_job when clicked, so the signal carries the job from the latest setJob
    // call.
    connect(m_remove, &QToolButton::clicked, this, [this] { emit removeRequested(m_job); });
    connect(m_reveal, &QAbstractButton::clicked, this, [this] { emit revealRequested(m_job.output); });
}

QAbstractButton* ConvertJobRow::removeButton() const
{
    return m_remove;
}

QAbstractButton* ConvertJobRow::revealButton() const
{
    return m_reveal;
}

QString ConvertJobRow::secondLine() const
{
    return m_detail->text();
}

void ConvertJobRow::setJob(const ConvertJob& job)
{
    m_job = job;
    using Kind = ConvertJob::State::Kind;
    const ConvertJob::State& state = job.state;
    switch (state.kind) {
    case Kind::Running:
        m_symbol = olvex::OlvexSymbol("gearshape.2.fill");
        // Zero already counts as measurable and shows the bar; -1 shows the spinner. ConvertModel
        // sets -1 again while a finished file takes its name, so a row can go from bar back to
        // spinner.
        m_accessory = state.progress >= 0 ? Accessory::Progress : Accessory::Spinner;
        break;
    case Kind::Waiting:
        m_symbol = olvex::OlvexSymbol("clock");
        m_accessory = Accessory::Remove;
        break;
    case Kind::Done:
        m_symbol = olvex::OlvexSymbol("checkmark.circle.fill");
        m_accessory = Accessory::Reveal;
        break;
    case Kind::Failed:
        m_symbol = olvex::OlvexSymbol("exclamationmark.triangle.fill");
        m_accessory = Accessory::None;
        break;
    }
    m_name = QFileInfo(job.output).fileName();
    // Cutting in the middle keeps both the start of the name and its extension readable within 420
    // pixels; the tooltip and m_name hold the full name.
    m_nameLabel->setText(m_nameLabel->fontMetrics().elidedText(m_name, Qt::ElideMiddle, 420));
    m_nameLabel->setToolTip(m_name);
    m_detail->setText(state.is(Kind::Failed) ? state.text
                                             : job.label + QStringLiteral(" · from ") + QFileInfo(job.source).fileName());
    // Clamped because an unmeasured job carries -1: the hidden bar then rests at 0.
    m_progress->setValue(std::max(0.0, state.progress));
    m_progress->setVisible(m_accessory == Accessory::Progress);
    m_spinner->setVisible(m_accessory == Accessory::Spinner);
    m_remove->setVisible(m_accessory == Accessory::Remove);
    m_reveal->setVisible(m_accessory == Accessory::Reveal);
    updateIcon();
}

void ConvertJobRow::updateIcon()
{
    using Kind = ConvertJob::State::Kind;
    // Waiting keeps this secondary colour; the other states replace it below.
    QColor tint = olvex::OlvexTheme::textSecondary(this);
    switch (m_job.state.kind) {
    case Kind::Running: tint = olvex::OlvexTheme::accent(this); break;
    case Kind::Done: tint = olvex::OlvexTheme::positive(this); break;
    case Kind::Failed: tint = olvex::OlvexTheme::caution(this); break;
    case Kind::Waiting: break;
    }
    m_icon->setPixmap(QPixmap::fromImage(olvex::OlvexIcons::render(m_symbol, QSizeF(16, 16), tint, devicePixelRatioF())));
}

void ConvertJobRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An alpha of 10 out of 255, about 4 %, leaves the background showing through.
    olvex::fillRoundedRect(painter, QRectF(rect()), 8, QColor(255, 255, 255, 10));
}

} // namespace varnel
