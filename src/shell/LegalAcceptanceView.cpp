/*
 * Shows the legal documents with two checkboxes and lets the user accept, save the texts or quit.
 * Ticking a box re-evaluates the accept button; the button and the Return key both lead to
 * accept(), which checks the boxes again and hands their states to the model. The view neither
 * stores the acceptance nor closes itself: observers learn the outcome from the model's signal.
 * File choice, error display and quitting go through hooks, which can be replaced through the
 * second constructor and may be left empty.
 */
#include "shell/LegalAcceptanceView.h"

#include "shell/LegalAcceptanceModel.h"
#include "shell/LegalDocumentReader.h"
#include "shell/LegalDocuments.h"
#include "shell/MainWindowKeeper.h"
#include "shell/ShellWindowHooks.h"
#include "sharedui/OlvexBackdrop.h"
#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexFileDialog.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QVBoxLayout>

namespace varnel {
namespace {

using namespace olvex;

// Shared by the reader panel, the checkbox block and the button row, so their edges line up.
constexpr int kContentWidth = 680;

// The callbacks keep the bare parent pointer, so a parent that isn't null must outlive them. The
// constructor that uses these hooks passes null, which gives the dialogs no parent.
LegalAcceptanceView::Hooks standardHooks(QWidget* parent)
{
    LegalAcceptanceView::Hooks hooks;
    hooks.chooseSavePath = [parent](const QString& proposedName) {
        return OlvexFileDialog::chooseSavePath(parent, QStringLiteral("Save Documents"),
                                               QDir(documentsSaveFolder()).filePath(proposedName),
                                               QStringLiteral("Plain text (*.txt)"));
    };
    hooks.showError = [parent](const QString& message) {
        QMessageBox::warning(parent, QStringLiteral("Couldn't save the documents"), message);
    };
    hooks.quit = [] { MainWindowKeeper::shared().quitApplication(); };
    return hooks;
}

QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    QLabel* label = plainLabel(text, font, color, parent);
    label->setWordWrap(true);
    return label;
}

// The reader's panel: the chrome colour in a rounded rectangle of radius 8.
class ChromePanel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        fillRoundedRect(painter, rect(), 8, OlvexTheme::chrome(this));
    }
};

// A click on the label toggles its box, as a checkbox's own text would.
class ToggleOnClick final : public QObject {
public:
    // The filter doesn't own the box. Its QObject parent is the label it watches, so it is deleted
    // together with that label.
    ToggleOnClick(QCheckBox* box, QObject* parent)
        : QObject(parent)
        , m_box(box)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            m_box->toggle();
            // Returning true ends the event here, so the label itself doesn't handle the release.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QCheckBox* m_box;
};

// A checkbox whose text wraps: the box alone, then the text as a label that toggles it.
QCheckBox* addWrappingCheckBox(const QString& text, QVBoxLayout* layout, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* box = new QCheckBox(parent);
    // The box has no text of its own, so assistive tools need the sentence given to them here.
    box->setAccessibleName(text);
    // Top alignment keeps the box beside the first line when the text wraps onto several.
    row->addWidget(box, 0, Qt::AlignTop);
    auto* label = textLabel(text, textStyleFont(OlvexTextStyle::callout), OlvexTheme::textPrimary(parent), parent);
    label->setCursor(Qt::PointingHandCursor);
    label->installEventFilter(new ToggleOnClick(box, label));
    // 680 - 30 = 650 for the text; the 30 covers the box and the gap of 6 beside it. The minimum
    // height is worked out at this width, so it must be changed along with the row's layout.
    constexpr int kLabelWidth = kContentWidth - 30;
    label->setMinimumHeight(label->heightForWidth(kLabelWidth));
    row->addWidget(label, 1);
    layout->addLayout(row);
    return box;
}

} // namespace

LegalAcceptanceView::LegalAcceptanceView(LegalAcceptanceModel& model, QWidget* parent)
    : LegalAcceptanceView(model, standardHooks(nullptr), parent)
{
}

