/*
 * Builds the tag form and keeps its widgets in step with three things: the field texts, the
 * presence of ffmpeg and whether a run is writing. Each edit calls refresh, which derives every
 * visibility and the Save button's state again from those. Saving compares the fields with the
 * values read back at opening, hands the difference to a TagEditRun and waits for its finished
 * signal. That signal either closes the sheet or shows the error and brings the buttons back.
 */
#include "pages/TagEditSheet.h"

#include "mediatools/ToolInstaller.h"
#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QVBoxLayout>

namespace varnel {

using namespace olvex;

TagEditSheet::TagEditSheet(QList<Track> tracks, Services services, QWidget* parent)
    : QDialog(parent)
    , m_tracks(std::move(tracks))
    , m_services(std::move(services))
{
    // Filled in here so that canSave and refresh can call it without checking for an empty
    // function.
    if (!m_services.ffmpegFound)
        m_services.ffmpegFound = [] { return ToolInstaller::locate(QStringLiteral("ffmpeg")).has_value(); };
    setWindowTitle(tag_edit::heading(m_tracks));
    setFixedWidth(440);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);

    auto* heading = plainLabel(tag_edit::heading(m_tracks), olvexFont(20, QFont::DemiBold, OlvexFontDesign::rounded),
                               OlvexTheme::textPrimary(this), this);
    heading->setAlignment(Qt::AlignHCenter);
    auto* subtitle = plainLabel(QString(), olvexFont(11), OlvexTheme::textSecondary(this), this);
    subtitle->setAlignment(Qt::AlignHCenter);
    // 396 is the width between the margins: 440 less 22 on each side.
    subtitle->setText(subtitle->fontMetrics().elidedText(tag_edit::subtitle(m_tracks), Qt::ElideMiddle, 396));
    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    header->addWidget(heading);
    header->addWidget(subtitle);
    column->addLayout(header);

    auto* form = new QFormLayout;
    // Makes one row and returns its edit. A null tag, as used for the title, means no placeholder;
    // otherwise the placeholder is the prompt worked out from the tracks, or empty when there is
    // none.
    const auto addField = [&](const QString& label, QString Track::*tag) {
        auto* edit = new QLineEdit(this);
        if (tag)
            edit->setPlaceholderText(tag_edit::prompt(m_tracks, tag).value_or(QString()));
        form->addRow(label, edit);
        connect(edit, &QLineEdit::textChanged, this, &TagEditSheet::refresh);
        return edit;
    };
    if (m_tracks.size() == 1)
        m_title = addField(QStringLiteral("Title"), nullptr);
    m_artist = addField(QStringLiteral("Artist"), &Track::artist);
    m_album = addField(QStringLiteral("Album"), &Track::album);
    m_genre = addField(QStringLiteral("Genre"), &Track::genre);
    column->addLayout(form);

    m_warning = plainLabel(QStringLiteral("Tag editing uses the ffmpeg engine — install it from Tools in the status bar first."),
                           olvexFont(11), QColor(255, 149, 0), this);
    m_warning->setWordWrap(true);
    column->addWidget(m_warning);
    m_error = plainLabel(QString(), olvexFont(11), OlvexTheme::danger(this), this);
    m_error->setWordWrap(true);
    m_error->setMaximumWidth(380);
    column->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_spinner = new QProgressBar(this);
    // An equal minimum and maximum makes a Qt progress bar show a busy animation rather than a
    // share done.
    m_spinner->setRange(0, 0);
    m_spinner->setFixedSize(60, 8);
    m_spinner->setTextVisible(false);
    m_progress = plainLabel(QString(), olvexFont(11), OlvexTheme::textSecondary(this), this);
    m_save = new OlvexButton(QStringLiteral("Save"), OlvexButtonStyle::primary, this);
    m_cancel = new OlvexButton(QStringLiteral("Cancel"), OlvexButtonStyle::secondary, this);
    buttons->addWidget(m_spinner);
    buttons->addWidget(m_progress);
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(m_save, &OlvexButton::clicked, this, &TagEditSheet::save);
    connect(m_cancel, &OlvexButton::clicked, this, &QDialog::reject);

