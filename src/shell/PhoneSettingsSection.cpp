#include "shell/PhoneSettingsSection.h"

#include "server/MediaServer.h"
#include "shell/LegalAcceptanceModel.h"
#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexTheme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace varnel {
namespace {

using namespace olvex;

QLabel* textLabel(const QString& text, QWidget* parent, const QColor& colour, OlvexTextStyle style = OlvexTextStyle::caption)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(textStyleFont(style));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QLabel* note(const QString& text, QWidget* parent)
{
    return textLabel(text, parent, OlvexTheme::textSecondary(parent));
}

QCheckBox* switchRow(const QString& title, QVBoxLayout* layout, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(title, parent);
    label->setTextFormat(Qt::PlainText);
    auto* toggle = new QCheckBox(parent);
    toggle->setAccessibleName(title);
    row->addWidget(label);
    row->addStretch(1);
    row->addWidget(toggle);
    layout->addLayout(row);
    return toggle;
}

} // namespace

PhoneSettingsSection::PhoneSettingsSection(MediaServer& server, LegalAcceptanceModel& legal, QWidget* parent)
    : QWidget(parent)
    , m_server(server)
    , m_legal(legal)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_serve = switchRow(QString::fromUtf8(kServeSwitch), layout, this);
    m_stoppedNote = note(QString::fromUtf8(kStoppedNote), this);
    layout->addWidget(m_stoppedNote);

    m_running = new QWidget(this);
    auto* running = new QVBoxLayout(m_running);
    running->setContentsMargins(0, 0, 0, 0);
    running->setSpacing(8);
    auto* codeRow = new QHBoxLayout;
    auto* codeTitle = new QLabel(QStringLiteral("Pairing code"), m_running);
    m_pairingCode = new QLabel(m_running);
    m_pairingCode->setTextFormat(Qt::PlainText);
    m_pairingCode->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont codeFont = olvexFont(textStyleSize(OlvexTextStyle::title3), QFont::Normal, OlvexFontDesign::monospaced);
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    m_pairingCode->setFont(codeFont);
    QPalette codePalette = m_pairingCode->palette();
    codePalette.setColor(QPalette::WindowText, OlvexTheme::accent(m_running));
    m_pairingCode->setPalette(codePalette);
    codeRow->addWidget(codeTitle);
    codeRow->addStretch(1);
    codeRow->addWidget(m_pairingCode, 0, Qt::AlignVCenter);
    running->addLayout(codeRow);
    running->addWidget(note(QString::fromUtf8(kPhoneNote), m_running));
    m_keepAwake = switchRow(QString::fromUtf8(kKeepAwakeSwitch), running, m_running);
    m_keepAwakeNote = note(QString(), m_running);
    running->addWidget(m_keepAwakeNote);

    m_paired = new QWidget(m_running);
    auto* paired = new QVBoxLayout(m_paired);
    paired->setContentsMargins(0, 0, 0, 0);
    auto* pairedRow = new QHBoxLayout;
    m_pairedCount = note(QString(), m_paired);
    m_forgetAll = new OlvexButton(QStringLiteral("Forget All"), OlvexButtonStyle::secondary, m_paired);
    pairedRow->addWidget(m_pairedCount);
    pairedRow->addStretch(1);
    pairedRow->addWidget(m_forgetAll, 0, Qt::AlignVCenter);
    paired->addLayout(pairedRow);
    paired->addWidget(note(QString::fromUtf8(kPairedNote), m_paired));
    running->addWidget(m_paired);
    layout->addWidget(m_running);

    m_error = textLabel(QString(), this, OlvexTheme::warning(this));
    layout->addWidget(m_error);
    layout->addWidget(note(QString::fromUtf8(kLimitsNote), this));

    connect(m_serve, &QCheckBox::toggled, this, [this](bool on) {
        if (on && m_legal.hasAcceptedCurrent())
            m_server.start();
        else
            m_server.stop();
        refresh(); // a start that failed turns the switch back off
    });
    connect(m_keepAwake, &QCheckBox::toggled, this, [this](bool on) { m_server.setKeepsMacAwake(on); });
    connect(m_forgetAll, &QAbstractButton::clicked, this, [this] { m_server.forgetAllPairings(); });
    connect(&m_server, &MediaServer::changed, this, &PhoneSettingsSection::refresh);
    connect(&m_legal, &LegalAcceptanceModel::hasAcceptedCurrentChanged, this, &PhoneSettingsSection::refresh);
    refresh();
}

void PhoneSettingsSection::refresh()
{
    {
        const QSignalBlocker serveBlocker(m_serve);
        const QSignalBlocker awakeBlocker(m_keepAwake);
        m_serve->setChecked(m_server.isRunning());
        m_keepAwake->setChecked(m_server.keepsMacAwake());
    }
    m_serve->setEnabled(m_legal.hasAcceptedCurrent());
    m_stoppedNote->setVisible(!m_server.isRunning());
    m_running->setVisible(m_server.isRunning());
    m_pairingCode->setText(m_server.pairingCode());
    m_keepAwakeNote->setText(QString::fromUtf8(m_server.keepsMacAwake() ? kAwakeNote : kMaySleepNote));
    m_paired->setVisible(m_server.pairedDevices() > 0);
    m_pairedCount->setText(QString::number(m_server.pairedDevices()) + QStringLiteral(" device(s) paired."));
    m_error->setText(m_server.lastError().value_or(QString()));
    m_error->setVisible(m_server.lastError().has_value());
    emit rowsChanged();
}

QStringList PhoneSettingsSection::visibleTexts() const
{
    QStringList texts;
    for (const QLabel* label : findChildren<QLabel*>()) {
        if (label->isVisibleTo(this) && !label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

} // namespace varnel