LegalAcceptanceView::LegalAcceptanceView(LegalAcceptanceModel& model, Hooks hooks, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_hooks(std::move(hooks))
{
    using namespace LegalDocuments;
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 16);
    layout->setSpacing(14);

    auto* title = textLabel(QStringLiteral("Welcome to ") + QStringLiteral("Olvex Varnel Media Player"),
                            olvexFont(22, QFont::Bold, OlvexFontDesign::rounded), OlvexTheme::textPrimary(this), this);
    title->setAlignment(Qt::AlignHCenter);
    auto* intro = textLabel(QStringLiteral("Before you continue, please review the End User Licence Agreement (") + kEulaVersion
                                + QStringLiteral("), the Varnel Product Schedule (") + kScheduleVersion
                                + QStringLiteral("), the Privacy Notice (") + kPrivacyVersion
                                + QStringLiteral(") and the Third-Party Notices (") + kNoticesVersion + QStringLiteral(")."),
                            textStyleFont(OlvexTextStyle::callout), OlvexTheme::textSecondary(this), this);
    intro->setAlignment(Qt::AlignHCenter);
    // The fixed width makes the height calculated for 560 below the true one.
    intro->setFixedWidth(560);
    // Wrapped labels keep all their lines; the reader gives up height first.
    intro->setMinimumHeight(intro->heightForWidth(560));
    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    header->addWidget(title);
    header->addWidget(intro, 0, Qt::AlignHCenter);
    layout->addLayout(header);

    auto* panel = new ChromePanel(this);
    panel->setMaximumWidth(kContentWidth);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    m_reader = new LegalDocumentReader(panel);
    panelLayout->addWidget(m_reader);
    layout->addWidget(panel, 1, Qt::AlignHCenter);
    // Together with the maximum set above, this pins the panel at 680 wide. Its stretch of 1 in
    // the outer layout hands spare window height to the reader.
    panel->setMinimumWidth(kContentWidth);

    auto* boxes = new QWidget(this);
    boxes->setFixedWidth(kContentWidth);
    auto* boxLayout = new QVBoxLayout(boxes);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(8);
    m_terms = addWrappingCheckBox(QStringLiteral("I have read and agree to the End User Licence Agreement and Varnel Product Schedule."),
                                  boxLayout, boxes);
    m_privacy = addWrappingCheckBox(QStringLiteral("I acknowledge that I have been shown the Privacy Notice, including the ")
                                        + QStringLiteral("update, third-party and local-network data flows."),
                                    boxLayout, boxes);
    // Both boxes share one slot that looks at the pair, so the order of ticking doesn't matter and
    // unticking either one disables the button again.
    for (QCheckBox* box : {m_terms, m_privacy})
        connect(box, &QCheckBox::toggled, this, &LegalAcceptanceView::updateAcceptEnabled);
    layout->addWidget(boxes, 0, Qt::AlignHCenter);

    auto* buttonRow = new QWidget(this);
    buttonRow->setFixedWidth(kContentWidth);
    auto* buttons = new QHBoxLayout(buttonRow);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(12);
    m_save = new OlvexButton(QStringLiteral("Save Documents…"), OlvexButtonStyle::tertiary, buttonRow);
    m_quit = new OlvexButton(QStringLiteral("Quit"), OlvexButtonStyle::secondary, buttonRow);
    m_accept = new OlvexButton(QStringLiteral("Accept and Continue"), OlvexButtonStyle::primary, buttonRow);
    buttons->addWidget(m_save);
    // Pushes Save to the left edge and keeps Quit and Accept together on the right.
    buttons->addStretch(1);
    buttons->addWidget(m_quit);
    buttons->addWidget(m_accept);
    layout->addWidget(buttonRow, 0, Qt::AlignHCenter);
    connect(m_save, &QAbstractButton::clicked, this, &LegalAcceptanceView::saveDocuments);
    connect(m_quit, &QAbstractButton::clicked, this, [this] {
        if (m_hooks.quit)
            m_hooks.quit();
    });
    connect(m_accept, &QAbstractButton::clicked, this, &LegalAcceptanceView::accept);

    auto* footnote = textLabel(QStringLiteral("Acknowledging the Privacy Notice does not waive a privacy right or consent to marketing."),
                               textStyleFont(OlvexTextStyle::caption2), OlvexTheme::textSecondary(this), this);
    footnote->setAlignment(Qt::AlignHCenter);
    layout->addWidget(footnote);

    // Sets the starting state. It has to come after the boxes and the button exist, because it
    // reads all three.
    updateAcceptEnabled();
}

void LegalAcceptanceView::updateAcceptEnabled()
{
    m_accept->setEnabled(m_terms->isChecked() && m_privacy->isChecked());
}

void LegalAcceptanceView::accept()
{
    // Needed although the button is disabled in this state: the Return key calls accept() directly
    // and bypasses the button.
    if (!m_terms->isChecked() || !m_privacy->isChecked())
        return;
    m_model.record(LegalAcceptance::Action::AcceptAndContinue, m_terms->isChecked(), m_privacy->isChecked());
}

void LegalAcceptanceView::saveDocuments()
{
    if (!m_hooks.chooseSavePath)
        return;
    const QString path = m_hooks.chooseSavePath(legalDocumentsSaveName());
    // An empty path ends the save quietly, with no error shown.
    if (path.isEmpty())
        return;
    QString error;
    // The save must stay on the left of &&; the other way round, an empty showError hook would
    // keep the documents from being written at all.
    if (!saveLegalDocuments(path, &error) && m_hooks.showError)
        m_hooks.showError(error);
}

void LegalAcceptanceView::keyPressEvent(QKeyEvent* event)
{
    // Key_Return is the main key and Key_Enter the one on the keypad. Key presses arrive here when
    // the focused child widget leaves them unhandled.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    // The base class ignores keys it has no use for, which lets them travel on to the parent
    // widget.
    QWidget::keyPressEvent(event);
}

void LegalAcceptanceView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Borrows the backdrop's painting because this class derives from plain QWidget, not from
    // OlvexBackdrop.
    OlvexBackdrop::paint(painter, rect(), this);
}

} // namespace varnel