    // Must come after all widgets exist, because setting texts can fire refresh, which touches the
    // labels and buttons. The originals are read back from the edits, so they compare equal to
    // untouched fields. The refreshes fired on the way compared with empty originals, hence the
    // last one.
    setFields(tag_edit::prefill(m_tracks));
    m_original = fields();
    refresh();
}

// Returns at once, without waiting for an answer; the pointer is good only until the sheet closes.
TagEditSheet* TagEditSheet::present(const QList<Track>& tracks, Services services, QWidget* parent)
{
    auto* sheet = new TagEditSheet(tracks, std::move(services), parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    return sheet;
}

TagFields TagEditSheet::fields() const
{
    // With several tracks there is no title edit, so the title is empty both here and in
    // m_original and never counts as a change.
    return TagFields{m_title ? m_title->text() : QString(), m_artist->text(), m_album->text(), m_genre->text()};
}

void TagEditSheet::setFields(const TagFields& fields)
{
    if (m_title)
        m_title->setText(fields.title);
    m_artist->setText(fields.artist);
    m_album->setText(fields.album);
    m_genre->setText(fields.genre);
}

// Gives null for the title when the sheet has several tracks. A tag other than title, artist or
// album gets the genre edit.
QLineEdit* TagEditSheet::field(QString Track::*tag) const
{
    if (tag == &Track::title)
        return m_title;
    if (tag == &Track::artist)
        return m_artist;
    return tag == &Track::album ? m_album : m_genre;
}

bool TagEditSheet::canSave() const
{
    return !m_saving && m_services.ffmpegFound() && fields() != m_original;
}

QString TagEditSheet::errorText() const
{
    // Asks whether the label itself was hidden, not whether it is on screen, so the text can be
    // read before the sheet is shown.
    return m_error->isHidden() ? QString() : m_error->text();
}

QString TagEditSheet::warningText() const
{
    return m_warning->isHidden() ? QString() : m_warning->text();
}

void TagEditSheet::refresh()
{
    m_warning->setVisible(!m_services.ffmpegFound());
    m_error->setVisible(!m_error->text().isEmpty());
    // The spinner and progress text take the place of the two buttons while a run writes.
    m_spinner->setVisible(m_saving);
    m_progress->setVisible(m_saving);
    m_save->setVisible(!m_saving);
    m_cancel->setVisible(!m_saving);
    m_save->setEnabled(canSave());
}

void TagEditSheet::save()
{
    // Checked here too because save can be called without the button, which refresh disables.
    if (!canSave())
        return;
    const TagEditor::TagChanges changes = tag_edit::changes(m_original, fields(), m_tracks.size());
    if (changes.isEmpty())
        return;
    m_saving = true;
    m_error->clear();
    refresh();
    // The run owns its copy of the tracks and the changes; edits during it don't reach it. It
    // can't be cancelled: it belongs to the page under the sheet (or to itself).
    auto* run = new TagEditRun(m_tracks, changes, *m_services.library, m_services.writer, m_services.afterRun, parentWidget());
    // Connected before start, which emits the first progress text before it returns.
    connect(run, &TagEditRun::progress, m_progress, &QLabel::setText);
    connect(run, &TagEditRun::finished, this, [this](const std::optional<QString>& error) {
        // Cleared before accept, which goes through done and would be refused while this is set.
        m_saving = false;
        if (!error) {
            accept();
            return;
        }
        // The originals stay as they were, so the edited fields still count as changed and Save
        // can be used again. A new run starts from the first track.
        m_error->setText(*error);
        refresh();
    });
    run->start();
}

void TagEditSheet::done(int result)
{
    // Both accept and reject end up here, so this one check covers every button and key.
    if (m_saving)
        return;
    QDialog::done(result);
}

} // namespace varnel
