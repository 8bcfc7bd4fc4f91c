#pragma once

#include "editor/EditorChoices.h"
#include "editor/EditorMode.h"
#include "editor/EditorPreview.h"

#include <QImage>
#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QProgressBar;

namespace varnel {

class EditorFilmstrip;
class EditorModel;
class EditorShapeOutline;
class EditorVideoView;

// The editor page's picture panel: a 16:9 black area showing the clip being edited with the
// frame of the chosen crop or output shape over it and a badge for a chosen turn, or, when
// there is no picture, a placeholder explaining the preview's phase; under it Play/Pause
// (the page binds Space to it), the position and length, and the file name. It changes nothing but whether the
// player plays. In snapshot runs a filmstrip frame stands in for the live picture. Main thread.
class EditorPreviewBox : public QWidget {
public:
    EditorPreviewBox(EditorPreview& preview, EditorModel& model, EditorFilmstrip& strip, QWidget* parent = nullptr);
    ~EditorPreviewBox() override;

    // Whether this is a snapshot run; read from the launch arguments at construction.
    void setSnapshotRun(bool snapshotRun);

    // The outline's fields from the mode and choices.
    static std::optional<double> outlineTarget(EditorMode mode, const EditorChoices& choices);
    static bool outlineAddsSpace(EditorMode mode, const EditorChoices& choices);
    static EditorTurn outlineTurn(EditorMode mode, const EditorChoices& choices);
    // The placeholder's symbol name and text for a phase (ready: the one without a picture).
    static QString placeholderSymbol(const EditorPreview::Phase& phase);
    static QString placeholderText(const EditorPreview::Phase& phase);
    // The strip frame shown at `elapsed` of a clip of `duration` seconds; none without frames.
    static std::optional<qsizetype> snapshotFrameIndex(qsizetype count, double duration, double elapsed);
    static QImage snapshotFrame(const QList<QImage>& frames, double duration, double elapsed);

    // The parts, for tests and snapshot checks.
    QWidget* previewArea() const;
    EditorVideoView* videoView() const;
    EditorShapeOutline* outline() const;
    QWidget* placeholder() const;
    QWidget* playButton() const;
    QLabel* timeLabel() const;
    QLabel* fileNameLabel() const;
    QLabel* placeholderTextLabel() const;
    QProgressBar* progressBar() const;
    const QString& shownSymbol() const;

private:
    struct Parts;
    void refresh();
    void refreshTime();
    void togglePlay();

    EditorPreview& m_preview;
    EditorModel& m_model;
    EditorFilmstrip& m_strip;
    bool m_snapshotRun = false;
    std::unique_ptr<Parts> m_parts;
};

} // namespace varnel
