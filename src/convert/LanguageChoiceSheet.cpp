/*
 * Builds a dialog with one checkbox per audio track and keeps no record of the ticks itself. A
 * toggle edits a copy of the model's pending choice and writes it back, and the boxes are then set
 * again from what the model holds. Confirming hands the choice to the model before the dialog
 * closes, while cancelling goes through reject(), which clears it.
 */
#include "convert/LanguageChoiceSheet.h"

#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace varnel {

namespace {

// Scales the label's own font instead of setting a fixed size, so the small print follows the
// application font: 13 points become 11.05.
QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    olvex::setTextColor(label, olvex::OlvexTheme::textSecondary(parent));
    return label;
}

} // namespace

LanguageChoiceSheet::LanguageChoiceSheet(const ConvertModel::LanguageChoice& choice, ConvertModel& convert, QWidget* parent)
    : QDialog(parent)
    , m_choice(choice)
    , m_convert(convert)
{
    setWindowTitle(QStringLiteral("Languages"));
    setFixedWidth(380);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    auto* title = new QLabel(titleText(), this);
    QFont headline = title->font();
    headline.setWeight(QFont::DemiBold);
    headline.setPointSizeF(headline.pointSizeF() * 1.1);
    title->setFont(headline);
    title->setWordWrap(true);
    layout->addWidget(title);
    layout->addWidget(caption(fileLine(), this));

    auto* tracks = new QVBoxLayout;
    tracks->setSpacing(8);
    // m_boxes is filled in the order of m_choice.tracks; refreshTicks() pairs the two lists by
    // index and relies on this.
    for (const auto& [position, name] : m_choice.tracks) {
        auto* box = new QCheckBox(name, this);
        // The closure keeps its own copy of the track's position, which is the key used in
        // `selected` and need not equal the row's index.
        connect(box, &QCheckBox::toggled, this, [this, p = position](bool ticked) { setTicked(p, ticked); });
        tracks->addWidget(box);
        m_boxes.append(box);
    }
    layout->addLayout(tracks);
    layout->addWidget(caption(QStringLiteral("Keeping every language costs a little size and loses nothing. This never "
                                             "changes your original files."),
                              this));

    auto* buttons = new QHBoxLayout;
    auto* cancel = new olvex::OlvexButton(QStringLiteral("Cancel"), olvex::OlvexButtonStyle::secondary, this);
    auto* confirm = new olvex::OlvexButton(m_choice.joinIsVideo ? QStringLiteral("Join") : QStringLiteral("Convert"),
                                           olvex::OlvexButtonStyle::primary, this);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    m_cancel = cancel;
    m_confirm = confirm;
    connect(cancel, &QAbstractButton::clicked, this, &LanguageChoiceSheet::reject);
    // accept() bypasses reject(), so the sheet does not clear the choice that was just confirmed.
    connect(confirm, &QAbstractButton::clicked, this, [this] {
        m_convert.confirmLanguageChoice();
        accept();
    });
    connect(&m_convert, &ConvertModel::pendingLanguageChoiceChanged, this, &LanguageChoiceSheet::refreshTicks);
    // The signal reports later changes only, so the first ticks have to be set here.
    refreshTicks();
}

QString LanguageChoiceSheet::titleText() const
{
    return m_choice.joinIsVideo ? QStringLiteral("Which languages should the joined file carry?")
                                : QStringLiteral("Which languages should the converted file carry?");
}

QString LanguageChoiceSheet::fileLine() const
{
    if (m_choice.files.isEmpty())
        return {};
    const QString first = QFileInfo(m_choice.files.first()).fileName();
    if (m_choice.files.size() == 1)
        return first;
    // Three files starting with a.mp4 give "3 files · a.mp4 …".
    return QString::number(m_choice.files.size()) + QStringLiteral(" files · ") + first + QStringLiteral(" …");
}

void LanguageChoiceSheet::setTicked(int position, bool ticked)
{
    // `auto` makes a local copy, so the edit reaches the model only through the setter below.
    auto pending = m_convert.pendingLanguageChoice();
    if (!pending)
        return;
    if (ticked)
        pending->selected.insert(position);
    else
        pending->selected.remove(position);
    if (pending->selected.isEmpty())
        pending->selected.insert(position); // the last language stays
    m_convert.setPendingLanguageChoice(pending);
    // Needed even when the choice ends up unchanged: unticking the only language leaves its box
    // unticked on screen until this puts the tick back.
    refreshTicks();
}

void LanguageChoiceSheet::refreshTicks()
{
    const auto& pending = m_convert.pendingLanguageChoice();
    for (qsizetype i = 0; i < m_boxes.size(); ++i) {
        // Without the blocker, setChecked() would emit toggled and call setTicked(), writing to
        // the model in the middle of a refresh.
        const QSignalBlocker quiet(m_boxes.at(i));
        m_boxes.at(i)->setChecked(pending && pending->selected.contains(m_choice.tracks.at(i).first));
    }
}

void LanguageChoiceSheet::reject()
{
    // Cleared before QDialog::reject() emits its signals, so their receivers already find no
    // pending choice.
    m_convert.setPendingLanguageChoice(std::nullopt);
    QDialog::reject();
}

void LanguageChoiceSheet::keyPressEvent(QKeyEvent* event)
{
    // The main and keypad keys both press the button, so they run the same steps as a mouse click.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_confirm->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace varnel
