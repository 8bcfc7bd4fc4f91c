/*
 * Draws one card per managed tool and lets the user start installs from it. The constructor builds
 * the fixed frame once, and rebuildRows() then replaces all the cards whenever the source signals
 * rowsChanged. Clicks go straight to the source and change nothing here; the result comes back as
 * new rows. The three row lists are filled together, so one index means the same row in each of
 * them.
 */
#include "shell/ToolSetupView.h"

#include "mediatools/ToolCatalog.h"
#include "shell/ToolSetupSource.h"
#include "sharedui/OlvexBackdrop.h"
#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

namespace varnel {
namespace {

using namespace olvex;

// Counts twice in the text width worked out in rebuildRows(), once for each side of the sheet.
constexpr int kSheetPadding = 24;
constexpr int kIconWidth = 18;
// Between a row's texts and its button.
constexpr int kButtonGap = 8;

// Joins several lambdas into one callable, so std::visit picks the one matching the held
// alternative. A new alternative in ToolStatus without a lambda for it then fails to compile
// instead of going unnoticed.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

// A row's card: white at 5 % in a rounded rectangle of radius 8.
class RowCard final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The alpha is cut to a whole number: 0.05 * 255 = 12.75 becomes 12.
        fillRoundedRect(painter, rect(), 8, QColor(255, 255, 255, int(0.05 * 255)));
    }
};

} // namespace

QString ToolSetupView::statusLine(const ToolSetupRow& row)
{
    return std::visit(Overloaded{
                          [](const ToolFound& found) { return found.version + QStringLiteral(" · ") + found.source + QStringLiteral(": ") + found.path; },
                          [](const ToolDownloading& downloading) {
                              // A fraction of 0.427 gives 42.7 and shows as 42 %, so 100 % appears
                              // only once the fraction reaches 1. NaN and infinity become 0
                              // because converting them to an integer is undefined.
                              const double percent = std::isfinite(downloading.fraction) ? std::trunc(downloading.fraction * 100) : 0;
                              return QStringLiteral("Downloading… ") + QString::number(qint64(percent)) + QStringLiteral("%");
                          },
                          [](const ToolFailed& failed) { return failed.message; },
                          [&row](const ToolMissing&) { return row.tool.purpose; },
                      },
                      row.status);
}

// An empty title is the signal to rebuildRows() to create no button, so found and downloading rows
// offer nothing to click.
QString ToolSetupView::buttonTitle(const ToolSetupRow& row)
{
    if (std::holds_alternative<ToolFailed>(row.status))
        return QStringLiteral("Retry");
    if (std::holds_alternative<ToolMissing>(row.status))
        return QStringLiteral("Install");
    return {};
}

QString ToolSetupView::explanation()
{
    // The lookup yields nothing when no build is pinned for this machine's architecture; the text
    // then uses the fixed version below and leaves out the host.
    const std::optional<ToolCatalog::PinnedBuild> build = ToolCatalog::pinnedBuild(QStringLiteral("ffmpeg"), ToolCatalog::architectureKey());
    const QString version = build ? build->version : QStringLiteral("9.0.2");
    // An empty host also covers a URL without one; the sentence then runs from "build host"
    // straight to the semicolon, with no stray space.
    const QString host = build ? build->url.host() : QString();
    return QStringLiteral("FLAC, MP3, AAC, WAV and friends play natively.") + QStringLiteral(" For the ")
           + QStringLiteral("long tail — OGG, Opus, APE, WavPack — Varnel uses ffmpeg.") + QStringLiteral(" ")
           + QStringLiteral("Choosing Install downloads FFmpeg ") + version
           // Without a pinned build for this machine there is no host to name.
           + QStringLiteral(" (GPL-3.0, separately licensed, not made by Olvex) from the independent build host")
           + (host.isEmpty() ? QString() : QStringLiteral(" ") + host)
           + QStringLiteral("; Varnel installs it only if it matches the expected checksum.");
}

ToolSetupView::ToolSetupView(ToolSetupSource& model, QWidget* parent)
    : QDialog(parent)
    , m_model(model)
{
    setWindowTitle(QStringLiteral("Format Engine Tools"));
    // rebuildRows() cuts the status texts to a width computed from kWidth, so the sheet must not
    // be resizable in that direction.
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kSheetPadding, kSheetPadding, kSheetPadding, kSheetPadding);
    layout->setSpacing(16);

    auto* header = new QVBoxLayout;
    header->setSpacing(5);
    auto* title = plainLabel(QStringLiteral("Format Engine Tools"), olvexFont(20, QFont::DemiBold, OlvexFontDesign::rounded),
                            OlvexTheme::textPrimary(this), this);
    title->setAlignment(Qt::AlignHCenter);
    header->addWidget(title);
    auto* explain = plainLabel(explanation(), textStyleFont(OlvexTextStyle::callout), OlvexTheme::textSecondary(this), this);
    explain->setAlignment(Qt::AlignHCenter);
    explain->setWordWrap(true);
    header->addWidget(explain);
    layout->addLayout(header);

    // Stays empty here; the cards are put in and taken out by rebuildRows(), and its place between
    // header and buttons keeps them there.
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(8);
    layout->addLayout(m_rowsLayout);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_installMissing = new OlvexButton(QStringLiteral("Install Missing Tools"), OlvexButtonStyle::primary, this);
    m_done = new OlvexButton(QStringLiteral("Done"), OlvexButtonStyle::secondary, this);
    buttons->addWidget(m_installMissing);
    buttons->addWidget(m_done);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(m_installMissing, &QAbstractButton::clicked, this, [this] { m_model.installMissing(); });
    connect(m_done, &QAbstractButton::clicked, this, &QDialog::accept);

    connect(&m_model, &ToolSetupSource::rowsChanged, this, &ToolSetupView::rebuildRows);
    // Must come after the layout and the button are created, since rebuildRows() uses both
    // m_rowsLayout and m_installMissing. This first call fills the sheet without waiting for a
    // signal.
    rebuildRows();
}

