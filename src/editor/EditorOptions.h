#pragma once

#include "editor/EditorChoices.h"
#include "editor/EditorMode.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <vector>

class QVBoxLayout;

namespace varnel {

class EditorCard;
class EditorModel;
class EditorPreview;
class EditorSplitRow;

// The editor page's options panel: the column of cards of the model's mode, each control
// reading and writing one field of the model's choices (a whole-value write through the model).
// Nothing here starts work; the export reads the same choices later.
//
// Every card is built once and shown for its modes; on each model change the shown cards read
// the model again in place, so a control is never rebuilt under the pointer (a dragged slider,
// a clicked trash button).
class EditorOptions : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 12;
    static constexpr int kSliderMaxWidth = 220;
    static constexpr int kSliderSteps = 1000;

    EditorOptions(EditorModel& model, EditorPreview& preview, QWidget* parent = nullptr);

    // The cards of the model's mode, top to bottom.
    QList<EditorCard*> cards() const;
    // The rows of the split list, one per part of the current file.
    QList<EditorSplitRow*> splitRows() const;

    // ---- Blocks the cards share ---------------------------------------------------------
    // The "Lossless" checkbox and its caption; turning it on snaps the split points.
    QWidget* losslessBlock(EditorCard* card);
    // "Result" and the model's size estimate.
    QWidget* resultRow(EditorCard* card);
    // A new row of the split list for part `part` from `start` to `end`.
    EditorSplitRow* splitRow(int part, double start, double end, QWidget* parent);
    // A pop-up of `values` (shown by `label`) bound to the choices' `field`, then the size
    // estimate.
    QWidget* sizePicker(EditResolution EditorChoices::* field, const QList<EditResolution>& values,
                        const std::function<QString(EditResolution)>& label, EditorCard* card);

    // ---- Actions --------------------------------------------------------------------------
    // The trim range starts at the playhead when it lies more than half a second before the
    // end; else nothing happens.
    void setTrimStart();
    // The trim range ends at the playhead when it lies more than half a second after the start.
    void setTrimEnd();
    void addSplitAtPlayhead();
    // Arms the part, seeks the preview to its start exactly and plays; the next pause moves
    // the split point that ends the part.
    void playPart(int part, double start);

    // ---- Texts ------------------------------------------------------------------------------
    static QString partCountText(qsizetype cutCount); // "1 part", "2 parts"
    static QString levelText(double level);            // the whole percentage, truncated: "28 %"
    static QString trimText(const std::optional<std::pair<double, double>>& trim);
    // "Choose music…", a built-in track's mood, or an own file's name without its extension.
    static QString trackTitle(const std::optional<EditorMusicTrack>& music);
    static QString frameCaption(const EditorChoices& choices);
    static QString cropCaption(bool addSpace);
    static QString clipsCaption(bool manuallyOrdered);
    // The mix advice over the listed files; nothing when there is none to give.
    static std::optional<QString> joinWarning(const QStringList& files);
    // The redrawn caption only for a join of videos that re-encodes; a join of audio files, or
    // of matching videos, is stitched.
    static QString joinCaption(const QStringList& files, const EditorChoices& choices, const std::set<int>& muted);
    static QString joinOutputCaption(EditResolution joinResolution);
    static QString losslessCaption(bool lossless);

signals:
    void musicSheetRequested(); // the Music card's track button

private:
    struct Card {
        EditorCard* card;
        QList<EditorMode> modes;
    };

    // Edits a copy of the model's choices and writes it back whole.
    void editChoices(const std::function<void(EditorChoices&)>& edit);
    // A chip row bound to the choices' `field`; every option may be chosen.
    template <typename T>
    QWidget* chips(T EditorChoices::* field, const QList<T>& options, QString (*title)(T), EditorCard* card);
    // A pop-up menu of `values` bound to the choices' `field`, sized to its content.
    template <typename T>
    QWidget* popup(T EditorChoices::* field, const QList<T>& values, const std::function<QString(T)>& label,
                   EditorCard* card);
    // The model's size estimate in figures.
    QWidget* sizeText(EditorCard* card);
    // Runs `read` now and whenever the model changes while `card` is shown.
    void follow(EditorCard* card, std::function<void()> read);
    void addCard(EditorCard* card, QList<EditorMode> modes);
    void refresh();

    // The cards (EditorOptionsCards.cpp).
    EditorCard* audioOutputCard();
    EditorCard* videoOutputCard();
    EditorCard* frameCard();
    EditorCard* musicCard();
    EditorCard* trimCard();
    EditorCard* splitCard();
    EditorCard* cropCard();
    EditorCard* turnCard();
    EditorCard* clipsCard();
    EditorCard* joinOutputCard();
    void showSplitRows(QVBoxLayout* rows, QWidget* parent);

    EditorModel& m_model;
    EditorPreview& m_preview;
    QVBoxLayout* m_column;
    std::vector<Card> m_cards;
    std::vector<std::pair<EditorCard*, std::function<void()>>> m_readers;
    QList<EditorSplitRow*> m_splitRows;
    qsizetype m_shownSplitRows = 0;
};

} // namespace varnel
