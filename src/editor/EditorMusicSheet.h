#pragma once

#include "editor/EditorMusicTrack.h"

#include <QAbstractButton>
#include <QDialog>
#include <QList>
#include <QStringList>

#include <optional>

class QFileDialog;
class QLabel;
class QVBoxLayout;

namespace varnel {

class EditorModel;

// One choice of the music sheet: its symbol, a first line over a one-line second line, and a
// checkmark on the control-coloured fill while it is the chosen music. Checked exactly while
// chosen; a click never toggles it.
class EditorMusicRow : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kPadding = 8;
    static constexpr double kRadius = 8;

    EditorMusicRow(EditorMusicTrack music, const QString& symbol, const QString& firstLine, const QString& secondLine,
                   QWidget* parent = nullptr);
    const EditorMusicTrack& music() const { return m_music; }
    void setChosen(bool chosen);
    QString firstLine() const;
    QString secondLine() const { return m_secondText; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void nextCheckState() override {}

private:
    void elideSecondLine();

    EditorMusicTrack m_music;
    QLabel* m_first;
    QLabel* m_second;
    QString m_secondText;
    QLabel* m_check;
};

// The sheet in which the user picks the music under a video: the built-in tracks, then the
// user's own files picked here, the chosen one marked. A pick is written straight into the
// model's choices; the sound mode and level stay the options panel's. Own files are known only
// while the sheet lives, except the chosen one, which it lists again when it opens.
// Window-modal; "Done" (or Return) closes it. Main thread.
class EditorMusicSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 400;

    EditorMusicSheet(EditorModel& model, QWidget* parent = nullptr);

    const QList<EditorMusicRow*>& builtInRows() const { return m_builtIn; }
    const QList<EditorMusicRow*>& ownRows() const { return m_ownRows; }
    const QStringList& own() const { return m_own; }
    QAbstractButton* addButton() const { return m_add; }
    QAbstractButton* doneButton() const { return m_done; }
    // "Audio (*.aac *.flac …)": the audio files the player knows.
    static QString audioFilter();

    void choose(const EditorMusicTrack& music);
    // Opens the file importer (one audio file); its pick goes to importFile.
    QFileDialog* openImporter();
    // The importer's result: an audio file joins the own list once and becomes the choice;
    // nothing, or a file that isn't audio, changes nothing.
    void importFile(const std::optional<QString>& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void addOwnRow(const QString& path);
    void refresh();

    EditorModel& m_model;
    QList<EditorMusicRow*> m_builtIn;
    QList<EditorMusicRow*> m_ownRows;
    QStringList m_own;
    QVBoxLayout* m_ownList;
    QAbstractButton* m_add;
    QAbstractButton* m_done;
};

} // namespace varnel