void ToolSetupView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs on each show, so a tool installed or removed while the sheet was closed is noticed. New
    // results arrive through rowsChanged.
    m_model.refresh();
}

void ToolSetupView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    OlvexBackdrop::paint(painter, rect(), this);
}

void ToolSetupView::rebuildRows()
{
    // A row's button may be the sender of the change that got here: retire the old rows later.
    for (QWidget* old : std::as_const(m_rowWidgets)) {
        m_rowsLayout->removeWidget(old);
        // Deferred deletion leaves the card alive until control returns to the event loop; hidden,
        // it cannot be seen beneath the new cards meanwhile.
        old->hide();
        old->deleteLater();
    }
    // The lists must not keep pointers to the retired widgets, and the loop below appends to them
    // from index 0.
    m_rowWidgets.clear();
    m_statusLabels.clear();
    m_rowButtons.clear();
    bool anyMissing = false;
    for (const ToolSetupRow& row : m_model.rows()) {
        anyMissing = anyMissing || std::holds_alternative<ToolMissing>(row.status);
        auto* card = new RowCard(this);
        auto* line = new QHBoxLayout(card);
        line->setContentsMargins(12, 9, 12, 9);
        line->setSpacing(10);

        QWidget* icon = nullptr;
        if (std::holds_alternative<ToolDownloading>(row.status)) {
            auto* spinner = new QProgressBar(card);
            // A range of 0 to 0 makes QProgressBar show a busy animation instead of a value; the
            // percentage is in the status line.
            spinner->setRange(0, 0);
            spinner->setTextVisible(false);
            spinner->setFixedSize(kIconWidth, 6);
            icon = spinner;
        } else {
            // These values stand for a missing tool; found and failed rows replace them below.
            QString symbol = OlvexSymbol("arrow.down.circle");
            QColor tint = OlvexTheme::accent(this);
            if (std::holds_alternative<ToolFound>(row.status)) {
                symbol = OlvexSymbol("checkmark.circle.fill");
                tint = QColor(52, 199, 89);
            } else if (std::holds_alternative<ToolFailed>(row.status)) {
                symbol = OlvexSymbol("exclamationmark.triangle.fill");
                tint = QColor(255, 149, 0);
            }
            auto* label = new QLabel(card);
            label->setFixedWidth(kIconWidth);
            label->setAlignment(Qt::AlignCenter);
            // Rendering at the widget's pixel ratio keeps the icon sharp on high-density screens.
            label->setPixmap(QPixmap::fromImage(OlvexIcons::render(symbol, QSizeF(16, 16), tint, devicePixelRatioF())));
            icon = label;
        }
        line->addWidget(icon);

        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(plainLabel(row.tool.displayName, olvexFont(13, QFont::DemiBold), OlvexTheme::textPrimary(this), card));
        // Stays null for rows without a button, which both the width calculation and m_rowButtons
        // rely on.
        QAbstractButton* button = nullptr;
        const QString buttonText = buttonTitle(row);
        if (!buttonText.isEmpty()) {
            button = new OlvexButton(buttonText, OlvexButtonStyle::secondary, card);
            // The id is copied for the click handler because the row belongs to a temporary list
            // that is gone once the loop ends.
            const QString toolID = row.tool.id;
            connect(button, &QAbstractButton::clicked, this, [this, toolID] { m_model.installTool(toolID); });
        }

        const QFont statusFont = olvexFont(11);
        const QString status = statusLine(row);
        // At most two lines as wide as the row leaves them (less the button where there is
        // one); the rest is cut.
        const QMargins rowMargins = line->contentsMargins();
        // Without a button this is 480 - 48 - 12 - 12 - 18 - 10 = 380. A button takes off another
        // 10 + 8 + 10 = 28 plus its preferred width, so one 80 wide would leave 272. Changes to
        // the margins or spacing above are picked up here, as both are read back from the layout.
        double textWidth = kWidth - 2 * kSheetPadding - rowMargins.left() - rowMargins.right() - kIconWidth - line->spacing();
        if (button)
            textWidth -= line->spacing() + kButtonGap + line->spacing() + button->sizeHint().width();
        const QStringList lines = elideToLines(status, statusFont, textWidth, 2);
        auto* statusLabel = plainLabel(lines.join(QLatin1Char('\n')), statusFont, OlvexTheme::textSecondary(this), card);
        // The tooltip takes the full status, so what was cut from the two lines can still be read.
        statusLabel->setToolTip(plainToolTip(status)); // tool output and paths are plain text
        texts->addWidget(statusLabel);
        line->addLayout(texts, 1);
        m_statusLabels.append(statusLabel);
        if (button) {
            line->addSpacing(kButtonGap);
            line->addWidget(button);
        }
        // Appended even when null, so that indexes stay in step with m_statusLabels.
        m_rowButtons.append(button);
        m_rowsLayout->addWidget(card);
        m_rowWidgets.append(card);
    }
    // One missing row is enough to show the button; failed rows do not count, as they have their
    // own Retry.
    m_installMissing->setVisible(anyMissing);
}

} // namespace varnel
